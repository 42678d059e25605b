// The main window's Language menu: the language files found at start-up as radio items, and
// the language chosen at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/qclientcore.h"
#include "components/qlanguage.h"
#include "platform/ui/uimenus.h"

class QLanguageMenu {
  public:
    QLanguageMenu(TMenuItem* menu, QLanguage* language, QClientCore& core, TNotifyEvent itemClick)
        : Menu(menu), Language(language), Core(core), ItemClick(std::move(itemClick)) {}

    // One radio item per language file with a name (the chosen one checked).
    void Build();
    // Build, then the window's own texts, then the chosen language loaded.
    void LoadAtStart(TComponent* window);
    // The file of an item (its Tag), or "" for the built-in texts.
    std::string FileOf(const TMenuItem* item) const;

    // Language files found by the menu.
    int32_t FileCount = 0;

  private:
    TMenuItem* Menu;
    QLanguage* Language;
    QClientCore& Core;
    TNotifyEvent ItemClick;
    // The file names of the items; an item's Tag is its index here plus 1.
    std::vector<std::string> ItemFiles;
};
