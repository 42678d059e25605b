/*
 * Tests the tracker's options dialog. The fixture builds a TfrmOption over a QTracker and a config
 * path. Tests fill the form from the live settings with LoadFromTracker, change controls, and
 * commit with SaveToTracker, which stores parsed values with their defaults and writes the config
 * file. Other tests open the dialog through ShowTrackerOptionDialog, with a modal hook acting for
 * the user: OK, Cancel, a refused second opening, URL labels that track the edits, and the folder
 * picker.
 */
#include "tracker/ui/soption.h"

#include <gtest/gtest.h>

#include "platform/sys/sysfile.h"
#include "tests/tracker_ui/trackeruitest.h"
#include "toolkit/qsocket.h"
#include "tracker/core/qtracker.h"

namespace {

struct OptionTest : trkui::WindowTest {
    QTracker service;
    TfrmOption* form = nullptr;
    void SetUp() override {
        trkui::WindowTest::SetUp();
        form = new TfrmOption(nullptr, service);
        // SaveToTracker writes the config here, so the path must be set before any save.
        form->ConfigPath = ConfigPath();
    }
    void TearDown() override {
        // Torn down in reverse of SetUp: the form goes before the window layer it was created
        // under.
        delete form;
        trkui::WindowTest::TearDown();
    }
};

// StrToIntDef gives the default, 99 here, unless the trimmed text is exactly one whole 32-bit
// number. For example, "2147483648" is INT32_MAX plus one and yields 99, not a wrapped INT32_MIN.
TEST(TrackerOptionText, WholeNumbersOnly) {
    struct Case {
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {"6881", 6881},              // plain
        {"  7000\t", 7000},          // blanks around it
        {"-5", -5},                  // negative numbers are numbers
        {"+12", 12},                 // explicit plus
        {"abc", 99},                 // letters
        {"12x", 99},                 // trailing garbage
        {"1 2", 99},                 // inner blank
        {"", 99},                    // empty
        {"-", 99},                   // a lone sign
        {"2147483647", 2147483647},  // the largest 32-bit value
        {"2147483648", 99},          // one past it: no wrap-around
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", 99},  // far past 64 bits
    };
    for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, 99), c.result) << c.text;
}

// Every edit with what OK stores from it.
TEST_F(OptionTest, OkStoresParsedValuesWithTheirDefaults) {
    struct Case {
        // Member pointers let one table drive any edit and any tracker field.
        TEdit* TfrmOption::*edit;
        const char* text;
        int32_t QTracker::*field;
        int32_t stored;
    };
    // Each field has its own default: Port 6969, Interval 1800, SocketTimeout 20,
    // ConnectionExpired 6000, MaxGive 600. The backup interval has two: a number below 1 becomes
    // 30, and text that is no number becomes 300.
    const Case cases[] = {
        {&TfrmOption::edPort, "abc", &QTracker::Port, 6969},                   // letters
        {&TfrmOption::edPort, " 7001 ", &QTracker::Port, 7001},                // trimmed
        {&TfrmOption::edPort, "0", &QTracker::Port, 0},                        // no range check
        {&TfrmOption::edInterval, "x", &QTracker::Interval, 1800},             // letters
        {&TfrmOption::edInterval, "-3", &QTracker::Interval, -3},              // stored as entered
        {&TfrmOption::edBackupInterval, "-5", &QTracker::SaveInterval, 30},    // below 1
        {&TfrmOption::edBackupInterval, "0", &QTracker::SaveInterval, 30},     // zero
        {&TfrmOption::edBackupInterval, "abc", &QTracker::SaveInterval, 300},  // no number
        {&TfrmOption::edBackupInterval, "45", &QTracker::SaveInterval, 45},    // kept
        {&TfrmOption::edSocket, "", &QTracker::SocketTimeout, 20},
        {&TfrmOption::edSocket, "7", &QTracker::SocketTimeout, 7},
        {&TfrmOption::edExpired, "soon", &QTracker::ConnectionExpired, 6000},
        {&TfrmOption::edExpired, "60", &QTracker::ConnectionExpired, 60},
        {&TfrmOption::edMaxGive, "1e3", &QTracker::MaxGive, 600},
        {&TfrmOption::edMaxGive, "50", &QTracker::MaxGive, 50},
    };
    for (const Case& c : cases) {
        // Reloading before each case resets every edit from the service, so only this case's edit
        // differs from what is stored.
        ASSERT_TRUE(form->LoadFromTracker());
        (form->*c.edit)->SetText(c.text);
        ASSERT_TRUE(form->SaveToTracker());
        EXPECT_EQ(service.*c.field, c.stored) << (form->*c.edit)->Name << " \"" << c.text << "\"";
    }
}

TEST_F(OptionTest, OkStoresTextsAndSwitchesAndWritesTrackerCfg) {
    service.ListenAddress = "127.0.0.1";
    // The port edit stays as loaded, so the file must carry the service's port, 6969 here.
    ASSERT_TRUE(form->LoadFromTracker());
    // Blanks around the address and the query path are trimmed on save.
    form->edAddress->SetText(" 10.1.2.3 ");
    form->edAnnounce->SetText("/ann");
    form->edQuery->SetText("/q ");
    form->edBackup->SetText(box.Path("st/"));
    form->cbAutoRun->SetChecked(true);
    form->cbAutoStart->SetChecked(false);
    ASSERT_TRUE(form->SaveToTracker());
    // A separate QTracker reading the file proves the values reached disk, not just the service in
    // memory.
    QTracker read;
    ASSERT_TRUE(read.LoadConfig(ConfigPath().c_str()));
    EXPECT_EQ(read.ListenAddress, "10.1.2.3");
    EXPECT_EQ(read.AnnouncePath, "/ann");
    EXPECT_EQ(read.QueryPath, "/q");
    EXPECT_EQ(read.SavePath, box.Path("st/"));
    // Checked boxes are stored as 1 and unchecked ones as 0.
    EXPECT_EQ(read.AutoRun, 1);
    EXPECT_EQ(read.AutoStart, 0);
    EXPECT_EQ(read.Port, 6969);
}

TEST_F(OptionTest, NoListenAddressShowsTheHostsAddressAndOkStoresIt) {
    // With no listen address the form shows the host's dotted address, and OK stores that shown
    // text.
    service.ListenAddress = QString();
    ASSERT_TRUE(form->LoadFromTracker());
    char dotted[16];
    std::string own = FormatDottedAddress(dotted, QSocket::LocalHostAddress());
    EXPECT_EQ(form->edAddress->Text(), own);
    ASSERT_TRUE(form->SaveToTracker());
    EXPECT_EQ(service.ListenAddress, own);
}

TEST_F(OptionTest, DisableBackupStoresZeroAndIsShownCheckedNextTime) {
    service.SaveInterval = 600;
    // The hook gets the shown form in place of a user and returns its modal result.
    TCustomForm::SetModalHook([](TCustomForm* f) {
        static_cast<TfrmOption*>(f)->cbDisableBackup->SetChecked(true);
        return mrOk;
    });
    FreeTrackerOptionDialog();
    // OK makes the call return true, and a checked Disable backup stores SaveInterval 0,
    // overriding the loaded 600.
    EXPECT_TRUE(ShowTrackerOptionDialog(service, ConfigPath()));
    EXPECT_EQ(service.SaveInterval, 0);
    bool shownChecked = false;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        shownChecked = static_cast<TfrmOption*>(f)->cbDisableBackup->Checked();
        return mrCancel;
    });
    // Cancel returns false. This opening loads SaveInterval 0, so the box must show checked.
    EXPECT_FALSE(ShowTrackerOptionDialog(service, ConfigPath()));
    EXPECT_TRUE(shownChecked);
}

TEST_F(OptionTest, CancelKeepsSettingsAndASecondOpeningIsRefused) {
    service.Port = 7100;
    bool second = true;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        static_cast<TfrmOption*>(f)->edPort->SetText("7200");
        // A second opening while the first is still modal must be refused with false.
        second = ShowTrackerOptionDialog(service, ConfigPath());  // while it is open
        return mrCancel;
    });
    EXPECT_FALSE(ShowTrackerOptionDialog(service, ConfigPath()));
    EXPECT_FALSE(second);
    EXPECT_EQ(service.Port, 7100);
    // Cancel stores nothing and writes no config file.
    EXPECT_FALSE(sys::PathExists(ConfigPath().c_str()));
    // The next opening fills from the live settings again.
    std::string shown;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        shown = static_cast<TfrmOption*>(f)->edPort->Text();
        return mrCancel;
    });
    // The 7200 typed into the cancelled dialog must not come back.
    ShowTrackerOptionDialog(service, ConfigPath());
    EXPECT_EQ(shown, "7100");
}

TEST_F(OptionTest, UrlLabelsFollowAddressPortAndPaths) {
    service.ListenAddress = "127.0.0.1";
    service.Port = 7000;
    ASSERT_TRUE(form->LoadFromTracker());
    EXPECT_EQ(form->lbAnnounce->Caption(), "[http://127.0.0.1:7000/announce]");
    EXPECT_EQ(form->lbQuery->Caption(), "[http://127.0.0.1:7000/query]");
    struct Step {
        TEdit* TfrmOption::*edit;
        const char* text;
        const char* announce;
        const char* query;
    };
    // Steps run in order and each keeps the earlier edits. The labels use the same trimming and
    // port default as OK, so "abc" in the port shows 6969.
    const Step steps[] = {
        {&TfrmOption::edAddress, " 10.0.0.1 ", "[http://10.0.0.1:7000/announce]",
         "[http://10.0.0.1:7000/query]"},
        {&TfrmOption::edPort, "abc", "[http://10.0.0.1:6969/announce]",
         "[http://10.0.0.1:6969/query]"},
        {&TfrmOption::edAnnounce, "/a", "[http://10.0.0.1:6969/a]", "[http://10.0.0.1:6969/query]"},
        {&TfrmOption::edQuery, "/s ", "[http://10.0.0.1:6969/a]", "[http://10.0.0.1:6969/s]"},
        // The interval is no part of the URLs: the labels do not move.
        {&TfrmOption::edInterval, "99", "[http://10.0.0.1:6969/a]", "[http://10.0.0.1:6969/s]"},
    };
    for (const Step& s : steps) {
        (form->*s.edit)->SetText(s.text);
        EXPECT_EQ(form->lbAnnounce->Caption(), s.announce) << s.text;
        EXPECT_EQ(form->lbQuery->Caption(), s.query) << s.text;
    }
}

TEST_F(OptionTest, BrowseButtonPutsTheChosenFolderWithOneSlash) {
    // The picker gets the edit's trimmed text as its starting folder, here one that exists.
    form->edBackup->SetText("  " + box.Dir() + " ");
    // Answers are given in turn, and nullopt acts as a cancel. "/srv/data" gets a slash appended,
    // while "/srv/other/" keeps its single one.
    picker.Answers = {std::string("/srv/data"), std::string("/srv/other/"), std::nullopt};
    form->Button1->Click();
    EXPECT_EQ(form->edBackup->Text(), "/srv/data/");
    ASSERT_EQ(picker.Requests.size(), 1u);
    EXPECT_EQ(picker.Requests[0].Initial, box.Dir());  // trimmed, and it exists
    EXPECT_EQ(picker.Requests[0].Owner, form);
    form->Button1->Click();
    EXPECT_EQ(form->edBackup->Text(), "/srv/other/");
    // A cancelled pick leaves the edit unchanged.
    form->Button1->Click();  // cancelled
    EXPECT_EQ(form->edBackup->Text(), "/srv/other/");
}

}  // namespace
