/*
 * Loads a language as parallel key and text lists, sets captions, hints, list-view column and tab
 * texts of a form's components from them, and gathers the same texts back out as a built-in
 * default language. SetLanguage and Loaded call LoadFile, which fills FKeys and FTexts either from
 * the named file or from the collected list in FCollected. ApplyToForm first collects into
 * FCollected when asked, then walks the form's owned components with Translate, using keys of the
 * form prefix "." name. CollectTexts uses the same key scheme, so its list can be fed straight
 * back to LoadFile. Line feeds are stored as ";" in both the file and the collected list.
 */
#include "components/qlanguage.h"

#include <cstring>

#include "components/qbasecontrol.h"
#include "components/qtabcontrol.h"
#include "platform/sys/syscodepage.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"

namespace {

// Classes whose caption is translated only under their exact name, so that descendants
// with names of their own keep their texts; "-" is the menu separator's caption.
const char* const kExactCaptionClasses[] = {"TMenuItem", "TToolButton", "TTabSheet", "TPanel",
                                            "TGroupBox", "TRadioGroup", "TButton",   "TStaticText",
                                            "TCheckBox", "TRadioButton"};
// Matched by exact class name, not by cast, so descendants of these classes are left alone.
const char* const kListViewClass = "TListView";
const char* const kTabControlClass = "QTabControl";
const char* const kMenuSeparator = "-";

// Compares ClassName with each listed name; a class that reports a name of its own never matches.
bool IsExactCaptionClass(const TComponent* c) {
    for (const char* name : kExactCaptionClasses)
        if (std::strcmp(c->ClassName(), name) == 0) return true;
    return false;
}

bool IsExact(const TComponent* c, const char* name) {
    return std::strcmp(c->ClassName(), name) == 0;
}

// Line feeds become ";" so a multi-line caption fits on one file line; FromFileText turns every
// ";" back, so a ";" that was in the caption also returns as a line feed.
std::string ToFileText(std::string s) {
    for (char& ch : s)
        if (ch == '\n') ch = ';';
    return s;
}

std::string FromFileText(std::string s) {
    for (char& ch : s)
        if (ch == ';') ch = '\n';
    return s;
}

// The caption of a component of an exact-name class.
std::string CaptionOf(TComponent* c) {
    // A menu item gives its own caption, any other control gives TControl's, and anything else
    // gives an empty string.
    if (auto* m = dynamic_cast<TMenuItem*>(c)) return m->Caption();
    if (auto* ctl = dynamic_cast<TControl*>(c)) return ctl->Caption();
    return std::string();
}

void SetCaptionOf(TComponent* c, const std::string& text) {
    if (auto* m = dynamic_cast<TMenuItem*>(c))
        m->SetCaption(text);
    else if (auto* ctl = dynamic_cast<TControl*>(c))
        ctl->SetCaption(text);
}

// Appends a line unless an equal one (without regard to case) is there.
void AddLine(TStringList& list, const std::string& line) {
    std::string l = ToFileText(line);
    if (list.IndexOf(l) < 0) list.Add(l);
}

// A whole decimal number, 0 when the text is not one (or does not fit 32 bits).
int32_t ParseFontSize(const std::string& s) {
    // At most nine digits after an optional sign, so v * 10 cannot leave 32 bits; "+12" gives 12,
    // "-5" gives -5, and "-", "" or "1x" give 0.
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size() || s.size() - i > 9) return 0;
    int32_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + (s[i] - '0');
    }
    return s[0] == '-' ? -v : v;
}

}  // namespace

QLanguage::QLanguage(TComponent* AOwner) : TComponent(AOwner) {}

// While streaming, only the name is stored and Loaded reads the file later; an empty name falls
// back to the collected defaults, or keeps the current tables when nothing was collected.
void QLanguage::SetLanguage(const std::string& name) {
    if (name == FLanguage) return;
    FLanguage = name;
    if (IsLoading()) return;
    if (!name.empty())
        LoadFile();
    else if (FCollected)
        LoadFile(FCollected.get());
}

void QLanguage::Loaded() {
    TComponent::Loaded();
    if (!FLanguage.empty()) LoadFile();
}

// Both tables and the font are cleared before anything else, so a failed read leaves them empty.
bool QLanguage::LoadFile(const TStringList* list) {
    if (!FKeys) FKeys = std::make_unique<TStringList>();
    if (!FTexts) FTexts = std::make_unique<TStringList>();
    FKeys->Clear();
    FTexts->Clear();
    FFontName.clear();
    FFontSize = 0;
    // With no list and no language name there is nothing to read, and the empty tables count as
    // success.
    if (!list && FLanguage.empty()) return true;
    TStringList fromFile;
    const TStringList* source = list;
    if (!list) {
        if (!fromFile.LoadFromFile(FLanguage)) return false;
        source = &fromFile;
    } else {
        // A collected list starts from the form's own font, recorded by CollectTexts, so a
        // FontName or FontSize line in it becomes an ordinary key.
        FFontName = FDefaultFontName;
        FFontSize = FDefaultFontSize;
    }
    // An empty source fails without firing OnLanguageLoaded.
    if (source->Count() == 0) return false;
    for (int i = 0; i < source->Count(); ++i) {
        // A file line that is not UTF-8 is legacy Windows-1252 text; the collected list is
        // already UTF-8.
        std::string line = Trim(list ? source->Strings(i) : LegacyTextToUtf8(source->Strings(i)));
        // Blank lines, "#" and ";" comments, "[" section headers and lines starting with "=" are
        // skipped.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '=' || line[0] == '[')
            continue;
        size_t eq = line.find('=');
        // A line needs a key and at least one character after "="; "Key= " passes here but trims
        // to an empty text, which GetText later reports as missing.
        if (eq == std::string::npos || eq == 0 || eq + 1 >= line.size()) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string text = Trim(line.substr(eq + 1));
        // The first FontName wins, and a FontSize line is taken while the size is still zero or
        // negative.
        if (FFontName.empty() && SameText(key, "FontName")) {
            FFontName = text;
        } else if (FFontSize <= 0 && SameText(key, "FontSize")) {
            FFontSize = ParseFontSize(text);
        } else if (FKeys->IndexOf(key) < 0) {
            FKeys->Add(key);
            FTexts->Add(text);
        }
    }
    if (OnLanguageLoaded) OnLanguageLoaded(this);
    return true;
}

bool QLanguage::GetText(const std::string& key, std::string& text) const {
    if (!FKeys || FKeys->Count() == 0) return false;
    int i = FKeys->IndexOf(key);
    if (i < 0 || !FTexts || i >= FTexts->Count()) return false;
    text = FromFileText(FTexts->Strings(i));
    return !text.empty();
}

// The casts are tried in order, so a QBaseControl that is also a label takes the first branch. A
// form's caption uses the bare prefix as its key.
void QLanguage::Translate(TComponent* c, const std::string& prefix) {
    std::string key = prefix + "." + c->Name;
    std::string text;
    if (auto* q = dynamic_cast<QBaseControl*>(c)) {
        if (GetText(key, text)) q->SetCaption(text);
    } else if (auto* l = dynamic_cast<TCustomLabel*>(c)) {
        if (GetText(key, text)) l->SetCaption(text);
    } else if (auto* f = dynamic_cast<TCustomForm*>(c)) {
        if (GetText(prefix, text)) f->SetCaption(text);
        if (!FFontName.empty()) {
            f->Font.Name = FFontName;
            // The file's font size is applied only from 1 to 30; outside that range the form keeps
            // its size but still takes the font name.
            if (FFontSize >= 1 && FFontSize <= 30) f->Font.Size = FFontSize;
            f->FontChanged();
        }
    } else if (IsExactCaptionClass(c)) {
        if (GetText(key, text)) SetCaptionOf(c, text);
    } else if (IsExact(c, kListViewClass)) {
        auto* lv = static_cast<TListView*>(c);
        for (size_t i = 0; i < lv->Columns.size(); ++i)
            if (GetText(key + ".Column" + std::to_string(i), text)) lv->Columns[i].Caption = text;
        lv->ColumnsChanged();
    }
    // Forms get neither a hint nor tab texts.
    if (dynamic_cast<TCustomForm*>(c)) return;
    if (auto* ctl = dynamic_cast<TControl*>(c); ctl && TranslateHint)
        if (GetText(key + ".Hint", text)) ctl->SetHint(text);
    if (IsExact(c, kTabControlClass)) {
        auto* tc = static_cast<QTabControl*>(c);
        for (int i = 0; i < tc->Tabs().Count(); ++i)
            if (GetText(key + ".Tabs" + std::to_string(i), text)) tc->SetTabText(i, text);
    }
}

// Collecting runs before translating, so FCollected holds the form's own texts rather than
// translated ones. A top-level call with an empty prefix does not translate the component itself;
// its owned components get its class name as prefix, so form class TMainForm with Button1 gives
// the key "TMainForm.Button1".
void QLanguage::ApplyToForm(TComponent* component, const std::string& prefix, bool collect) {
    if (!component || component == this) return;
    if (collect) {
        if (!FCollected) FCollected = std::make_unique<TStringList>();
        CollectTexts(component, prefix, FCollected.get());
    }
    // With no loaded keys the call stops after collecting.
    if (!FKeys || FKeys->Count() == 0) return;
    if (!prefix.empty() && !component->Name.empty()) Translate(component, prefix);
    if (component->ComponentCount() > 0 && dynamic_cast<TCustomForm*>(component)) {
        std::string childPrefix = prefix.empty() ? std::string(component->ClassName()) : prefix;
        for (int i = 0; i < component->ComponentCount(); ++i)
            ApplyToForm(component->Components(i), childPrefix, false);
    }
}

// Mirrors Translate's branches and keys, and records the form's font as the default for
// LoadFile(list).
bool QLanguage::CollectTexts(TComponent* c, const std::string& prefix, TStringList* list) {
    if (!c || c == this || !list) return false;
    int before = list->Count();
    if (!prefix.empty() && !c->Name.empty()) {
        std::string key = prefix + "." + c->Name;
        if (auto* q = dynamic_cast<QBaseControl*>(c)) {
            AddLine(*list, key + "=" + q->Caption());
        } else if (auto* l = dynamic_cast<TCustomLabel*>(c)) {
            AddLine(*list, key + "=" + l->Caption());
        } else if (auto* f = dynamic_cast<TCustomForm*>(c)) {
            AddLine(*list, prefix + "=" + f->Caption());
            FDefaultFontName = f->Font.Name;
            FDefaultFontSize = f->Font.Size;
        } else if (IsExactCaptionClass(c)) {
            std::string caption = CaptionOf(c);
            // The menu separator's caption is not collected.
            if (!(IsExact(c, "TMenuItem") && caption == kMenuSeparator))
                AddLine(*list, key + "=" + caption);
        } else if (IsExact(c, kListViewClass)) {
            auto* lv = static_cast<TListView*>(c);
            for (size_t i = 0; i < lv->Columns.size(); ++i)
                AddLine(*list, key + ".Column" + std::to_string(i) + "=" + lv->Columns[i].Caption);
        }
        if (!dynamic_cast<TCustomForm*>(c)) {
            if (auto* ctl = dynamic_cast<TControl*>(c);
                ctl && TranslateHint && !ctl->Hint().empty())
                AddLine(*list, key + ".Hint=" + ctl->Hint());
            if (IsExact(c, kTabControlClass)) {
                auto* tc = static_cast<QTabControl*>(c);
                for (int i = 0; i < tc->Tabs().Count(); ++i)
                    AddLine(*list, key + ".Tabs" + std::to_string(i) + "=" + tc->Tabs().Strings(i));
            }
        }
    }
    if (c->ComponentCount() > 0 && dynamic_cast<TCustomForm*>(c)) {
        std::string childPrefix = prefix.empty() ? std::string(c->ClassName()) : prefix;
        for (int i = 0; i < c->ComponentCount(); ++i)
            CollectTexts(c->Components(i), childPrefix, list);
    }
    // True only when this subtree added a line that was not already there.
    return list->Count() > before;
}

// The key goes into the collected list and, when new, straight into the live tables, so GetText
// finds it before any file is read. LoadFile clears the live tables, and the key comes back only
// when the collected list is reloaded.
void QLanguage::AddDefault(const std::string& key, const std::string& text) {
    if (key.empty() || text.empty()) return;
    if (!FKeys) FKeys = std::make_unique<TStringList>();
    if (!FTexts) FTexts = std::make_unique<TStringList>();
    if (!FCollected) FCollected = std::make_unique<TStringList>();
    AddLine(*FCollected, key + "=" + text);
    if (FKeys->IndexOf(key) < 0) {
        FKeys->Add(key);
        FTexts->Add(text);
    }
}
