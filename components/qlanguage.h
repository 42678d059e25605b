// The language component: reads a language file (key = text lines), translates whole forms
// by the key scheme prefix "." name [".Column" i | ".Tabs" i | ".Hint"], answers look-ups of
// other keys, and collects the forms' own texts as the built-in default language.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/uiclasses.h"

class QLanguage : public TComponent {
  public:
    explicit QLanguage(TComponent* AOwner);
    const char* ClassName() const override { return "QLanguage"; }

    int32_t LanguageTool() const { return FLanguageTool; }
    void SetLanguageTool(int32_t v) { FLanguageTool = v; }
    const std::string& Language() const { return FLanguage; }
    void SetLanguage(const std::string& name);
    TNotifyEvent OnLanguageLoaded;
    bool TranslateHint = true;

    void Loaded() override;
    // Fills the translation from the file `Language` (list null) or from `list`.
    bool LoadFile(const TStringList* list = nullptr);
    // The text of a key with ";" turned into line feeds; true when it is not empty.
    bool GetText(const std::string& key, std::string& text) const;
    void ApplyToForm(TComponent* component, const std::string& prefix, bool collect);
    bool CollectTexts(TComponent* component, const std::string& prefix, TStringList* list);
    void AddDefault(const std::string& key, const std::string& text);

    // The state, for callers and tests.
    const TStringList* Keys() const { return FKeys.get(); }
    const TStringList* Texts() const { return FTexts.get(); }
    const TStringList* Collected() const { return FCollected.get(); }
    const std::string& FontName() const { return FFontName; }
    int32_t FontSize() const { return FFontSize; }

  private:
    void Translate(TComponent* c, const std::string& prefix);
    int32_t FLanguageTool = 0;
    std::string FLanguage;
    std::unique_ptr<TStringList> FKeys;
    std::unique_ptr<TStringList> FTexts;
    std::unique_ptr<TStringList> FCollected;
    std::string FFontName;
    int32_t FFontSize = 0;
    std::string FDefaultFontName;
    int32_t FDefaultFontSize = 0;
};
