/*
 * Adapts the language component to the message table's language interface and loads the table
 * through it. When the load reports that start-up is already complete, a warning box owned by the
 * given form tells the user about the new language.
 */
#include "client/ui/messagetable.h"

#include "client/core/msgtable.h"
#include "components/qlanguage.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"

namespace {

class LanguageSource final : public QMessageLanguage {
  public:
    explicit LanguageSource(QLanguage& language) : FLanguage(language) {}
    // A language counts as loaded only when the component names a language; an empty name means
    // the built-in texts.
    bool HasLanguageFile() const override { return !FLanguage.Language().empty(); }
    bool GetText(const std::string& key, std::string& text) const override {
        return FLanguage.GetText(key, text);
    }
    void AddDefault(const std::string& key, const std::string& text) override {
        FLanguage.AddDefault(key, text);
    }

  private:
    QLanguage& FLanguage;
};

}  // namespace

void LoadMessageTable(TCustomForm* form, QLanguage* language, bool startupComplete) {
    if (!language) return;
    LanguageSource source(*language);
    // Any result but AfterStartup ends here with no box.
    if (LoadMessageTable(source, startupComplete) != TMessageLoad::AfterStartup) return;
    MessageBox(form, MessageText(miLANGUAGEOK), Application()->Title, MB_ICONWARNING | MB_OK);
}
