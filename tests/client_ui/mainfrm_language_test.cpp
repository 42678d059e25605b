// The Language menu built from the language folder, the start-up choice and the menu's choices.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "client/core/msgtable.h"
#include "client/ui/jobfrm.h"
#include "client/ui/sabout.h"
#include "client/ui/sauto.h"
#include "client/ui/sbrowse.h"
#include "client/ui/scomment.h"
#include "client/ui/sdelete.h"
#include "client/ui/smulti.h"
#include "client/ui/soption.h"
#include "client/ui/sshut.h"
#include "client/ui/ssite.h"
#include "client/ui/stip.h"
#include "platform/ui/uistatusbar.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

// Start writes three language files into a language folder under the box's directory. Two of them
// carry an [About] section with Name "Same"; c.lng has no [About] section at all.
struct LanguageMenuTest : MainWindowTest {
    std::string folder;
    void Write(const std::string& file, const std::string& text) {
        // Binary mode keeps the "\n" line ends exactly as written. The temporary stream closes at
        // the end of the statement, so the file is complete before the window reads the folder.
        std::ofstream(folder + file, std::ios::binary) << text;
    }
    TfrmMain* Start(const char* configured) {
        folder = box.Path("language") + "/";
        std::filesystem::create_directories(folder);
        Write("b.lng", "[About]\nName=Same\n[Strings]\nTfrmMain.Option1=Optionen\n");
        Write("a.lng", "[About]\nName=Same\n[Strings]\nTfrmMain.Option1=Choix\n");
        Write("c.lng", "[Strings]\nTfrmMain.Option1=None\n");
        // The files exist before the window is made, and LanguageFile is set before LoadAtStart,
        // because that load checks the configured file and builds the menu from the folder.
        TfrmMain* f = Make();
        f->Core.InitFolders(QString(box.Dir().c_str()));
        f->Core.LanguageFile = configured;
        f->Language->LoadAtStart(f);
        return f;
    }
};

TEST_F(LanguageMenuTest, OneItemPerNamedFileAndTheStartUpCheckIgnoresCase) {
    TfrmMain* f = Start("B.LNG");
    // The count of three is English plus a.lng and b.lng. c.lng, with no Name, gets no item, which
    // FileCount of 2 agrees with.
    ASSERT_EQ(3, f->mLanguageList->Count());  // English and the two files named "Same"
    EXPECT_EQ(2, f->Language->FileCount);
    EXPECT_EQ("Same", f->mLanguageList->Items(1)->Caption());
    EXPECT_EQ("Same", f->mLanguageList->Items(2)->Caption());
    EXPECT_FALSE(f->EnglishDefault1->Checked());
    // b.lng was written before a.lng, yet a.lng is item 1, so the item order does not follow the
    // order the files were written.
    EXPECT_FALSE(f->mLanguageList->Items(1)->Checked());  // a.lng
    EXPECT_TRUE(f->mLanguageList->Items(2)->Checked());   // b.lng
    // The configured spelling "B.LNG" is kept in the path handed to mLanguage, even though the
    // check matched b.lng regardless of case.
    EXPECT_EQ(folder + "B.LNG", f->mLanguage->Language());
}

TEST_F(LanguageMenuTest, ChoosingAnItemWhoseFileWentAwayFallsBackToEnglish) {
    // With no configured file, English is checked at start. A choice stores the bare file name in
    // Core.LanguageFile and the full path in mLanguage.
    TfrmMain* f = Start("");
    EXPECT_TRUE(f->EnglishDefault1->Checked());
    f->mLanguageList->Items(1)->Click();
    EXPECT_EQ("a.lng", f->Core.LanguageFile);
    EXPECT_EQ(folder + "a.lng", f->mLanguage->Language());
    EXPECT_TRUE(f->mLanguageList->Items(1)->Checked());

    // b.lng is removed after the menu was built, so its item still exists; clicking it checks
    // English and empties both the stored name and the path.
    std::filesystem::remove(folder + "b.lng");
    f->mLanguageList->Items(2)->Click();
    EXPECT_TRUE(f->EnglishDefault1->Checked());
    EXPECT_FALSE(f->mLanguageList->Items(2)->Checked());
    EXPECT_TRUE(f->Core.LanguageFile.IsEmpty());
    EXPECT_EQ("", f->mLanguage->Language());
}

// A German file at start-up, a French one and English chosen later, over a window whose
// title is the program's name.
struct LanguageSwitchTest : LanguageMenuTest {
    // SetUp changes the application title to "Quorlavin", and TearDown restores this saved copy.
    // ResetMessageTable runs on both sides so that no test sees a table loaded by another.
    std::string savedTitle;
    void SetUp() override {
        LanguageMenuTest::SetUp();
        ResetMessageTable();
        savedTitle = Application()->Title;
        Application()->Title = "Quorlavin";
    }
    void TearDown() override {
        LanguageMenuTest::TearDown();
        ResetMessageTable();
        Application()->Title = savedTitle;
    }
    // The window started with `configured`, and start-up over.
    TfrmMain* Begin(const char* configured, const std::string& german) {
        folder = box.Path("language") + "/";
        std::filesystem::create_directories(folder);
        Write("de.lng", "[About]\nName=Deutsch\n" + german);
        Write("fr.lng",
              "[About]\nName=Francais\nTfrmMain.Option1=Choix\nLANGUAGEOK=Redemarrer!\n"
              "statusbar=%d en cours (%d, %d), %d en attente, %d prevus\n");
        TfrmMain* f = Make();
        f->Core.InitFolders(QString(box.Dir().c_str()));
        f->Core.LanguageFile = configured;
        // Emptied, so that a load that hands the title on shows.
        f->stTrayIcon->BalloonTitle.clear();
        f->stTrayIcon->SetHint("");
        f->Language->LoadAtStart(f);
        // StartupComplete is set only after LoadAtStart, so that load counts as start-up and shows
        // no notice; only the later choices in the tests tell the user.
        StartupComplete = true;
        return f;
    }
    // Items follow English in the order German then French, which is the order the two accessors
    // assume.
    TMenuItem* German(TfrmMain* f) { return f->mLanguageList->Items(1); }
    TMenuItem* French(TfrmMain* f) { return f->mLanguageList->Items(2); }
};

TEST_F(LanguageSwitchTest, ALaterChoiceTranslatesTheFormsAndTellsOnceWhileTheTableStays) {
    TfrmMain* f = Begin("de.lng",
                        "TfrmMain.Option1=Optionen\nLANGUAGEOK=Neu starten!\nQUERYEXIT=Beenden?\n"
                        "statusbar=%d laufen (%d laden, %d verteilen), %d warten, %d geplant\n");
    // Every count is zero under the German statusbar format. The two leading spaces come from the
    // status line, not from the format.
    const std::string counts = "  0 laufen (0 laden, 0 verteilen), 0 warten, 0 geplant";
    EXPECT_EQ("Optionen", f->Option1->Caption());
    EXPECT_TRUE(dialogs.Messages.empty());  // the start-up load tells nothing

    // The switch to French translates captions at once, but the notice text comes from the table
    // loaded at start, which is why it reads "Neu starten!".
    French(f)->Click();
    EXPECT_EQ("Choix", f->Option1->Caption());
    ASSERT_EQ(1u, dialogs.Messages.size());
    EXPECT_EQ("Neu starten!", dialogs.Messages[0].Text);  // the notice in the start-up language
    EXPECT_EQ("Quorlavin", dialogs.Messages[0].Caption);
    EXPECT_EQ(0x30u, dialogs.Messages[0].Flags);
    // The counts and the prompts keep the start-up language until the next start.
    f->StatusLine->Update(false);
    EXPECT_EQ(counts, f->StatusBar1->Panels[5]->Text());
    EXPECT_STREQ("Beenden?", MessageText(miQUERYEXIT));

    French(f)->Click();  // the language already loaded: nothing at all
    EXPECT_EQ(1u, dialogs.Messages.size());

    f->EnglishDefault1->Click();
    EXPECT_EQ("&Option", f->Option1->Caption());
    EXPECT_EQ(2u, dialogs.Messages.size());  // once per actual change
    f->StatusLine->Update(false);
    EXPECT_EQ(counts, f->StatusBar1->Panels[5]->Text());
}

// The main window's components under the names and classes a language file keys them by: the
// Language menu's head, Pause/Resume on the main menu beside Start and Stop, the Find button.
TEST_F(LanguageSwitchTest, ComponentsHaveTheirNamesAndClassesAndALanguageFileReachesThem) {
    // Each key names a component, so these lines only take effect if the lookup by component name
    // reaches mLanguageList and PauseResume1.
    TfrmMain* f = Begin("de.lng", "TfrmMain.mLanguageList=&Sprache\nTfrmMain.PauseResume1=Pause\n");
    struct Case {
        const char* name;
        const char* className;
    };
    const Case cases[] = {
        {"MainMenu1", "TMainMenu"},     {"Download1", "TMenuItem"},
        {"Start1", "TMenuItem"},        {"Stop1", "TMenuItem"},
        {"PauseResume1", "TMenuItem"},  {"Option1", "TMenuItem"},
        {"mLanguageList", "TMenuItem"}, {"EnglishDefault1", "TMenuItem"},
        {"pmOperation", "TPopupMenu"},  {"PauseResume2", "TMenuItem"},
        {"ToolBar1", "TToolBar"},       {"tbPause", "TToolButton"},
        {"tbFind", "TToolButton"},      {"tbDelete", "TToolButton"},
        {"tbResumeAll", "TToolButton"}, {"tbPauseAll", "TToolButton"},
        {"lvJobList", "TListView"},     {"StatusBar1", "TStatusBar"},
        {"tUpdate", "TTimer"},
    };
    for (const Case& c : cases) {
        TComponent* found = f->FindComponent(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_STREQ(found->ClassName(), c.className) << c.name;
    }
    // The menu head exists only under the name mLanguageList; no component named Language1 is
    // expected.
    EXPECT_EQ(f->FindComponent("Language1"), nullptr);
    EXPECT_EQ("&Sprache", f->mLanguageList->Caption());
    EXPECT_EQ("Pause", f->PauseResume1->Caption());
    // PauseResume1 must sit directly after Stop1 inside Download1.
    EXPECT_EQ(f->Download1->IndexOf(f->Stop1) + 1, f->Download1->IndexOf(f->PauseResume1));
    // de.lng has no key for tbFind, so its hint stays English and its image index stays 9.
    EXPECT_EQ("Find job", f->tbFind->Hint());
    EXPECT_EQ(9, f->tbFind->ImageIndex());
}

// Every dialog made for the first time after a switch shows the language, and has its English
// recorded at the same moment, so that English restores it; the tip strip alone is left as
// it was made.
TEST_F(LanguageSwitchTest, DialogsCreatedAfterASwitchAreTranslatedAndEnglishRestoresThem) {
    struct Case {
        const char* name;
        std::function<TCustomForm*()> make;
        // The empty string in control selects the form's own caption rather than a child's.
        const char* control;  // "" for the form's caption
        const char* english;
        bool translated;
    };
    const Case cases[] = {
        {"TfrmJob", [] { return new TfrmJob(nullptr); }, "", "Add New Job", true},
        {"TfrmDeleteJob", [] { return new TfrmDeleteJob(nullptr); }, "", "Delete job", true},
        {"TfrmBrowse", [] { return new TfrmBrowse(nullptr); }, "", "Edit Category", true},
        {"TfrmComment", [] { return new TfrmComment(nullptr); }, "", "Job Comment", true},
        {"TfrmAddMulti", [] { return new TfrmAddMulti(nullptr); }, "", "Add Multi Jobs", true},
        {"TfrmSite", [] { return new TfrmSite(nullptr); }, "", "Favour Site", true},
        {"TfrmOption", [] { return new TfrmOption(nullptr); }, "", "Preference", true},
        {"TfrmShutdown", [] { return new TfrmShutdown(nullptr); }, "", "Shutdown Computer", true},
        {"TfrmAbout", [] { return new TfrmAbout(nullptr); }, "Label2", "&Great thanks to:", true},
        {"TfrmAutoClose", [] { return new TfrmAutoClose(nullptr); }, "btGo", "&Go", true},
        {"TfrmTip", [] { return new TfrmTip(nullptr); }, "lbJob", "1024MB, 10%, Default Job",
         false},
    };
    // This builds one German line per case: "TfrmJob=DE TfrmJob" for a caption, or
    // "TfrmAbout.Label2=DE TfrmAbout" for a named control.
    std::string german;
    for (const Case& c : cases)
        german +=
            std::string(c.name) + (*c.control ? "." : "") + c.control + "=DE " + c.name + "\n";
    // The window starts in English, and German is clicked afterwards, so every dialog below is
    // created after a switch.
    TfrmMain* f = Begin("", german);
    German(f)->Click();

    auto text = [](TCustomForm* form, const char* control) {
        if (!*control) return form->Caption();
        auto* child = dynamic_cast<TControl*>(form->FindComponent(control));
        // A missing control yields "<no Label2>" or similar, so the comparison fails with a
        // readable value instead of dereferencing null.
        return child ? child->Caption() : std::string("<no ") + control + ">";
    };
    // made keeps every form alive at once, so that the English click below reaches all of them.
    std::vector<std::unique_ptr<TCustomForm>> made;
    for (const Case& c : cases) {
        made.emplace_back(c.make());
        // TfrmTip expects its English text even though german holds a line for its lbJob.
        EXPECT_EQ(c.translated ? "DE " + std::string(c.name) : std::string(c.english),
                  text(made.back().get(), c.control))
            << c.name;
    }
    // After English is chosen, each form, including the never-changed tip, must show its English
    // text again.
    f->EnglishDefault1->Click();
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(cases[i].english, text(made[i].get(), cases[i].control)) << cases[i].name;
}

TEST_F(LanguageSwitchTest, TheTitleAndTheTrayTextsFollowTheLanguagesTitle) {
    struct Case {
        const char* what;
        const char* lines;
        const char* title;
    };
    const Case cases[] = {
        {"no title key: the title is kept and still handed on", "", "Quorlavin"},
        {"an empty title key counts as none", "Application.Title=\n", "Quorlavin"},
        {"the language's title", "Application.Title=Q\n", "Q"},
    };
    // Each case builds a fresh window from a fresh de.lng. It restores the title first because an
    // earlier case may have set it to "Q".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Application()->Title = "Quorlavin";
        TfrmMain* f = Begin("de.lng", std::string("TfrmMain.Option1=Optionen\n") + c.lines);
        // Begin emptied the balloon title and the hint, so equal values here show the title was
        // handed on even when it was only kept.
        EXPECT_EQ(c.title, Application()->Title);
        EXPECT_EQ(c.title, f->stTrayIcon->BalloonTitle);
        EXPECT_EQ(c.title, f->stTrayIcon->Hint());
        // The fixture's form is released and the table cleared, so the next Begin starts with no
        // window and no loaded language.
        form.reset();
        ResetMessageTable();
    }
}

}  // namespace
}  // namespace cltui
