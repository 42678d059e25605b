// The clipboard monitor over a recording clipboard watch, without a display.
#include "client/core/quserini.h"
#include "tests/client_ui/clientuitest.h"

namespace {

using cltui::MainWindowTest;

struct ClipboardMonitorTest : MainWindowTest {
    TClipboardWatchRecorder watch;
    // The sources of the job dialogs shown; each is cancelled.
    std::vector<std::string> offered;
    void SetUp() override {
        MainWindowTest::SetUp();
        SetClipboardWatch(&watch);
        answer = [this](TCustomForm* f) {
            if (auto* job = dynamic_cast<TfrmJob*>(f)) offered.push_back(job->edTorrent->Text());
            return int(mrCancel);
        };
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetClipboardWatch(nullptr);
        NoClipboard = false;
    }
    // A copy of `text` as the desktop tells of it.
    void Copy(const std::string& text) {
        clipboard.Content = text;
        watch.Change();
    }
};

TEST_F(ClipboardMonitorTest, ACopiedTorrentNotYetAJobOpensTheJobDialog) {
    TfrmMain* f = Make();
    EXPECT_EQ(watch.Calls, (std::vector<std::string>{"start"}));
    Copy("/t/early.torrent");  // start-up not complete: not offered
    EXPECT_TRUE(offered.empty());
    StartupComplete = true;

    Copy("/t/x.torrent");
    Copy("/t/x.torrent");                         // cancelled before: offered again
    Copy("http://127.0.0.1/x.torrent?x=1");       // not a monitored extension
    Copy(std::string(1020, 'a') + "/x.torrent");  // read as its first 1023 characters
    EXPECT_EQ(offered, (std::vector<std::string>{"/t/x.torrent", "/t/x.torrent"}));

    // Once it is a job, the same path in other letter case adds nothing.
    auto* entry = new QItemTagEx();
    entry->Torrent = QString("/t/x.torrent");
    entry->LocalTorrent = QString("/t/x.torrent");
    entry->Option.SaveTo = QString("/tmp/out/");
    ASSERT_TRUE(f->Core.AddTorrentFile(entry));
    Copy("/T/X.torrent");
    EXPECT_EQ(offered.size(), 2u);

    // "Monitor Clipboard" silences the monitor but keeps the watch.
    f->MonitorClipboard1->Click();
    EXPECT_FALSE(f->Core.AppOption.Monitor);
    Copy("/t/y.torrent");
    EXPECT_EQ(offered.size(), 2u);
    f->MonitorClipboard1->Click();
    EXPECT_TRUE(f->Core.AppOption.Monitor);
    Copy("/t/y.torrent");
    EXPECT_EQ(offered.back(), "/t/y.torrent");
    EXPECT_EQ(watch.Calls, (std::vector<std::string>{"start"}));

    // The roads that stop the jobs leave the watch; the preferences' save keeps it.
    f->SaveFiles(false, true);
    EXPECT_TRUE(watch.Watching());
    f->SaveFiles(false, false);
    EXPECT_FALSE(watch.Watching());
    EXPECT_EQ(watch.Calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(ClipboardMonitorTest, NoClipboardInUserIniKeepsTheWindowOffTheClipboard) {
    box.WriteFile("user.ini", "[Advanced]\nNoClipboard=1\n");
    Make();
    StartupComplete = true;
    EXPECT_TRUE(watch.Calls.empty());
    Copy("/t/x.torrent");
    // A notice that reached the window anyway is ignored while the switch is set.
    TMessage m{WM_DRAWCLIPBOARD, 0, 0, 0};
    clipboard.Content = "/t/x.torrent";
    form->Dispatch(m);
    EXPECT_TRUE(offered.empty());
}

}  // namespace
