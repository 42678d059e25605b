/*
 * Exercises the recursive QTMutex and QThread's start, pause, stop and crash paths, watching from
 * the main thread while workers change state. Workers read stop and pause while holding their own
 * lock member, and the tests set those flags under the same lock through QLockGuard, so each
 * change lands at a fixed point of the worker loop. A successful Start takes ownership of a heap
 * QThreadParam. The crash tests install a report hook and remove it afterwards, and they restore
 * the version setting so later tests see the default.
 */
#include "toolkit/qthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sysclock.h"

namespace {

using namespace std::chrono_literals;

// Waits, bounded, until cond holds.
template <class F>
bool WaitFor(F cond, std::chrono::milliseconds limit = 5000ms) {
    // Uses the steady clock so a wall-clock change cannot stretch or cut the limit. It polls every
    // millisecond and returns false once the limit passes, so callers can ASSERT on the result
    // instead of hanging.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(QTMutex, RecursionAndOwnership) {
    QTMutex m;
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.TryLock());
    std::atomic<int> phase{0};
    std::thread other([&] {
        EXPECT_FALSE(m.Unlock());   // not the owner: refused
        EXPECT_FALSE(m.TryLock());  // held elsewhere: fails at once
        phase = 1;
        m.Lock();  // waits for all three levels
        phase = 2;
        m.Unlock();
    });
    // The main thread now holds three levels, from two Lock calls and one TryLock. It releases
    // none of them until the other thread has made its refused calls.
    ASSERT_TRUE(WaitFor([&] { return phase == 1; }));
    EXPECT_TRUE(m.Unlock());
    EXPECT_TRUE(m.Unlock());
    // After two of the three unlocks the other thread must still be blocked. The sleep gives it
    // time to go on wrongly if the level count were not kept.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(phase, 1);  // one level still held
    EXPECT_TRUE(m.Unlock());
    other.join();
    EXPECT_EQ(phase, 2);
    // The other thread took the mutex and released it, so the mutex is free and this unlock finds
    // no level to release.
    EXPECT_FALSE(m.Unlock());  // the fourth unlock
}

TEST(QTMutex, AbandonedLockIsTakenOver) {
    QTMutex m;
    // The thread exits without unlocking, so the recorded owner no longer exists. The next Lock
    // must succeed rather than wait forever.
    std::thread([&] { m.Lock(); }).join();  // ends while holding it
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.HeldByCaller());
    EXPECT_TRUE(m.Unlock());
}

// A worker that counts its rounds under a shared lock, pausing and stopping on request.
class Worker : public QThread {
  public:
    explicit Worker(QTMutex& shared) : shared_(shared) {}
    ~Worker() override { StopAndWait(); }
    std::atomic<int> rounds{0};
    std::atomic<bool> executed{false};

    // The worker holds lock whenever it reads stop and when it calls WaitWhilePaused. It releases
    // lock before taking the shared mutex, so a controller holding lock never waits on a round's
    // work.
    void Execute() override {
        executed = true;
        lock.Lock();
        while (!stop) {
            WaitWhilePaused();
            lock.Unlock();
            shared_.Lock();
            shared_.Lock();  // taken recursively
            ++rounds;
            shared_.Unlock();
            shared_.Unlock();
            // The one-millisecond sleep outside both locks lets the other workers take the shared
            // mutex between rounds.
            sys::Sleep(1);
            lock.Lock();
        }
        lock.Unlock();
    }
    void ApplyPendingChanges() override {}

  private:
    QTMutex& shared_;
};

TEST(QThread, SharedLockPauseResumeStop) {
    QTMutex shared;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(std::make_unique<Worker>(shared));
        // A stack parameter handed to a running thread is refused, so the caller still owns it and
        // it is destroyed at the end of the loop body.
        ASSERT_TRUE(workers.back()->Start(new QThreadParam(nullptr, false)));
        QThreadParam kept(nullptr, false);
        EXPECT_FALSE(workers.back()->Start(&kept));  // already running: refused, caller keeps it
    }
    // Each worker must finish more than three rounds, which shows that all three take the shared
    // recursive lock in turn without deadlock.
    for (auto& w : workers) ASSERT_TRUE(WaitFor([&] { return w->rounds > 3; }));

    for (auto& w : workers) {
        QLockGuard g(w->lock);
        w->pause = true;
    }
    std::this_thread::sleep_for(50ms);  // let each reach its pause point
    std::vector<int> paused;
    for (auto& w : workers) paused.push_back(w->rounds);
    std::this_thread::sleep_for(100ms);
    // A tolerance of one round, because a worker may have passed its pause check just before the
    // flag was set and then finish that round.
    for (size_t i = 0; i < workers.size(); ++i)
        EXPECT_LE(workers[i]->rounds - paused[i], 1) << "worker " << i << " went on while paused";

    for (auto& w : workers) {
        QLockGuard g(w->lock);
        w->pause = false;
    }
    // More than two rounds past the paused count shows that each worker resumed.
    for (size_t i = 0; i < workers.size(); ++i)
        EXPECT_TRUE(WaitFor([&] { return workers[i]->rounds > paused[i] + 2; }, 5000ms));

    for (auto& w : workers) {
        // Once StopAndWait returns true the thread has ended, with threadId reset to 0 and running
        // false.
        EXPECT_TRUE(w->StopAndWait());
        EXPECT_EQ(w->threadId, 0u);
        EXPECT_FALSE(w->running);
    }
    EXPECT_TRUE(shared.Lock());  // the shared lock is free
    shared.Unlock();
}

class Once : public QThread {
  public:
    ~Once() override { StopAndWait(); }
    std::atomic<int> runs{0};
    std::atomic<bool> selfWait{true};
    void Execute() override {
        ++runs;
        selfWait = StopAndWait();  // a thread cannot wait for itself
    }
    void ApplyPendingChanges() override {}
};

// Counts the deletions of the object a parameter owns.
struct Counted : QBaseObject {
    explicit Counted(std::atomic<int>& n) : n_(n) {}
    ~Counted() override { ++n_; }
    std::atomic<int>& n_;
};

TEST(QThread, StartStopLifecycle) {
    Once t;
    EXPECT_TRUE(t.StopAndWait());  // never started
    std::atomic<int> deleted{0};
    ASSERT_TRUE(t.Start(new QThreadParam(new Counted(deleted), true)));
    // threadId is read under lock, and its return to 0 marks the routine as finished. Only after
    // that are runs, selfWait and the deletion count checked.
    ASSERT_TRUE(WaitFor([&] {
        QLockGuard g(t.lock);
        return t.threadId == 0;
    }));
    EXPECT_EQ(t.runs, 1);
    EXPECT_FALSE(t.selfWait);
    EXPECT_EQ(deleted, 1);  // the routine deleted the parameter and its object
    EXPECT_EQ(t.param, nullptr);

    Counted notOwned(deleted);
    ASSERT_TRUE(t.Start(new QThreadParam(&notOwned, false)));  // an ended thread restarts
    EXPECT_TRUE(t.StopAndWait());
    EXPECT_EQ(t.runs, 2);
    EXPECT_EQ(deleted, 1);  // not owned: the object stays
}

class Thrower : public QThread {
  public:
    ~Thrower() override { StopAndWait(); }
    void Execute() override {
        // The body takes lock twice and then throws, so both levels must be released after the
        // exception, which TryLock confirms below.
        lock.Lock();
        lock.Lock();
        // The crash text holds a URL whose query part the report must hide.
        crashText.SetText("announce to http://t.example/announce?passkey=secret failed", -1);
        throw std::runtime_error("boom");
    }
    void ApplyPendingChanges() override {}
};

TEST(QThread, CrashReportOnceAndLockFreed) {
    std::mutex m;
    std::vector<std::string> reports;
    // The hook can be called from the crashing thread, so the reports vector is guarded by a
    // std::mutex.
    SetCrashReportHook([&](const std::string& text) {
        std::lock_guard<std::mutex> g(m);
        reports.push_back(text);
        return false;
    });
    {
        Thrower t;
        std::atomic<int> deleted{0};
        // The body ends before Start looks again: it still counts as started.
        EXPECT_TRUE(t.Start(new QThreadParam(new Counted(deleted), true)));
        EXPECT_TRUE(t.StopAndWait());
        // The lock can be freed a little after StopAndWait returns, so its Owner is polled until
        // it reads 0.
        ASSERT_TRUE(WaitFor([&] { return t.lock.Owner() == 0; }));
        EXPECT_TRUE(t.lock.TryLock());  // free again
        t.lock.Unlock();
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(t.threadId, 0u);
    }
    SetCrashReportHook(nullptr);
    // One throw gives exactly one report, made of the version prefix, a newline and the text with
    // the URL query replaced by (hidden).
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "Oops! v1.2.0.228\nannounce to http://t.example/announce?(hidden) failed");
}

TEST(QThread, CrashMessageWithoutVersionAndMasking) {
    // With the version off, the prefix keeps its trailing space before the newline. The setting is
    // switched back at once.
    SetCrashReportShowsVersion(false);
    EXPECT_EQ(CrashReportMessage(QString("x")), "Oops! \nx");
    SetCrashReportShowsVersion(true);
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"no url here?", "no url here?"},  // a lone question mark stays
        {"http://a/b?k=1 and http://c/d", "http://a/b?(hidden) and http://c/d"},
        {"\"http://a/?x=1#frag\"", "\"http://a/?(hidden)#frag\""},  // fragment and quotes kept
        {"http://a/b", "http://a/b"},
    };
    // Only the text after a URL's question mark is replaced, up to a fragment mark, a quote or a
    // blank. A question mark outside a URL is left alone.
    for (const auto& c : cases) EXPECT_EQ(MaskUrlQueries(c.in), c.out);
}

}  // namespace
