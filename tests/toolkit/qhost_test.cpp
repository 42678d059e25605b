#include "toolkit/qhost.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/syssocket.h"

namespace {

// A name service whose answers the test releases one name at a time.
class GatedLookup : public sys::NetBackend {
  public:
    std::map<std::string, uint32_t> answers;

    uint32_t LookupIPv4(const char* name) override {
        std::unique_lock<std::mutex> g(m_);
        ++started_;
        cv_.notify_all();
        cv_.wait_for(g, std::chrono::seconds(5), [&] { return open_.count(name) > 0; });
        ++finished_;
        cv_.notify_all();
        auto it = answers.find(name);
        return it == answers.end() ? sys::kNoAddress : it->second;
    }
    void Open(const std::string& name) {
        std::lock_guard<std::mutex> g(m_);
        open_[name] = true;
        cv_.notify_all();
    }
    bool WaitStarted(int n) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(5), [&] { return started_ >= n; });
    }
    bool WaitFinished(int n) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(5), [&] { return finished_ >= n; });
    }
    int Started() {
        std::lock_guard<std::mutex> g(m_);
        return started_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::string, bool> open_;
    int started_ = 0;
    int finished_ = 0;
};

// Installs the fake name service and a fresh pool for one test; ends the pool before the fake.
class ResolverTest : public ::testing::Test {
  protected:
    GatedLookup lookup;
    sys::NetBackend* previous = nullptr;
    void SetUp() override {
        ResolverUnitExit();
        previous = sys::SetNetBackend(&lookup);
    }
    void TearDown() override {
        for (const char* n : {"a.test", "b.test", "c.test", "d.test", "e.test", "f.test", "g.test"})
            lookup.Open(n);
        ResolverUnitExit();
        sys::SetNetBackend(previous);
    }
};

bool KeepWaiting(const QString&, void*) {
    return true;
}
bool GiveUp(const QString&, void*) {
    return false;
}
// Waits until the flag it points to is set.
bool WaitForFlag(const QString&, void* arg) {
    return !static_cast<std::atomic<bool>*>(arg)->load();
}

TEST_F(ResolverTest, DottedQuadWithoutCallbackStartsNoWorker) {
    EXPECT_EQ(static_cast<int32_t>(inet_addr("10.1.2.3")),
              ResolveHost("10.1.2.3", nullptr, nullptr));
    EXPECT_EQ(-1, ResolveHost("", &KeepWaiting, nullptr));
    EXPECT_EQ(0, lookup.Started());
    EXPECT_EQ(0, ResolverPoolSize());
}

TEST_F(ResolverTest, WorkerAnswersTheCallerThatAsked) {
    lookup.answers["a.test"] = inet_addr("10.0.0.1");
    lookup.Open("a.test");
    EXPECT_EQ(static_cast<int32_t>(inet_addr("10.0.0.1")),
              ResolveHost("a.test", &KeepWaiting, nullptr));
    EXPECT_EQ(1, ResolverPoolSize());
    lookup.Open("b.test");  // no answer: the lookup fails
    bool gaveUp = true;
    EXPECT_EQ(-1, ResolveHost("b.test", &KeepWaiting, nullptr, &gaveUp));
    EXPECT_FALSE(gaveUp);              // the name was not found: no give-up of the caller's
    EXPECT_EQ(1, ResolverPoolSize());  // the idle worker was used again
}

TEST_F(ResolverTest, GivenUpLookupNeverReachesTheNextCaller) {
    lookup.answers["a.test"] = inet_addr("10.0.0.1");
    lookup.answers["b.test"] = inet_addr("10.0.0.2");
    // The first caller gives up once its lookup runs; its worker goes on looking "a.test" up.
    std::atomic<bool> quit{false};
    std::atomic<int32_t> first{0};
    bool gaveUp = false;
    std::thread t1([&] { first = ResolveHost("a.test", &WaitForFlag, &quit, &gaveUp); });
    ASSERT_TRUE(lookup.WaitStarted(1));
    quit = true;
    t1.join();
    EXPECT_EQ(-1, first.load());
    EXPECT_TRUE(gaveUp);  // told from a name that was not found
    // The next caller must get another worker, not the one whose late answer is "a.test"'s.
    std::atomic<int32_t> second{0};
    std::thread t([&] { second = ResolveHost("b.test", &KeepWaiting, nullptr); });
    ASSERT_TRUE(lookup.WaitStarted(2));
    lookup.Open("a.test");
    ASSERT_TRUE(lookup.WaitFinished(1));
    lookup.Open("b.test");
    t.join();
    EXPECT_EQ(static_cast<int32_t>(inet_addr("10.0.0.2")), second.load());
    EXPECT_EQ(2, ResolverPoolSize());
    // A caller that gives up before the lookup began gets -1 as well.
    EXPECT_EQ(-1, ResolveHost("c.test", &GiveUp, nullptr));
}

TEST_F(ResolverTest, SixLookupsMakeSixWorkersThenThePoolIsPruned) {
    const char* names[] = {"a.test", "b.test", "c.test", "d.test", "e.test", "f.test"};
    std::vector<std::thread> threads;
    std::atomic<int32_t> results[6];
    for (int i = 0; i < 6; ++i) {
        lookup.answers[names[i]] = htonl(0x0A000001u + i);
        threads.emplace_back([&, i] { results[i] = ResolveHost(names[i], &KeepWaiting, nullptr); });
    }
    ASSERT_TRUE(lookup.WaitStarted(6));  // six lookups at once: six workers
    EXPECT_EQ(6, ResolverPoolSize());
    for (const char* n : names) lookup.Open(n);
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<int32_t>(htonl(0x0A000001u + i)), results[i].load());
    // Each caller that left more than four workers stopped idle ones.
    EXPECT_LE(ResolverPoolSize(), 4);
    EXPECT_GE(ResolverPoolSize(), 2);
    lookup.Open("g.test");
    ResolveHost("g.test", &KeepWaiting, nullptr);
    EXPECT_LE(ResolverPoolSize(), 4);
}

TEST_F(ResolverTest, PruneStopsIdleWorkersDownToTwo) {
    QHostManager manager;
    for (int i = 0; i < 6; ++i) manager.AddThread();
    // One worker runs a lookup for a caller: it is neither stopped nor removed.
    QHostThread* used = manager.list.At<QHostThread>(1);
    ASSERT_TRUE(used->SetHost("a.test"));
    ASSERT_TRUE(used->Start(nullptr));
    ASSERT_TRUE(lookup.WaitStarted(1));
    manager.Prune();
    EXPECT_EQ(2, manager.Count());
    EXPECT_EQ(used, manager.list.At<QHostThread>(0));
    lookup.Open("a.test");
}

TEST_F(ResolverTest, ProgramEndStopsAWorkerInTheMiddleOfALookup) {
    std::atomic<bool> done{false};
    std::thread caller([&] { ResolveHost("a.test", &WaitForFlag, &done); });
    ASSERT_TRUE(lookup.WaitStarted(1));
    done = true;  // the caller gives up; the lookup still runs
    caller.join();
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lookup.Open("a.test");
    });
    ResolverUnitExit();  // waits for that lookup to return
    EXPECT_EQ(0, ResolverPoolSize());
    EXPECT_TRUE(lookup.WaitFinished(1));
    opener.join();
}

}  // namespace

namespace {

// The pool ends at exit while the clock its workers sleep on still exists.
TEST(ResolverExitTest, ProgramEndsCleanlyWithWorkersRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ResolveHost("10.0.0.1", &KeepWaiting, nullptr);
            std::exit(ResolverPoolSize() == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
