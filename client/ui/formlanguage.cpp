/*
 * Keeps a single, replaceable form translator and applies it to any form, doing nothing when no
 * translator is set.
 */
#include "client/ui/formlanguage.h"

#include <utility>

namespace {

TFormTranslator& Translator() {
    static TFormTranslator translator;
    return translator;
}

}  // namespace

void ApplyLanguageToForm(TComponent* form) {
    if (form && Translator()) Translator()(form);
}

void SetFormTranslator(TFormTranslator translator) {
    Translator() = std::move(translator);
}
