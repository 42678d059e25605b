#include "components/qlanguage.h"

#include <gtest/gtest.h>

#include <string>

#include "components/qtabcontrol.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "tests/support/sandbox.h"

namespace {

// Loads a language body from a file of the sandbox.
struct QLanguageTest : ::testing::Test {
    qtest::Sandbox box;
    QLanguage lang{nullptr};
    int loadedEvents = 0;
    void SetUp() override {
        lang.OnLanguageLoaded = [this](TObject*) { ++loadedEvents; };
    }
    bool Load(const std::string& body, const std::string& file = "test.lng") {
        box.WriteFile(file, body);
        lang.SetLanguage(box.Path(file));
        return lang.Keys() && lang.Keys()->Count() > 0;
    }
    std::string Text(const std::string& key) {
        std::string t = "<none>";
        lang.GetText(key, t);
        return t;
    }
};

TEST_F(QLanguageTest, FileReaderRules) {
    Load(
        "; a comment line\r\n"
        "# another\n"
        "[About]\n"
        "Name=Deutsch\n"
        "  Spaced Key  =   spaced text  \n"
        "=starts with equals\n"
        "EndsWithEquals=\n"
        "NoEquals\n"
        "Formula=a=b=c\n"
        "Twice=first\n"
        "TWICE=second\n"
        "Lines=one;two;three\n"
        "\n"
        "   ;indented comment=x\n"
        "FontSize=big\n"
        "FontSize=12\n"
        "FontSize=14\n"
        "FontName=Sans\n"
        "fontname=Serif\n");
    EXPECT_EQ(loadedEvents, 1);
    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"Name", "Deutsch"},            // sections carry no meaning
        {"spaced key", "spaced text"},  // trimmed both sides, any case
        {"", "<none>"},                 // a line starting with "=" is skipped
        {"EndsWithEquals", "<none>"},   // "=" as the last character: skipped
        {"NoEquals", "<none>"},         // no "=": skipped
        {"Formula", "a=b=c"},           // further "=" belong to the text
        {"twice", "first"},             // the first of two keys differing in case wins
        {"Twice", "first"},
        {"Lines", "one\ntwo\nthree"},     // ";" is a line break
        {";indented comment", "<none>"},  // a comment after blanks
        {"FontSize", "14"},               // a font line after the size was set is an ordinary key
        {"fontname", "Serif"},            // likewise after the face was set
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.key), c.text) << c.key;
    EXPECT_EQ(lang.FontSize(), 12);  // the non-number left it unset, 12 set it, 14 came too late
    EXPECT_EQ(lang.FontName(), "Sans");
}

TEST_F(QLanguageTest, LinesThatAreNotUtf8AreReadAsWindows1252) {
    Load(
        "Close=Schlie\xDF"
        "en\n"  // legacy: sharp s
        "Size=Gr\xC3\xB6\xC3\x9F"
        "e\n"  // UTF-8 in the same file stays as it is
        "Quote=\x93"
        "Ja\x94 \x80\n"                // the code page's own 0x80..0x9F
        "Mixed=\xC3\xA9 and \xE9\n");  // one bad byte makes the whole line legacy
    EXPECT_EQ(Text("Close"),
              "Schlie\xC3\x9F"
              "en");
    EXPECT_EQ(Text("Size"),
              "Gr\xC3\xB6\xC3\x9F"
              "e");
    EXPECT_EQ(Text("Quote"),
              "\xE2\x80\x9C"
              "Ja\xE2\x80\x9D \xE2\x82\xAC");
    EXPECT_EQ(Text("Mixed"), "\xC3\x83\xC2\xA9 and \xC3\xA9");
}

TEST_F(QLanguageTest, SamePathLoadsOnceAndAMissingFileEmptiesTheTranslation) {
    Load("A=1\n");
    lang.SetLanguage(box.Path("test.lng"));
    EXPECT_EQ(loadedEvents, 1);
    lang.SetLanguage(box.Path("missing.lng"));
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_EQ(lang.Keys()->Count(), 0);
    EXPECT_EQ(Text("A"), "<none>");
    // Only comments: an empty translation that still counts as loaded.
    EXPECT_FALSE(Load("# nothing\n", "comments.lng"));
    EXPECT_EQ(loadedEvents, 2);
    // Empty before anything was collected keeps the current translation.
    Load("B=2\n", "b.lng");
    lang.SetLanguage("");
    EXPECT_EQ(Text("B"), "2");
}

TEST_F(QLanguageTest, AddDefaultFillsMissingKeysAndTheCollectedList) {
    lang.AddDefault("", "x");
    lang.AddDefault("EMPTY", "");
    EXPECT_EQ(lang.Collected(), nullptr);
    lang.AddDefault("QUERYEXIT", "Sure?;Really");
    lang.AddDefault("queryexit", "Sure?;Really");  // the same line in another case: once
    EXPECT_EQ(Text("QUERYEXIT"), "Sure?\nReally");
    ASSERT_NE(lang.Collected(), nullptr);
    EXPECT_EQ(lang.Collected()->Text(), "QUERYEXIT=Sure?;Really\n");
}

// A button class of its own name: its caption is not translated (exact class names only).
class TMyButton : public TButton {
  public:
    using TButton::TButton;
    const char* ClassName() const override { return "TMyButton"; }
};

class TfrmMain : public TForm {
  public:
    TfrmMain() : TForm(nullptr) {
        Name = "frmMain";
        SetCaption("Quorlavin");
        Font.Name = "Tahoma";
        Font.Size = 8;
        auto add = [this](TControl* c, const char* name, const char* text) {
            c->Name = name;
            c->SetCaption(text);
            c->SetParent(this);
        };
        lbSpeed = new TLabel(this);
        add(lbSpeed, "lbSpeed", "Speed");
        btOk = new TButton(this);
        add(btOk, "btOk", "OK");
        btOk->SetHint("Accept");
        btMine = new TMyButton(this);
        add(btMine, "btMine", "Mine");
        btMine->SetHint("My hint");
        cbAuto = new TCheckBox(this);
        add(cbAuto, "cbAuto", "Auto");
        pnTop = new TPanel(this);
        add(pnTop, "pnTop", "");
        unnamed = new TLabel(this);
        add(unnamed, "", "Unnamed");
        lvJobs = new TListView(this);
        add(lvJobs, "lvJobs", "");
        lvJobs->Columns = {{"Name", 100}, {"Size", 60}};
        tcLeft = new QTabControl(this);
        add(tcLeft, "tcLeft", "Views");
        TStringList tabs;
        tabs.Add("Job List");
        tabs.Add("Favorite Sites");
        tcLeft->SetTabs(&tabs);
        File1 = new TMenuItem(this);
        File1->Name = "File1";
        File1->SetCaption("&File");
        N1 = new TMenuItem(this);
        N1->Name = "N1";
        N1->SetCaption("-");
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmMain"; }
    TLabel* lbSpeed;
    TButton* btOk;
    TMyButton* btMine;
    TCheckBox* cbAuto;
    TPanel* pnTop;
    TLabel* unnamed;
    TListView* lvJobs;
    QTabControl* tcLeft;
    TMenuItem* File1;
    TMenuItem* N1;

    // The texts the form shows, in a fixed order.
    std::string Picture() const {
        return Caption() + "|" + lbSpeed->Caption() + "|" + btOk->Caption() + "/" + btOk->Hint() +
               "|" + btMine->Caption() + "/" + btMine->Hint() + "|" + cbAuto->Caption() + "|" +
               unnamed->Caption() + "|" + lvJobs->Columns[0].Caption + "," +
               lvJobs->Columns[1].Caption + "|" + tcLeft->Caption() + ":" +
               tcLeft->Tabs().Strings(0) + "," + tcLeft->Tabs().Strings(1) + "|" +
               File1->Caption() + "|" + Font.Name + " " + std::to_string(Font.Size);
    }
};

TEST_F(QLanguageTest, FormTranslatedByItsClassTableThenRestored) {
    TfrmMain form;
    const std::string original = form.Picture();
    // At start-up: collect first (no file yet), then load.
    lang.ApplyToForm(&form, "TfrmMain", true);
    EXPECT_EQ(form.Picture(), original);
    lang.OnLanguageLoaded = [&](TObject*) { lang.ApplyToForm(&form, "TfrmMain", false); };
    Load(
        "TfrmMain=Quorlavin DE\n"
        "TfrmMain.lbSpeed=Tempo\n"
        "TfrmMain.btOk=Gut\n"
        "TfrmMain.btOk.Hint=Annehmen;jetzt\n"
        "TfrmMain.btMine=Meins\n"
        "TfrmMain.btMine.Hint=Mein Hinweis\n"
        "TfrmMain.cbAuto=Selbst\n"
        "TfrmMain..Unnamed=never\n"
        "TfrmMain.lvJobs.Column0=Datei\n"
        "TfrmMain.lvJobs.Column1=Groesse\n"
        "TfrmMain.tcLeft=Links\n"
        "TfrmMain.tcLeft.Tabs0=Auftraege\n"
        "TfrmMain.tcLeft.Tabs1=Seiten\n"
        "TfrmMain.File1=&Datei\n"
        "FontName=DejaVu Sans\n"
        "FontSize=40\n");
    EXPECT_EQ(form.Picture(),
              "Quorlavin DE|Tempo|Gut/Annehmen\njetzt|Mine/Mein "
              "Hinweis|Selbst|Unnamed|Datei,Groesse|Links:"
              "Auftraege,Seiten|&Datei|DejaVu Sans 8");
    // The collected default language, in the language-file format.
    const std::string collected = lang.Collected()->Text();
    EXPECT_NE(collected.find("TfrmMain=Quorlavin\n"), std::string::npos);
    EXPECT_NE(collected.find("TfrmMain.tcLeft.Tabs1=Favorite Sites\n"), std::string::npos);
    EXPECT_NE(collected.find("TfrmMain.lvJobs.Column1=Size\n"), std::string::npos);
    EXPECT_NE(collected.find("TfrmMain.pnTop=\n"),
              std::string::npos);  // an empty text still gives a line
    EXPECT_EQ(collected.find("TfrmMain.N1"), std::string::npos);  // separators are not collected
    EXPECT_EQ(collected.find("Unnamed"), std::string::npos);
    // Back to the built-in language.
    lang.SetLanguage("");
    EXPECT_EQ(form.Picture(), original);
}

TEST_F(QLanguageTest, FontSizeNeedsAFontNameAndARange) {
    TfrmMain form;
    lang.OnLanguageLoaded = [&](TObject*) { lang.ApplyToForm(&form, "TfrmMain", false); };
    Load("FontSize=12\nX=1\n");
    EXPECT_EQ(form.Font.Name, "Tahoma");
    EXPECT_EQ(form.Font.Size, 8);
    Load("FontSize=12\nFontName=Serif\nX=1\n", "b.lng");
    EXPECT_EQ(form.Font.Name, "Serif");
    EXPECT_EQ(form.Font.Size, 12);
}

}  // namespace
