// The Language menu, the language chosen at start-up and from the menu, and the translation of
// the forms.
#include <strings.h>
#include <sys/stat.h>

#include "client/core/qlanguagefiles.h"
#include "client/ui/mainfrm.h"
#include "client/ui/messagetable.h"

// Each language file whose menu name is not empty gets a radio item, and the item whose file
// matches the stored language file (ignoring case) starts checked.
void QLanguageMenu::Build() {
    std::string folder = Core.LanguageFolderPath().Str();
    for (const std::string& file : ListLanguageFiles(folder)) {
        std::string name = LanguageMenuName(folder + file);
        if (name.empty()) continue;
        ItemFiles.push_back(file);
        auto* item = new TMenuItem(Menu->Owner());
        item->RadioItem = true;
        item->SetCaption(name);
        // The tag is the file's 1-based place in ItemFiles: the third file added gets tag 3 and
        // maps to ItemFiles[2], so tag 0 names no file.
        item->Tag = static_cast<int32_t>(ItemFiles.size());
        item->OnClick = ItemClick;
        Menu->Add(item);
        if (!Core.LanguageFile.IsEmpty() &&
            strcasecmp(Core.LanguageFile.c_str(), file.c_str()) == 0)
            item->SetChecked(true);
        ++FileCount;
    }
}

std::string QLanguageMenu::FileOf(const TMenuItem* item) const {
    // Any tag outside 1..ItemFiles.size() gives an empty name, which the click handler takes as
    // the built-in texts.
    if (item->Tag > 0 && item->Tag <= static_cast<int32_t>(ItemFiles.size()))
        return ItemFiles[size_t(item->Tag - 1)];
    return std::string();
}

void QLanguageMenu::LoadAtStart(TComponent* window) {
    Build();
    ApplyLanguageToForm(window);
    // A language is loaded only when the menu found at least one file and a file name was stored.
    if (FileCount > 0 && !Core.LanguageFile.IsEmpty())
        Language->SetLanguage(Core.LanguageFolderPath().Str() + Core.LanguageFile.Str());
}

void TfrmMain::EnglishDefault1Click(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    std::string name = Language->FileOf(item);
    std::string path = name.empty() ? std::string() : Core.LanguageFolderPath().Str() + name;
    struct stat info {};
    if (!path.empty() && stat(path.c_str(), &info) != 0) {
        // The file went away since start-up: back to the built-in texts.
        name.clear();
        path.clear();
        item = EnglishDefault1;
    }
    // The stored name is empty for the built-in texts, so the next start loads no file.
    Core.LanguageFile = QString(std::string_view(name));
    item->SetChecked(true);
    mLanguage->SetLanguage(path);
}

// Runs after a language loads: every open form is translated again and the message table reloaded.
void TfrmMain::mLanguageLanguageLoaded(TObject*) {
    RegisterBrowserMenu(false);
    const std::vector<TCustomForm*>& forms = TCustomForm::Forms();
    for (size_t i = 0; i < forms.size(); ++i)
        mLanguage->ApplyToForm(forms[i], forms[i]->ClassName(), false);
    LoadMessageTable(this, mLanguage, StartupComplete);
    std::string title = Application()->Title;
    std::string text;
    if (mLanguage->GetText("Application.Title", text)) title = text;
    // An empty title changes neither the application title nor the tray icon's balloon and hint.
    if (title.empty()) return;
    Application()->Title = title;
    stTrayIcon->BalloonTitle = title;
    stTrayIcon->SetHint(title);
}
