// The main window without a display: its components under the names and classes the language
// files key on, the view switches of config.torrent, the row operations of its list views and
// the receiving side of a second start's hand-over.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "client/core/qconfigfile.h"
#include "client/ui/mainentry.h"
#include "client/ui/smulti.h"
#include "platform/sys/sysfile.h"
#include "platform/ui/uishell.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

TEST_F(MainWindowTest, EveryNamedComponentHasItsClass) {
    struct Case {
        const char* name;
        const char* cls;
    };
    const Case cases[] = {
        {"MainMenu1", "TMainMenu"},
        {"ToolBar1", "TToolBar"},
        {"tbAdd", "TToolButton"},
        {"tbShutdown", "TToolButton"},
        {"ToolButton15", "TToolButton"},
        {"wbMainBar", "QWaveBar"},
        {"tcLeft", "QTabControl"},
        {"nbLeft", "TNotebook"},
        {"tvFolder", "TTreeView"},
        {"lvFavour", "TListView"},
        {"lvJobList", "TListView"},
        {"tcTorrent", "QTabControl"},
        {"nbTorrent", "TNotebook"},
        {"lvTorrent", "TListView"},
        {"pbLog", "TPaintBox"},
        {"sbLog", "TScrollBar"},
        {"ToolBar3", "TToolBar"},
        {"pnGood", "TPanel"},
        {"cbSelectedPeer", "TCheckBox"},
        {"lvPeers", "TListView"},
        {"Splitter3", "TSplitter"},
        {"pbPeer", "TPaintBox"},
        {"sbPeer", "TScrollBar"},
        {"ToolBar4", "TToolBar"},
        {"lvFiles", "TListView"},
        {"lvLog", "TListView"},
        {"StatusBar1", "TStatusBar"},
        {"pmOperation", "TPopupMenu"},
        {"pmTray", "TPopupMenu"},
        {"pmLogger", "TPopupMenu"},
        {"stTrayIcon", "QTrayIcon"},
        {"tUpdate", "TTimer"},
        {"oDialog", "TOpenDialog"},
        {"sJobList", "TSaveDialog"},
        {"ilFolder", "TImageList"},
        {"ilGlyph", "TImageList"},
        {"ilPieces", "TImageList"},
        {"mLanguage", "QLanguage"},
        {"N50K1", "TMenuItem"},
        {"N10ks1", "TMenuItem"},
        {"Unlimited1", "TMenuItem"},
        {"StatusBar2", "TMenuItem"},
        {"ToolBar2", "TMenuItem"},
        {"ExitBitTorrent1", "TMenuItem"},
        {"OpenHideQuorlavin1", "TMenuItem"},
        {"CopyLocalTorrent1", "TMenuItem"},
        {"DetailedLog1", "TMenuItem"},
        {"EditTorrent2", "TMenuItem"},
    };
    TfrmMain* f = Make();
    EXPECT_STREQ(f->ClassName(), "TfrmMain");
    for (const Case& c : cases) {
        TComponent* found = f->FindComponent(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_STREQ(found->ClassName(), c.cls) << c.name;
    }
    // The image lists at the sizes their users draw them.
    EXPECT_EQ(f->ilFolder->Count(), 26);
    EXPECT_EQ(f->ilGlyph->Count(), 43);
    EXPECT_EQ(f->ilPieces->Count(), 4);
    EXPECT_EQ(f->ilPieces->Image(0)->Width(), 10);
    EXPECT_EQ(f->ilPieces->Image(0)->Height(), 11);
    EXPECT_EQ(f->tUpdate->Interval(), 1050);
    EXPECT_FALSE(f->tUpdate->Enabled());
}

TEST_F(MainWindowTest, FirstStartShowsBarsAndTheDefaultCategories) {
    TfrmMain* f = Make();
    EXPECT_TRUE(f->StatusBar1->Visible());
    EXPECT_TRUE(f->StatusBar2->Checked());
    EXPECT_TRUE(f->ToolBar1->Visible());
    EXPECT_EQ(f->Core.AppOption.DefaultPort, 16881);
    EXPECT_EQ(f->Core.AppOption.FOption.SaveTo, f->Core.DefaultFolder);
    // The frame around the default categories.
    ASSERT_EQ(f->tvFolder->Items.Count(), 11);
    EXPECT_EQ(f->tvFolder->Items[0]->Text(), "Quorlavin");
    EXPECT_EQ(f->tvFolder->Items[1]->Text(), "Downloads");
    EXPECT_EQ(f->tvFolder->Items[2]->Text(), "Downloaded");
    EXPECT_EQ(f->tvFolder->Items[10]->Text(), "TrashBox");
    // The "Downloads" node is selected at start-up.
    EXPECT_EQ(f->tvFolder->Selected(), f->tvFolder->Items[1]);
}

TEST_F(MainWindowTest, StoredViewSwitchesHideTheirBars) {
    {
        QClientCore stored;
        stored.InitFolders(QString(std::string_view(box.Dir())));
        stored.ViewStatusBar = false;
        stored.ViewToolBar = false;
        ASSERT_TRUE(SaveConfigFile(stored, nullptr));
    }
    TfrmMain* f = Make();
    EXPECT_FALSE(f->StatusBar1->Visible());
    EXPECT_FALSE(f->StatusBar2->Checked());
    EXPECT_FALSE(f->ToolBar1->Visible());
    EXPECT_FALSE(f->ToolBar2->Checked());
    // The menu switch brings the bar back and remembers it.
    f->StatusBar2Click(f->StatusBar2);
    EXPECT_TRUE(f->StatusBar1->Visible());
    EXPECT_TRUE(f->Core.ViewStatusBar);
}

TEST_F(MainWindowTest, ListRowsAreReusedAndTrimmed) {
    TListView* v = Make()->lvTorrent;
    for (int i = 0; i < 3; ++i) GetListRow(v, i)->SetCaption("r" + std::to_string(i));
    // An index past the end appends one row, not row 10.
    TListItem* fourth = GetListRow(v, 10);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->Index(), 3);
    EXPECT_EQ(fourth->SubItems().Count(), int(v->Columns.size()) - 1);
    EXPECT_EQ(GetListRow(v, 1)->Caption(), "r1");
    EXPECT_EQ(GetListRow(v, -1), nullptr);
    EXPECT_EQ(GetListRow(nullptr, 0), nullptr);
    TrimListViewRows(v, 2);
    EXPECT_EQ(v->Items.Count(), 2);
    TrimListViewRows(v, 0);
    EXPECT_EQ(v->Items.Count(), 0);
    TrimListViewRows(nullptr, 0);
}

TEST_F(MainWindowTest, RowsAlternateWhiteAndLavender) {
    TListView* v = Make()->lvJobList;
    for (int i = 0; i < 3; ++i) GetListRow(v, i);
    const TColor expected[] = {0xFFFFFF, 0xFDE6E6, 0xFFFFFF};
    for (int i = 0; i < 3; ++i) {
        TColor bg = clNone, text = clNone;
        v->CustomDrawRow(i, bg, text);
        EXPECT_EQ(bg, expected[i]) << i;
    }
}

TEST_F(MainWindowTest, StretchColumnTakesTheRestOfTheWidth) {
    TfrmMain* f = Make();
    TListView* v = f->lvTorrent;  // Tag 1: "Information"
    v->SetWidth(600);
    f->lvJobListResize(v);
    EXPECT_EQ(v->Columns[1].Width, 600 - 200 - 30);
    // Columns that already fill the view keep the stretch column's width.
    v->SetWidth(200);
    f->lvJobListResize(v);
    EXPECT_EQ(v->Columns[1].Width, 370);
}

// A job entry as the job dialog leaves an accepted one.
QItemTagEx* AcceptedEntry(const std::string& source) {
    auto* e = new QItemTagEx();
    e->Torrent = QString(std::string_view(source));
    e->LocalTorrent = QString(std::string_view(source));
    e->Option.SaveTo = QString("/tmp/out/");
    e->Option.Type = jtManual;  // added, not started
    e->ExRecommend = QString("name");
    return e;
}

// A new job's row comes at once where the view shows every job (the root) or every job not yet
// done ("Downloads"); under another node it waits for the next refill.
TEST_F(MainWindowTest, AddedJobGetsARowAtOnceUnderTheRootAndDownloads) {
    TfrmMain* f = Make();
    const int nodes = f->tvFolder->Items.Count();
    ASSERT_GE(nodes, 4);
    struct Case {
        const char* node;
        int index;
        bool rowAtOnce;
    };
    const Case cases[] = {
        {"Downloads", 1, true},
        {"the root", 0, true},
        {"a category", 2, false},
        {"the trash", nodes - 1, false},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        f->tvFolder->SetSelected(f->tvFolder->Items[c.index]);
        const int rows = f->lvJobList->Items.Count();
        ASSERT_TRUE(f->Core.AddTorrentFile(AcceptedEntry("/t/" + std::to_string(added++))));
        QItemTagEx* entry = f->Core.JobAt(f->Core.JobList.count - 1);
        ASSERT_EQ(f->lvJobList->Items.Count(), rows + (c.rowAtOnce ? 1 : 0));
        if (c.rowAtOnce) {
            EXPECT_EQ(f->lvJobList->Items[rows]->Data, entry);
            EXPECT_EQ(f->lvJobList->Items[rows]->SubItems().Strings(0), "name");
        }
    }
    f->tvFolder->SetSelected(f->tvFolder->Items[0]);
    EXPECT_EQ(f->lvJobList->Items.Count(), added);
    // A source already in the list, in other letter case, is refused with the table's text.
    QItemTagEx* again = AcceptedEntry("/T/0");
    EXPECT_FALSE(f->Core.AddTorrentFile(again));
    delete again;
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Job already exist!");
    EXPECT_EQ(f->Core.JobList.count, added);
}

// ---- the first instance's command line ----

TEST_F(MainWindowTest, CommandLineOffersItsSourcesInOrderAndStopsAtAnEmptyOne) {
    box.WriteFile("file.torrent", "d4:infodee");
    box.WriteFile("file2.torrent", "d4:infodee");
    std::vector<std::string> offered;
    answer = [&](TCustomForm* f) {
        if (auto* job = dynamic_cast<TfrmJob*>(f)) offered.push_back(job->edTorrent->Text());
        return int(mrCancel);
    };
    Make();
    EXPECT_FALSE(StartupComplete);
    ASSERT_TRUE(ProcessCommandLine(
        {"-x", box.Path("file.torrent"), "/nonexistent", "", box.Path("file2.torrent")}));
    // "-x" is a source that names nothing in the start's folder: offered as typed, for the job
    // dialog to refuse by that name.
    EXPECT_EQ(offered, (std::vector<std::string>{"-x", box.Path("file.torrent")}));
    EXPECT_TRUE(StartupComplete);
    EXPECT_TRUE(form->Visible());
}

TEST_F(MainWindowTest, StartSwitchInAnyCaseStartsHidden) {
    for (const char* sw : {"/start", "/START"}) {
        Make();
        ASSERT_TRUE(ProcessCommandLine({sw}));
        EXPECT_FALSE(form->Visible()) << sw;
        EXPECT_TRUE(shown.empty()) << sw;
    }
    form.reset();
    EXPECT_FALSE(ProcessCommandLine({}));  // no main window
}

// ---- the hand-over's receiving side ----

struct HandOverTest : MainWindowTest {
    // A record as OnCopyData gets it; `bytes` are the whole data, cbData its size.
    intptr_t CopyData(intptr_t wparam, uintptr_t count, const std::string& bytes) {
        COPYDATASTRUCT data{count, uint32_t(bytes.size()), bytes.data()};
        return form->Perform(WM_COPYDATA, wparam, reinterpret_cast<intptr_t>(&data));
    }
    static std::string Packed(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\r\n";
        return std::string(s.c_str(), s.size() + 1);
    }
    // The sources of the job dialogs shown, with their comment and referrer.
    std::vector<std::string> jobDialogs;
    void SetUp() override {
        MainWindowTest::SetUp();
        answer = [this](TCustomForm* f) {
            // The add-several dialog takes every row it offers.
            if (auto* several = dynamic_cast<TfrmAddMulti*>(f)) {
                several->Button3->Click();
                several->Button1->Click();
                return several->ModalResult();
            }
            auto* job = dynamic_cast<TfrmJob*>(f);
            if (job)
                jobDialogs.push_back(job->mmComment->Lines.Text() + "|" + job->edRefer->Text() +
                                     "|" + job->edTorrent->Text());
            return int(mrCancel);
        };
        Make();
    }
};

TEST_F(HandOverTest, ThreeLinesOpenOneJobDialog) {
    EXPECT_EQ(CopyData(0, 1, Packed({"note", "http://r.example/", "/tmp/a.torrent"})), 1);
    // Nothing is shown inside the hand-over: the dialog waits for the posted call.
    EXPECT_TRUE(jobDialogs.empty());
    EXPECT_EQ(form->PostedMessageCount(), 1);
    form->DeliverPostedMessages();
    ASSERT_EQ(jobDialogs.size(), 1u);
    EXPECT_EQ(jobDialogs[0], "note\n|http://r.example/|/tmp/a.torrent");
    EXPECT_EQ(HandOverLines().Count(), 0);
}

TEST_F(HandOverTest, TwoRecordsBeforeThePostedCallMakeOneAddSeveral) {
    CopyData(0, 1, Packed({"", "", "/tmp/a.torrent"}));
    CopyData(0, 1, Packed({"", "", "/tmp/b.torrent"}));
    EXPECT_EQ(HandOverLines().Count(), 6);
    form->DeliverPostedMessages();
    // The six lines go to the add-several road as two rows, and the second call finds none.
    ASSERT_EQ(jobDialogs.size(), 2u);
    EXPECT_EQ(jobDialogs[0], "||/tmp/a.torrent");
    EXPECT_EQ(jobDialogs[1], "||/tmp/b.torrent");
    EXPECT_EQ(HandOverLines().Count(), 0);
}

TEST_F(HandOverTest, RecordsThatAddNothing) {
    struct Case {
        const char* what;
        intptr_t wparam;
        uintptr_t count;
        std::string bytes;
        int lines;  // left in HandOverLines before the posted call
    };
    const Case cases[] = {
        {"one line", 0, 1, Packed({"/tmp/a.torrent"}), 1},
        {"two lines", 0, 1, Packed({"", "/tmp/a.torrent"}), 2},
        {"wParam not 0", 1, 1, Packed({"", "", "/tmp/a.torrent"}), 0},
        {"count 0", 0, 0, Packed({"", "", "/tmp/a.torrent"}), 0},
        {"no data", 0, 1, std::string(), 0},
    };
    for (const Case& c : cases) {
        HandOverLines().Clear();
        CopyData(c.wparam, c.count, c.bytes);
        EXPECT_EQ(HandOverLines().Count(), c.lines) << c.what;
        form->DeliverPostedMessages();
        EXPECT_TRUE(jobDialogs.empty()) << c.what;
    }
}

TEST_F(HandOverTest, RecordIsReadWithinItsLength) {
    // cbData ends inside the third line and the bytes carry no zero: nothing past it is read.
    std::string bytes = "c\r\nr\r\n/tmp/a.torrentXYZ";
    COPYDATASTRUCT data{1, uint32_t(bytes.size() - 3), bytes.data()};
    form->Perform(WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
    form->DeliverPostedMessages();
    ASSERT_EQ(jobDialogs.size(), 1u);
    EXPECT_EQ(jobDialogs[0], "c\n|r|/tmp/a.torrent");
}

TEST_F(HandOverTest, ForeignPostedCallLeavesTheLines) {
    CopyData(0, 1, Packed({"", "", "/tmp/a.torrent"}));
    struct Case {
        intptr_t wparam, lparam;
    };
    const intptr_t h = form->Handle();
    for (const Case& c : {Case{h + 1, h + 1}, Case{h, 0}, Case{0, h}}) {
        form->Perform(WM_ADDSOURCES, c.wparam, c.lparam);
        EXPECT_EQ(HandOverLines().Count(), 3);
    }
    EXPECT_TRUE(jobDialogs.empty());
    form->Perform(WM_ADDSOURCES, h, h);
    EXPECT_EQ(jobDialogs.size(), 1u);
}

TEST_F(MainWindowTest, LaunchAndExplorerOpenThroughTheLauncher) {
    TfrmMain* f = Make();
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    ASSERT_EQ(::mkdir(box.Path("dl").c_str(), 0755), 0);
    box.WriteFile("dl/a.iso", "x");
    auto* job = new QItemTagEx;
    job->Option.SaveTo = QString(box.Path("dl/").c_str());
    job->ExRecommend = QString("a.iso");
    f->Core.JobList.Add(job);
    TListItem* row = f->lvJobList->Items.Add();
    row->Data = job;

    std::filesystem::create_directories(f->Core.DefaultFolder.Str());
    f->Explorer2->Click();  // no job selected: the category's folder
    f->Launch2->Click();    // no job selected: nothing
    row->SetSelected(true);
    f->tbRun->Click();
    f->tbViewFolder->Click();
    job->ExRecommend = QString("..");  // an unsafe name opens nothing of the job's
    f->Launch2->Click();
    SetLauncher(previous);
    EXPECT_EQ(rec.Targets, (std::vector<std::string>{f->Core.DefaultFolder.Str(),
                                                     box.Path("dl/a.iso"), box.Path("dl/")}));
}

}  // namespace
}  // namespace cltui
