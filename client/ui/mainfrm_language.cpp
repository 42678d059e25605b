// The Language menu, the language chosen at start-up and from the menu, and the translation of
// the forms.
#include <strings.h>
#include <sys/stat.h>

#include "client/core/qlanguagefiles.h"
#include "client/ui/mainfrm.h"
#include "client/ui/messagetable.h"

void BuildLanguageMenu(TfrmMain* form) {
    std::string folder = form->Core.LanguageFolderPath().Str();
    for (const std::string& file : ListLanguageFiles(folder)) {
        std::string name = LanguageMenuName(folder + file);
        if (name.empty()) continue;
        form->LanguageItemFiles.push_back(file);
        auto* item = new TMenuItem(form);
        item->RadioItem = true;
        item->SetCaption(name);
        item->Tag = static_cast<int32_t>(form->LanguageItemFiles.size());
        item->OnClick = [form](TObject* s) { form->EnglishDefault1Click(s); };
        form->Language1->Add(item);
        if (!form->Core.LanguageFile.IsEmpty() &&
            strcasecmp(form->Core.LanguageFile.c_str(), file.c_str()) == 0)
            item->SetChecked(true);
        ++form->LanguageFileCount;
    }
}

void LoadStartupLanguage(TfrmMain* form) {
    BuildLanguageMenu(form);
    ApplyLanguageToForm(form);
    if (form->LanguageFileCount > 0 && !form->Core.LanguageFile.IsEmpty())
        form->mLanguage->SetLanguage(form->Core.LanguageFolderPath().Str() +
                                     form->Core.LanguageFile.Str());
}

void TfrmMain::EnglishDefault1Click(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    std::string name;
    if (item->Tag > 0 && item->Tag <= static_cast<int32_t>(LanguageItemFiles.size()))
        name = LanguageItemFiles[size_t(item->Tag - 1)];
    std::string path = name.empty() ? std::string() : Core.LanguageFolderPath().Str() + name;
    struct stat info {};
    if (!path.empty() && stat(path.c_str(), &info) != 0) {
        // The file went away since start-up: back to the built-in texts.
        name.clear();
        path.clear();
        item = EnglishDefault1;
    }
    Core.LanguageFile = QString(std::string_view(name));
    item->SetChecked(true);
    mLanguage->SetLanguage(path);
}

void TfrmMain::mLanguageLanguageLoaded(TObject*) {
    RegisterBrowserMenu(this, false);
    const std::vector<TCustomForm*>& forms = TCustomForm::Forms();
    for (size_t i = 0; i < forms.size(); ++i)
        mLanguage->ApplyToForm(forms[i], forms[i]->ClassName(), false);
    LoadMessageTable(this, mLanguage, StartupComplete);
    std::string title = Application()->Title;
    std::string text;
    if (mLanguage->GetText("Application.Title", text)) title = text;
    if (title.empty()) return;
    Application()->Title = title;
    stTrayIcon->BalloonTitle = title;
    stTrayIcon->SetHint(title);
}
