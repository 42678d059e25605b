// The preferences dialog on its models, without a display: what it opens on, what OK stores,
// what Cancel leaves, the proxy boxes, the colour panels, the folder buttons and the menu's road.
#include "client/ui/soption.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "client/core/msgtable.h"
#include "client/core/quserini.h"
#include "engine/qengineoptions.h"
#include "platform/sys/syssocket.h"
#include "platform/ui/uishell.h"
#include "tests/client_ui/clientuitest.h"
#include "toolkit/qproxy.h"
#include "toolkit/qsocket.h"

namespace cltui {
namespace {

// Name lookups answered from memory: every name is unknown, and no query leaves the machine.
class NoNames : public sys::NetBackend {
  public:
    // Every name looked up, in order; the proxy test expects it to stay empty for a dotted address
    // and to hold exactly one trimmed name for a server name.
    std::vector<std::string> asked;
    uint32_t LookupIPv4(const char* name) override {
        asked.push_back(name);
        // Every lookup fails, so a server given by name ends up with no address.
        return sys::kNoAddress;
    }
};

// Fixture: `option` is the record handed to the dialog, and the program-wide values the dialog
// writes on OK are saved in SetUp and put back in TearDown, so one test's OK cannot change what
// the next test opens on.
struct OptionDialogTest : MainWindowTest {
    QAppOption option;
    // The program-wide records the dialog writes, put back after each test.
    QProxy savedProxy;
    QString savedPortMap;
    int32_t savedAutoPack = 0, savedInterval = 0, savedAdjust = 0;
    bool savedHibernate = false, savedPortMapEx = false, savedFastUpdate = false;

    void SetUp() override {
        MainWindowTest::SetUp();
        Make();
        savedProxy = QSocket::GetProxySettings();
        savedPortMap = PortMapAddress();
        savedAutoPack = AutoPack;
        savedHibernate = DenyHibernate;
        savedInterval = Engine().FastUpdateInterval;
        savedAdjust = Engine().AutoAdjust;
        savedPortMapEx = Engine().PortMapEx;
        savedFastUpdate = Engine().FastUpdate;
    }
    void TearDown() override {
        // The form outlives each Run, since the proxy status caption set in one opening is still
        // there in the next; it is freed here so the next test starts on a fresh form.
        FreeOptionForm();
        QSocket::SetProxySettings(savedProxy);
        SetPortMapAddress(savedPortMap);
        AutoPack = savedAutoPack;
        DenyHibernate = savedHibernate;
        Engine().FastUpdateInterval = savedInterval;
        Engine().AutoAdjust = savedAdjust;
        Engine().PortMapEx = savedPortMapEx;
        Engine().FastUpdate = savedFastUpdate;
        MainWindowTest::TearDown();
    }
    // Opens the dialog on `option`, lets `act` work on it, then presses OK or Cancel.
    bool Run(const std::function<void(TfrmOption*)>& act, bool ok = true) {
        // The modal show is answered by this lambda, which runs inside ShowOptionDialog while Run
        // is still on the stack, so its captures of `act` and `ok` are in use only during that
        // call.
        answer = [&](TCustomForm* f) {
            auto* d = static_cast<TfrmOption*>(f);
            act(d);
            (ok ? d->Button1 : d->Button2)->Click();
            // The modal result set by OK or Cancel is what ShowOptionDialog turns into its true or
            // false.
            return d->ModalResult();
        };
        return ShowOptionDialog(&option);
    }
};

// The names of the checked radio buttons of the dialog, in page order.
std::string CheckedRadios(TfrmOption* d) {
    // Names are joined with single spaces, and each of the three radio groups should have one
    // checked button, so a correct opening gives exactly three names.
    std::string s;
    for (TRadioButton* r :
         {d->rbStartStop, d->rbEditJob, d->rbLaunch, d->rbExplorer, d->rbDetailed, d->rbTypical,
          d->rbMinimun, d->rbNone, d->rbManual, d->rbImmediatelly, d->rbScheduled})
        if (r->Checked()) s += (s.empty() ? "" : " ") + r->Name;
    return s;
}

TEST_F(OptionDialogTest, OpensOnTheRadioButtonOfEachValueAndStoresItsValue) {
    struct Case {
        int32_t doubleClick, eventLog;
        QJobType type;
        const char* opened;
        int32_t storedDoubleClick, storedEventLog;
        QJobType storedType;
    };
    // Each row gives the values to open on, the radios expected to be checked, and what OK stores
    // back. For example, DoubleClick 0 opens rbExplorer and stores 4, EventLog 7 opens rbTypical
    // and stores 2, and type 5 opens rbImmediatelly and stores jtImmediately.
    const Case cases[] = {
        // unknown values: fallbacks
        {0, 0, QJobType(5), "rbExplorer rbNone rbImmediatelly", 4, 0, jtImmediately},
        {2, 7, jtManual, "rbEditJob rbTypical rbManual", 2, 2, jtManual},
        {1, 3, jtScheduled, "rbStartStop rbDetailed rbScheduled", 1, 3, jtScheduled},
        {3, 1, jtImmediately, "rbLaunch rbMinimun rbImmediatelly", 3, 1, jtImmediately},
    };
    for (const Case& c : cases) {
        option.DoubleClick = c.doubleClick;
        option.EventLog = c.eventLog;
        option.FOption.Type = c.type;
        std::string opened;
        EXPECT_TRUE(Run([&](TfrmOption* d) { opened = CheckedRadios(d); }));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(option.DoubleClick, c.storedDoubleClick) << c.opened;
        EXPECT_EQ(option.EventLog, c.storedEventLog) << c.opened;
        EXPECT_EQ(option.FOption.Type, c.storedType) << c.opened;
    }
}

// Cancel keeps the untouched Startup and TorrentPath edits out of the record. Opening still
// rewrites it: EverySave 0 becomes 1, Comment, Refer and Rename are emptied, and "/data/t" gains a
// trailing slash. The dialog opens on page 0, and a null record opens nothing.
TEST_F(OptionDialogTest, CancelDiscardsTheEditsButLeavesTheRecordNormalised) {
    option.EverySave = 0;
    option.Startup = false;
    option.FOption.Comment = "c";
    option.FOption.Refer = "r";
    option.FOption.Rename = "n";
    option.TorrentPath = "/data/t";
    int activePage = -1;
    EXPECT_FALSE(Run(
        [&](TfrmOption* d) {
            activePage = d->PageControl1->ActivePageIndex();
            d->cbStartup->SetChecked(true);
            d->edTorrentPath->SetText("/elsewhere");
        },
        false));
    EXPECT_EQ(activePage, 0);
    EXPECT_EQ(option.EverySave, 1);
    EXPECT_FALSE(option.Startup);
    EXPECT_TRUE(option.FOption.Comment.IsEmpty());
    EXPECT_TRUE(option.FOption.Refer.IsEmpty());
    EXPECT_TRUE(option.FOption.Rename.IsEmpty());
    EXPECT_EQ(option.TorrentPath, "/data/t/");
    EXPECT_FALSE(ShowOptionDialog(nullptr));
}

TEST_F(OptionDialogTest, BoxesAtTheEdgesOfTheirRangesAreStoredAsTheRulesSay) {
    struct Case {
        const char* name;
        std::function<void(TfrmOption*)> set;
        std::function<int32_t()> stored;
        int32_t expected;
    };
    // Each case sets one box to an edge value, presses OK and reads what was stored. An
    // out-of-range box stores a fixed value, not the one typed: 100 in udEverySave stores 1, 0 or
    // 1024 in udErrorRetry stores 900. udReseedTime 1024 and udFastInterval 3600 are kept as they
    // are. An unticked cbAutoPack stores 0 whatever its count, and the port box falls back to 6881
    // for text, 0 or 65535 but takes " 7000" trimmed.
    const Case cases[] = {
        {"udEverySave 100", [](TfrmOption* d) { d->udEverySave->SetPosition(100); },
         [&] { return option.EverySave; }, 1},
        {"udMaxRunning 100", [](TfrmOption* d) { d->udMaxRunning->SetPosition(100); },
         [&] { return option.MaxRunning; }, 3},
        {"udErrorDelay 128", [](TfrmOption* d) { d->udErrorDelay->SetPosition(128); },
         [&] { return option.ErrorDelay; }, 10},
        {"udErrorRetry 0", [](TfrmOption* d) { d->udErrorRetry->SetPosition(0); },
         [&] { return option.ErrorRetry; }, 900},
        {"udErrorRetry 1024", [](TfrmOption* d) { d->udErrorRetry->SetPosition(1024); },
         [&] { return option.ErrorRetry; }, 900},
        {"udScale 1024", [](TfrmOption* d) { d->udScale->SetPosition(1024); },
         [&] { return option.Scale; }, 10},
        {"udDownloadSpeed 0", [](TfrmOption* d) { d->udDownloadSpeed->SetPosition(0); },
         [&] { return option.DownloadSpeed; }, 300},
        {"udUploadSpeed 0", [](TfrmOption* d) { d->udUploadSpeed->SetPosition(0); },
         [&] { return option.UploadSpeed; }, 100},
        {"udReseedTime 1024 kept", [](TfrmOption* d) { d->udReseedTime->SetPosition(1024); },
         [&] { return option.FOption.Control.ReseedTime; }, 1024},
        {"udAutoPack 100",
         [](TfrmOption* d) {
             d->cbAutoPack->SetChecked(true);
             d->udAutoPack->SetPosition(100);
         },
         [] { return AutoPack; }, 70},
        {"udAutoPack unticked",
         [](TfrmOption* d) {
             d->cbAutoPack->SetChecked(false);
             d->udAutoPack->SetPosition(50);
         },
         [] { return AutoPack; }, 0},
        {"cbAutoAdjust ticked", [](TfrmOption* d) { d->cbAutoAdjust->SetChecked(true); },
         [] { return int32_t(Engine().AutoAdjust); }, 4},
        {"udFastInterval 3600", [](TfrmOption* d) { d->udFastInterval->SetPosition(3600); },
         [] { return int32_t(Engine().FastUpdateInterval); }, 3600},
        {"edDefaultPort abc", [](TfrmOption* d) { d->edDefaultPort->SetText("abc"); },
         [&] { return option.DefaultPort; }, 6881},
        {"edDefaultPort 0", [](TfrmOption* d) { d->edDefaultPort->SetText("0"); },
         [&] { return option.DefaultPort; }, 6881},
        {"edDefaultPort 65535", [](TfrmOption* d) { d->edDefaultPort->SetText("65535"); },
         [&] { return option.DefaultPort; }, 6881},
        {"edDefaultPort 7000", [](TfrmOption* d) { d->edDefaultPort->SetText(" 7000"); },
         [&] { return option.DefaultPort; }, 7000},
    };
    for (const Case& c : cases) {
        // The record is reset for each case, so a value stored by one case is not what the next
        // one opens on.
        option = QAppOption();
        EXPECT_TRUE(Run(c.set)) << c.name;
        EXPECT_EQ(c.stored(), c.expected) << c.name;
    }
    // The interval shows with digit grouping.
    std::string shown;
    // The interval box shows with a thousands separator: 1800 appears as "1,800".
    Engine().FastUpdateInterval = 1800;
    Run([&](TfrmOption* d) { shown = d->Edit12->Text(); });
    EXPECT_EQ(shown, "1,800");
}

// With GetAddress set, cbAddress opens disabled, and unticking cbGetAddress enables it. OK stores
// texts trimmed of spaces and tabs, and adds a trailing slash to the save folder.
TEST_F(OptionDialogTest, TextsAreStoredTrimmedAndTheAddressBoxFollowsItsTick) {
    option.GetAddress = true;
    bool enabledAtOpening = true, enabledAfterUntick = false;
    EXPECT_TRUE(Run([&](TfrmOption* d) {
        enabledAtOpening = d->cbAddress->Enabled();
        d->cbGetAddress->SetChecked(false);
        enabledAfterUntick = d->cbAddress->Enabled();
        d->cbAddress->SetText("  10.0.0.7 ");
        d->edSaveTo->SetText(" /data/in ");
        d->edMonitorExt->SetText(" .torrent;.tor\t");
    }));
    EXPECT_FALSE(enabledAtOpening);
    EXPECT_TRUE(enabledAfterUntick);
    EXPECT_FALSE(option.GetAddress);
    EXPECT_EQ(option.Address, "10.0.0.7");
    EXPECT_EQ(option.FOption.SaveTo, "/data/in/");
    EXPECT_EQ(option.MonitorExt, ".torrent;.tor");
}

TEST_F(OptionDialogTest, ProxyBoxesGiveTheProgramsRecordOnOk) {
    NoNames names;
    // The test's resolver replaces the program's for this test; the previous one is returned here
    // and put back at the end.
    sys::NetBackend* previous = sys::SetNetBackend(&names);
    struct Case {
        const char* port;
        uint16_t stored;
    };
    // Port text goes through the 16-bit record: "abc" gives 8080, "70000" wraps to 70000 − 65536 =
    // 4464, and " 3128 " is trimmed to 3128.
    for (const Case& c : {Case{"abc", 8080}, Case{"70000", 4464}, Case{" 3128 ", 3128}}) {
        EXPECT_TRUE(Run([&](TfrmOption* d) {
            d->edProxyServer->SetText("127.0.0.9");
            d->edProxyPort->SetText(c.port);
        }));
        EXPECT_EQ(QSocket::GetProxySettings().port, c.stored) << c.port;
    }
    // The password keeps its blanks, the user name loses them; a forced IP keeps 120 characters.
    EXPECT_TRUE(Run([&](TfrmOption* d) {
        d->cbProxy->SetChecked(true);
        d->edProxyUser->SetText("  ann  ");
        d->edProxyPass->SetText(" se cret  ");
        // The port-map address is cut to its first 120 characters: 130 sevens are stored as 120.
        d->edPortMapAddress->SetText(std::string(130, '7'));
    }));
    QProxy record = QSocket::GetProxySettings();
    EXPECT_EQ(record.user, "ann");
    EXPECT_EQ(record.password, " se cret  ");
    EXPECT_TRUE(record.InUse());
    EXPECT_EQ(PortMapAddress().Str(), std::string(120, '7'));
    EXPECT_TRUE(names.asked.empty()) << "a dotted address needs no lookup";

    // A server name that does not resolve leaves the address "none": the next opening shows it
    // dotted, unticked, whatever the box said.
    EXPECT_TRUE(Run([&](TfrmOption* d) {
        d->cbProxy->SetChecked(true);
        d->edProxyServer->SetText(" proxy.example ");
    }));
    EXPECT_EQ(names.asked, std::vector<std::string>{"proxy.example"});
    std::string server;
    bool ticked = true;
    // Cancel is used here only to read the boxes as they open, without storing anything.
    EXPECT_FALSE(Run(
        [&](TfrmOption* d) {
            server = d->edProxyServer->Text();
            ticked = d->cbProxy->Checked();
        },
        false));
    EXPECT_EQ(server, "255.255.255.255");
    EXPECT_FALSE(ticked);
    sys::SetNetBackend(previous);
}

TEST_F(OptionDialogTest, ColourPanelsShowTheOptionsAndTakeTheChosenColour) {
    option.DownloadColor = 0x99FFFF;
    option.UploadColor = 0xFFFF99;
    // Scripted colour-dialog answers are used in click order: the colour for the upload panel,
    // then a cancel for the download panel.
    dialogs.Colors = {RGB(0x10, 0x20, 0x30), std::nullopt};
    TColor shown = -1, afterChoice = -1, afterCancel = -1;
    EXPECT_TRUE(Run([&](TfrmOption* d) {
        shown = d->pnDownloadColor->Color();
        d->pnUploadColor->Click();
        afterChoice = d->pnUploadColor->Color();
        d->pnDownloadColor->Click();  // the colour dialog cancelled: the panel keeps its colour
        afterCancel = d->pnDownloadColor->Color();
    }));
    // 0x99FFFF shows as red FF, green FF, blue 99, and RGB(0x10, 0x20, 0x30) is stored as
    // 0x302010, so the record keeps red in its low byte.
    EXPECT_EQ(GetRValue(shown), 0xFF);
    EXPECT_EQ(GetGValue(shown), 0xFF);
    EXPECT_EQ(GetBValue(shown), 0x99);
    EXPECT_EQ(afterChoice, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(afterCancel, shown);
    EXPECT_EQ(option.DownloadColor, 0x99FFFF);
    EXPECT_EQ(option.UploadColor, 0x302010);
    // Both scripted answers were used, so each panel click opened the colour dialog exactly once.
    EXPECT_TRUE(dialogs.Colors.empty());
}

TEST_F(OptionDialogTest, FolderButtonsOpenThePickerAtTheBoxAndFillIt) {
    TScriptedFolderPicker picker;
    // Answers are used in click order: Button3 (save folder) gets a folder, Button4 (torrent
    // folder) gets a cancel.
    picker.Answers = {std::string("/data/chosen"), std::nullopt};
    SetFolderPicker(&picker);
    mkdir(box.Path("old").c_str(), 0755);
    mkdir(box.Path("t").c_str(), 0755);
    option.FOption.SaveTo = QString(std::string_view(box.Path("old")));
    std::string torrentPathAfterCancel;
    EXPECT_TRUE(Run([&](TfrmOption* d) {
        d->Button3->Click();
        d->edTorrentPath->SetText(" " + box.Path("t") + " ");
        d->Button4->Click();  // cancelled: the box keeps its text
        torrentPathAfterCancel = d->edTorrentPath->Text();
    }));
    // The picker is a local, so it is cleared before it goes out of scope.
    SetFolderPicker(nullptr);
    ASSERT_EQ(picker.Requests.size(), 2u);
    // The picker opens at the box's text, here with the save folder's trailing slash, and is owned
    // by the option form with the folder-selection title.
    EXPECT_EQ(picker.Requests[0].Initial, box.Path("old") + "/");
    EXPECT_EQ(picker.Requests[0].Title, MessageText(miSELECTFOLDER));
    EXPECT_EQ(picker.Requests[0].Owner, frmOption);
    // A box padded with spaces is trimmed before it is passed as the picker's starting folder, and
    // is trimmed and slashed again when OK stores it.
    EXPECT_EQ(picker.Requests[1].Initial, box.Path("t"));  // trimmed
    EXPECT_EQ(torrentPathAfterCancel, " " + box.Path("t") + " ");
    EXPECT_EQ(option.FOption.SaveTo, "/data/chosen/");
    EXPECT_EQ(option.TorrentPath.Str(), box.Path("t") + "/");
}

TEST_F(OptionDialogTest, ASecondCallWhileOpenOpensNothingAndTheProxyStatusStays) {
    bool second = true;
    EXPECT_TRUE(Run([&](TfrmOption* d) {
        // A second call while the dialog is up returns false and shows nothing, so `shown` holds
        // one entry.
        second = ShowOptionDialog(&option);
        d->edProxyStatus->SetCaption("The proxy works fine.");
    }));
    EXPECT_FALSE(second);
    EXPECT_EQ(shown.size(), 1u);
    std::string status;
    // The status caption set during the first opening is still there in the next one.
    Run([&](TfrmOption* d) { status = d->edProxyStatus->Caption(); });
    EXPECT_EQ(status, "The proxy works fine.");
}

// Both menu routes open the dialog. Cancel writes no config.torrent. OK applies the options, so
// tbShutdown is pressed down, writes config.torrent and user.ini, and leaves the running count at
// 2.
TEST_F(OptionDialogTest, MenuOkAppliesAndSavesWithEveryJobRunningAndCancelDoesNothing) {
    TfrmMain* f = form.get();
    f->Core.RunningCount = 2;
    answer = [](TCustomForm* d) {
        static_cast<TfrmOption*>(d)->Button2->Click();
        return d->ModalResult();
    };
    f->Preferrence1->Click();
    EXPECT_EQ(access(box.Path("config.torrent").c_str(), F_OK), -1) << "Cancel saved";
    answer = [](TCustomForm* d) {
        auto* o = static_cast<TfrmOption*>(d);
        o->cbShutdown->SetChecked(true);
        o->Button1->Click();
        return d->ModalResult();
    };
    f->tbOption->Click();
    EXPECT_EQ(shown, (std::vector<std::string>{"TfrmOption", "TfrmOption"}));
    EXPECT_TRUE(f->Core.AppOption.Shutdown);
    EXPECT_TRUE(f->tbShutdown->Down()) << "the options were not applied";
    EXPECT_EQ(access(box.Path("config.torrent").c_str(), F_OK), 0);
    EXPECT_EQ(access(box.Path("user.ini").c_str(), F_OK), 0);
    EXPECT_EQ(f->Core.RunningCount, 2);
}

}  // namespace
}  // namespace cltui
