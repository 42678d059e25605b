// Every form of the client shows itself in the loaded language through ApplyLanguageToForm once
// its components exist. The main window installs the translator while it lives, so that a
// dialog needs to know nothing of it.
#pragma once
#include <functional>

#include "platform/ui/uiclasses.h"

// Records a form's own texts and shows it in the loaded language (no translator, or no
// language files: nothing).
void ApplyLanguageToForm(TComponent* form);

// The main window's translation of one form; null takes it away.
using TFormTranslator = std::function<void(TComponent* form)>;
void SetFormTranslator(TFormTranslator translator);
