// The update check against a local HTTP server, its waits scaled down and counted, and the
// notice it raises through the self-closing question.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/msgtable.h"
#include "client/ui/sauto.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/support/httpserver.h"
#include "toolkit/qutility.h"

namespace cltui {
namespace {

struct UpdateCheckTest : MainWindowTest {
    std::string body = "16908517";  // the program's packed version plus one
    qtest::ScriptedHttpServer server{[this](const std::string&) {
        std::lock_guard<std::mutex> g(mutex);
        qtest::HttpScript s;
        s.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body};
        return s;
    }};
    std::mutex mutex;
    std::vector<uint32_t> waits;  // every wait the thread asked for, in order
    uint32_t realListWait = 5;    // what the two-hour wait really lasts, in ms
    std::vector<int> exits;

    void SetUp() override {
        MainWindowTest::SetUp();
        SetEnv("Q_UPDATE_URL", server.Url("/QVupdate.txt"));
        SetProcessExit([this](int code) { exits.push_back(code); });
        SetUpdateSleeper([this](uint32_t ms) {
            std::lock_guard<std::mutex> g(mutex);
            waits.push_back(ms);
            return ms == kUpdateListWait ? realListWait : 1u;
        });
        CheckNewVersionEnabled = true;
    }
    void TearDown() override {
        form.reset();  // stops the thread before the sleeper goes
        SetUpdateSleeper(nullptr);
        SetProcessExit(nullptr);
        CheckNewVersionEnabled = true;
        LatestVersion = kProgramVersion;
        NotifiedVersion = kProgramVersion;
        SetGlobalVersionWord(kProgramVersion);
        MainWindowTest::TearDown();
    }
    int Count(uint32_t ms) {
        std::lock_guard<std::mutex> g(mutex);
        return int(std::count(waits.begin(), waits.end(), ms));
    }
    // Waits (a safety net of 60 s, never a measure) until `ms` was asked for `n` times.
    bool WaitFor(uint32_t ms, int n) {
        for (int i = 0; i < 6000 && Count(ms) < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Count(ms) >= n;
    }
};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedOnceAndLaterTicksAskNothing) {
    std::string question;
    answer = [&](TCustomForm* f) {
        auto* a = static_cast<TfrmAutoClose*>(f);
        question = a->Label1->Caption() + "|" + a->Caption() + "|" + a->Label2->Caption();
        EXPECT_EQ(a->Limit, 60);
        return int(mrCancel);  // nobody answered: nothing opens
    };
    TfrmMain* f = Make();
    f->CheckNewVersion();  // the first tick only starts the check
    ASSERT_TRUE(f->UpdateNotice->Checker);
    ASSERT_TRUE(WaitFor(kUpdateRoundWait, 2));  // two rounds read the list and ended
    for (int tick = 0; tick < 3; ++tick) f->CheckNewVersion();
    EXPECT_EQ(shown, std::vector<std::string>{"TfrmAutoClose"});
    EXPECT_EQ(question, std::string(MessageText(miQUERYNEWVERSION)) + "|" + Application()->Title +
                            "|Ver: 1.2.0.229");
    EXPECT_EQ(NotifiedVersion, 16908517u);
    std::lock_guard<std::mutex> g(mutex);
    // One second first, then two hours and two minutes after each list read.
    ASSERT_GE(waits.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(waits.begin(), waits.begin() + 5),
              (std::vector<uint32_t>{1000, 7200000, 120000, 7200000, 120000}));
}

TEST_F(UpdateCheckTest, TheOwnVersionOrABodyWithoutDigitsAsksNothing) {
    struct Case {
        const char* body;
        uint32_t stored;
    };
    const Case cases[] = {{"16908516", 16908516u},           // the running version
                          {"16908000\r\nnotes", 16908000u},  // an older one, text after it
                          {"v16908517", 0u}};                // no digits at the start: read as 0
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> g(mutex);
            body = c.body;
            waits.clear();
        }
        TfrmMain* f = Make();
        f->CheckNewVersion();
        ASSERT_TRUE(WaitFor(kUpdateListWait, 1)) << c.body;
        for (int tick = 0; tick < 3; ++tick) f->CheckNewVersion();
        EXPECT_EQ(LatestVersion.load(), c.stored) << c.body;
        EXPECT_TRUE(shown.empty()) << c.body;
        form.reset();
    }
}

TEST_F(UpdateCheckTest, WithTheOptionOffNoRequestReachesTheServer) {
    CheckNewVersionEnabled = false;
    TfrmMain* f = Make();
    f->CheckNewVersion();
    ASSERT_TRUE(WaitFor(kUpdateRoundWait, 3));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Count(kUpdateListWait), 0);
}

TEST_F(UpdateCheckTest, AnExitDuringTheTwoHourWaitEndsTheThread) {
    realListWait = kUpdateListWait;  // really two hours
    TfrmMain* f = Make();
    f->CheckNewVersion();
    ASSERT_TRUE(WaitFor(kUpdateListWait, 1));
    const auto start = std::chrono::steady_clock::now();
    f->ExitBitTorrent1Click(f->ExitBitTorrent1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(f->UpdateNotice->Checker->threadId, 0u);
    // A safety net far below the two hours, not a measure of speed.
    EXPECT_LT(took, std::chrono::minutes(5));
}

TEST_F(UpdateCheckTest, ATakenNoticeOpensTheProductPageThroughTheLauncher) {
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    answer = [](TCustomForm*) { return int(mrOk); };  // "Go"
    TfrmMain* f = Make();
    f->CheckNewVersion();
    ASSERT_TRUE(WaitFor(kUpdateRoundWait, 2));
    f->CheckNewVersion();
    SetLauncher(previous);
    EXPECT_EQ(rec.Targets, std::vector<std::string>{kProductPageUrl});
}

}  // namespace
}  // namespace cltui
