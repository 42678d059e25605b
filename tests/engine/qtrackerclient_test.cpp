// The tracker client against a scripted tracker: the exact request, and replies written by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/support/httpserver.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedtracker.h"
#include "toolkit/qhost.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// single_32k.torrent's info hash (133ee747eef87abbfdaccbb1069c3a23d0fd741a, from infohash.py)
// escaped by hand: letters and digits stay, every other byte is %xx.
const char kHashEscaped[] = "%13%3e%e7G%ee%f8z%bb%fd%ac%cb%b1%06%9c%3a%23%d0%fdt%1a";

// The name service of the tracker host lookups, for a test's scope: "absent.invalid" does not
// exist; any other name is never answered (the worker looking it up waits until the test ends, as
// on a name server that does not answer), and the hook runs as such a lookup begins.
class SilentNameService : public sys::NetBackend {
  public:
    // Installs itself as the network backend on construction and keeps the backend it replaced,
    // which the destructor puts back once no lookup is still running.
    SilentNameService() : previous_(sys::SetNetBackend(this)) {}
    ~SilentNameService() override {
        {
            // ended_ is set under the lock before the notify, so a lookup that checks the
            // predicate afterwards never starts waiting. The previous backend is restored only
            // after the workers have returned, so none of them calls into this object after it is
            // gone.
            std::lock_guard<std::mutex> g(m_);
            ended_ = true;
        }
        cv_.notify_all();
        ResolverUnitExit();  // waits for the workers still looking
        sys::SetNetBackend(previous_);
    }
    uint32_t LookupIPv4(const char* name) override {
        // This name answers at once with no address: the hook does not run and started_ does not
        // count it.
        if (std::string(name) == "absent.invalid") return sys::kNoAddress;
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g(m_);
            // Counted before the hook runs, so a test polling Started() sees the lookup as begun
            // even while the hook is still working.
            ++started_;
            // The hook is copied under the lock and called outside it, so it may call SetOnLookup
            // or Started on this non-recursive mutex without deadlocking.
            hook = onLookup_;
        }
        if (hook) hook();
        std::unique_lock<std::mutex> g(m_);
        // The predicate guards against spurious wakeups, and the five-minute bound keeps a worker
        // from waiting forever. Either way the answer is no address.
        cv_.wait_for(g, std::chrono::minutes(5), [&] { return ended_; });
        return sys::kNoAddress;
    }
    // A running total over the object's life. Tests read it before a run and compare afterwards to
    // see that a new lookup began.
    int Started() {
        std::lock_guard<std::mutex> g(m_);
        return started_;
    }
    void SetOnLookup(std::function<void()> hook) {
        std::lock_guard<std::mutex> g(m_);
        onLookup_ = std::move(hook);
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool ended_ = false;
    int started_ = 0;
    std::function<void()> onLookup_;
    // The backend that was active before construction.
    sys::NetBackend* previous_;
};

// Members are destroyed in reverse order, so the job goes first, then the tracker and sandbox it
// used, and the settings guard goes last, undoing what SetUp changed.
class TrackerClientTest : public ::testing::Test {
  protected:
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    qtest::ScriptedTracker tracker;
    jobtest::ScriptJob job;
    std::string torrent;

    void SetUp() override {
        // The port comes from the process id, between 20000 and 27999, so test processes running
        // side by side rarely collide. For example, pid 12345 gives 20000 + 4345 = 24345.
        Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
        Engine().DefaultPort = 20000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        // With this off, a reply that gives no peers is not an error. Only the test that sets it
        // expects the failure.
        Engine().QuitOnEmpty = false;
        UseTracker(tracker.AnnounceUrl());
    }
    void UseTracker(const std::string& url) {
        // Rewrites the fixture torrent's announce URL, so the job's tracker list names url and
        // nothing else.
        torrent = jobtest::WithAnnounce(jobtest::FixtureBytes("single_32k.torrent"), url);
    }
    // Loads the torrent (no data: nothing is had) and opens the network, on the job's thread.
    static bool Open(jobtest::ScriptJob& j, const std::string& bytes, const std::string& folder) {
        // The folder must be set before LoadMetainfo reads the metainfo.
        j.storage.folder = QString(folder.c_str());
        if (!j.storage.LoadMetainfo(bytes.data(), int32_t(bytes.size()), 0)) return false;
        j.ServicePoint();  // the counters reach the status
        return j.StartNetwork();
    }
    void RunOnJob(const std::function<void(jobtest::ScriptJob&)>& body) {
        // Run hands body to the job's thread. The test then waits for it to finish and joins the
        // thread, so captured values are read only after the job is done with them.
        ASSERT_TRUE(job.Run(body));
        ASSERT_TRUE(jobtest::WaitFor([&] { return job.finished.load(); }, 20000));
        job.StopAndWait();
    }
};

TEST_F(TrackerClientTest, FirstAnnounceHasTheExactParametersInOrder) {
    bool opened = false, announced = false;
    int32_t port = 0;
    RunOnJob([&](jobtest::ScriptJob& j) {
        opened = Open(j, torrent, box.Dir());
        // Read on the job's thread after StartNetwork, so it is the port the job listens on, which
        // the announce must report.
        port = j.status.ListenPort;
        announced = j.Announce(QString(tracker.AnnounceUrl().c_str()), QString("started"));
    });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(announced);
    // Exactly one request reached the tracker.
    ASSERT_EQ(1u, tracker.Targets().size());
    const std::string target = tracker.Targets()[0];
    Pairs q = qtest::ScriptedTracker::Query(target);
    // Seven pairs: a first announce with default options sends no ip, last or trackerid.
    ASSERT_EQ(7u, q.size()) << target;
    std::vector<std::string> names;
    for (auto& p : q) names.push_back(p.first);
    EXPECT_EQ((std::vector<std::string>{"info_hash", "peer_id", "port", "uploaded", "downloaded",
                                        "left", "event"}),
              names);
    EXPECT_EQ(kHashEscaped, q[0].second);
    // Only the peer id's leading bytes are fixed, so only that prefix is checked.
    EXPECT_EQ(0u, q[1].second.find("%00%00QV")) << q[1].second;
    EXPECT_EQ(std::to_string(port), q[2].second);
    EXPECT_EQ("0", q[3].second);
    EXPECT_EQ("0", q[4].second);
    // Nothing is had, so left is the torrent's whole length.
    EXPECT_EQ("100000", q[5].second);
    EXPECT_EQ("started", q[6].second);
    // The target begins with the path, and info_hash follows '?' directly.
    EXPECT_EQ(0u, target.find("/announce?info_hash="));
    const std::string request = tracker.Requests()[0];
    // The header is matched with CRLF on both sides, so it must be a whole line of the request.
    EXPECT_NE(std::string::npos, request.find("\r\nUser-Agent: BitTorrent/Quorlavin\r\n"));
    EXPECT_TRUE(jobtest::HasLine(job, "1|Building peer list..."));
}

TEST_F(TrackerClientTest, AUrlWithAQueryGetsAnAmpersandAndOptionsChangeIpAndPort) {
    // This URL already has a query, so the client must join its parameters with '&' rather than a
    // second '?'.
    const std::string url = tracker.AnnounceUrl() + "?passkey=abc";
    UseTracker(url);
    RunOnJob([&](jobtest::ScriptJob& j) {
        if (!Open(j, torrent, box.Dir())) return;
        // Set on the job's thread before the first announce, so that request is made with no
        // listener.
        Engine().DisableUpload = true;
        j.Announce(QString(url.c_str()), QString());
        // Both settings change between the two announces, so only the second request sees them.
        Engine().PortMapEx = true;
        SetPortMapAddress(QString("198.51.100.7"));
        j.Announce(QString(url.c_str()), QString("started"));
    });
    std::vector<std::string> t = tracker.Targets();
    ASSERT_EQ(2u, t.size());
    // The passkey stays first and the client's parameters follow it.
    EXPECT_EQ(0u, t[0].find(std::string("/announce?passkey=abc&info_hash=") + kHashEscaped));
    Pairs a = qtest::ScriptedTracker::Query(t[0]);
    EXPECT_EQ("6881", a[3].second);  // no listener while uploading is off
    // In this request the ip pair sits at index 4 and carries the loopback address.
    EXPECT_EQ("ip", a[4].first);
    EXPECT_EQ("127.0.0.1", a[4].second);
    EXPECT_EQ("left", a.back().first);  // no event: no "&event="
    Pairs b = qtest::ScriptedTracker::Query(t[1]);
    EXPECT_EQ("ip", b[4].first);
    EXPECT_EQ("198.51.100.7", b[4].second);  // the mapped address wins
}

// The reply's rules: interval, counts, peers, "last" and "tracker id" echoed once.
TEST_F(TrackerClientTest, ReplyIsReadAndItsStringsAreSentBack) {
    const std::string id(20, 'P');
    // The reply has interval 61, done peers -5, num completed 7, and five peer dictionaries with
    // ids of 20, 19 and 24 bytes, a port of 0 and an empty ip. It also has a last string with a
    // space in it and a tracker id with a dash.
    tracker.SetReply(
        "d8:intervali61e10:done peersi-5e13:num completedi7e5:peersl"
        "d7:peer id20:" +
        id +
        "4:porti6881e2:ip8:10.0.0.1e"
        "d7:peer id19:" +
        id.substr(1) +
        "4:porti6882e2:ip8:10.0.0.2e"
        "d7:peer id24:" +
        id +
        "XXXX4:porti0e2:ip8:10.0.0.3e"
        "d7:peer id24:" +
        id +
        "YYYY4:porti6884e2:ip0:e"
        "d7:peer id24:" +
        id +
        "ZZZZ4:porti6885e2:ip8:10.0.0.5e"
        "e4:last3:x y10:tracker id4:t-01e");
    // donePeers starts at -1, so reading 0 proves the reply was applied.
    int32_t interval = 0, donePeers = -1, completed = 0, candidates = 0, trackerInterval = 0;
    std::string url = tracker.AnnounceUrl();
    RunOnJob([&](jobtest::ScriptJob& j) {
        if (!Open(j, torrent, box.Dir())) return;
        j.Announce(QString(url.c_str()), QString("started"));
        interval = j.status.Interval;
        donePeers = j.status.DonePeers;
        completed = j.status.NumCompleted;
        candidates = j.candidates.count;
        trackerInterval = j.storage.trackers.Get(0)->interval;
        // The second reply has no last and no tracker id. The first of the next two announces
        // still echoes the first reply's strings; the one after it shows that they were cleared.
        tracker.SetReply("d8:intervali60e5:peerslee");
        j.Announce(QString(url.c_str()), QString("started"));
        j.Announce(QString(url.c_str()), QString("started"));
    });
    EXPECT_EQ(61, interval);
    // The tracker's own entry keeps the same interval as the job status.
    EXPECT_EQ(61, trackerInterval);
    // A negative count in the reply reads as 0.
    EXPECT_EQ(0, donePeers);
    EXPECT_EQ(7, completed);
    EXPECT_EQ(2, candidates);  // 19-byte id, port 0 and empty ip dropped; 24-byte id cut to 20
    EXPECT_EQ(600, job.status.Interval);  // 60 and below read as 600
    std::vector<std::string> t = tracker.Targets();
    ASSERT_EQ(3u, t.size());
    Pairs second = qtest::ScriptedTracker::Query(t[1]);
    // The seven pairs of a first announce, plus last and trackerid.
    ASSERT_EQ(9u, second.size());
    EXPECT_EQ("last", second[6].first);
    EXPECT_EQ("x%20y", second[6].second);
    EXPECT_EQ("trackerid", second[7].first);
    // The key goes out as trackerid, without the space, and the dash is escaped in lower-case hex.
    EXPECT_EQ("t%2d01", second[7].second);
    // The reply without them cleared them: the third request carries neither.
    EXPECT_EQ(std::string::npos, t[2].find("last="));
    EXPECT_EQ(std::string::npos, t[2].find("trackerid="));
}

TEST_F(TrackerClientTest, CompactPeersFailureReasonsAndBrokenReplies) {
    struct Case {
        const char* what;
        std::string body;
        bool accepted;
        int candidates;
        const char* line;  // an error line of the job log, or null
    };
    // Three entries of six bytes each, 18 in all, which matches the 18: length prefix in the first
    // case.
    const std::string compact = std::string("\x0a\x00\x00\x01\x1a\xe1", 6) +
                                std::string("\x0a\x00\x00\x02\x1a\xe2", 6) +
                                std::string("\x7f\x00\x00\x01\x1a\xe3", 6);
    // accepted is Announce's result, candidates is the count afterwards, and line is an error line
    // the log must hold.
    const Case cases[] = {
        {"compact peers", "d8:intervali900e5:peers18:" + compact + "e", true, 2, nullptr},
        {"failure reason", "d14:failure reason22:torrent not registerede", false, 0,
         "3|Tracker: failure reason: torrent not registered"},
        // outside text: control characters dropped, the length bounded
        {"failure reason with controls", "d14:failure reason19:bad\x1b[2J\r\nline\x07\x7f twoe",
         false, 0, "3|Tracker: failure reason: bad[2Jline two"},
        {"long failure reason", "d14:failure reason300:" + std::string(300, 'w') + "e", false, 0,
         nullptr},
        {"not bencoded", "<html>busy</html>", false, 0, "3|Incorrect peer info!"},
        {"a list, not a dictionary", "l5:peerse", false, 0, "3|Incorrect peer info!"},
    };
    for (const Case& c : cases) {
        tracker.SetReply(c.body);
        bool result = true;
        int count = -1, failures = -1, lastTime = 0;
        // A fresh job for each case, so counts, failures and log lines do not carry over between
        // cases.
        jobtest::ScriptJob j;
        std::string url = tracker.AnnounceUrl();
        ASSERT_TRUE(j.Run([&](jobtest::ScriptJob& s) {
            if (!Open(s, torrent, box.Dir())) return;
            // failures is preset to 2, so reading 0 afterwards shows that any reply counts as an
            // answer, even a failure reason or a broken body.
            s.storage.trackers.Get(0)->failures = 2;
            result = s.Announce(QString(url.c_str()), QString("started"));
            count = s.candidates.count;
            failures = s.storage.trackers.Get(0)->failures;
            lastTime = s.storage.trackers.Get(0)->lastTime;
        }));
        ASSERT_TRUE(jobtest::WaitFor([&] { return j.finished.load(); }, 20000));
        j.StopAndWait();
        EXPECT_EQ(c.accepted, result) << c.what;
        EXPECT_EQ(c.candidates, count) << c.what;
        EXPECT_EQ(0, failures) << c.what << ": the tracker counts as answered";
        EXPECT_NE(0, lastTime) << c.what;
        if (c.line) {
            EXPECT_TRUE(jobtest::HasLine(j, c.line)) << c.what;
            // Whenever an error line is expected, the status error flag is 1 as well.
            EXPECT_EQ(1, j.status.Error) << c.what;
        }
        // Only the long case's body holds "300:". Its 300 characters must be logged as 200.
        if (c.body.find("300:") != std::string::npos) {
            EXPECT_TRUE(jobtest::HasLine(j, "3|Tracker: failure reason: " + std::string(200, 'w')))
                << ::testing::PrintToString(jobtest::LogLines(j));
        }
    }
}

// A tracker that gives no usable answer: the job log says why, in one error line; a wait that the
// job itself ended says nothing.
TEST_F(TrackerClientTest, AFailedAnnounceSaysWhy) {
    // Installed for the whole test. Declared first, it is destroyed last, after the servers, and
    // its destructor releases any lookup still held.
    SilentNameService names;
    qtest::ScriptedHttpServer silent([](const std::string&) {
        qtest::HttpScript s;
        // kHold: the server takes the request and never answers.
        s.end = qtest::HttpScript::kHold;
        return s;
    });
    // A default script. Its case expects the connection to close with no reply.
    qtest::ScriptedHttpServer hangsUp([](const std::string&) { return qtest::HttpScript(); });
    qtest::ScriptedHttpServer cutOff([](const std::string&) {
        qtest::HttpScript s;
        // Content-Length promises 100 bytes, but only the start of a dictionary follows before the
        // connection ends.
        s.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nd8:interval"};
        return s;
    });
    // A free loopback port with nothing listening on it, so the connection is refused.
    const std::string refusing =
        "http://127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort()) + "/announce";
    struct Case {
        const char* what;
        std::string url;
        std::string answer;  // the scripted tracker's whole answer, when it is the one asked
        std::vector<std::string> lines;  // the job's error lines, in order
        bool stopInLookup = false;       // the job is stopped while the host is looked up
    };
    const Case cases[] = {
        {"refused", refusing, "", {"3|Tracker: connection refused"}},
        {"silent", silent.Url("/announce"), "", {"3|Tracker: no answer in 30 s"}},
        {"hangs up",
         hangsUp.Url("/announce"),
         "",
         {"3|Tracker: connection closed without a reply"}},
        {"cut off", cutOff.Url("/announce"), "", {"3|Tracker: unreadable reply"}},
        {"not http", "udp://127.0.0.1:6969/announce", "", {"3|Tracker: not an http:// URL"}},
        {"server error",
         tracker.AnnounceUrl(),
         "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
         {"3|Tracker: HTTP 500"}},
        {"not found",
         tracker.AnnounceUrl(),
         "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         {"3|Bad request or File not found!", "3|Tracker: HTTP 404"}},
        {"not bencoded",
         tracker.AnnounceUrl(),
         "HTTP/1.0 200 OK\r\nContent-Length: 17\r\n\r\n<html>busy</html>",
         {"3|Tracker: unreadable reply", "3|Incorrect peer info!"}},
        {"no such host", "http://absent.invalid:6969/announce", "", {"3|Tracker: host not found"}},
        {"lookup never answered",
         "http://slow.test:6969/announce",
         "",
         {"3|Tracker: host lookup: no answer in 30 s"}},
        {"stopped in the lookup", "http://stopped.test:6969/announce", "", {}, true},
    };
    for (const Case& c : cases) {
        // A fresh manual clock for each case, so a 30 s limit passes only through Advance below.
        qtest::ManualClock clock;
        // Only the cases that ask the scripted tracker give it a raw answer.
        if (!c.answer.empty()) tracker.SetRawAnswer(c.answer);
        UseTracker(c.url);
        jobtest::ScriptJob j;
        // In the stop case the hook asks the job to stop itself just as the lookup begins. The
        // wait then ends on the job's own stop, and no error line is expected.
        names.SetOnLookup(c.stopInLookup ? std::function<void()>([&j] { j.RequestStopSelf(); })
                                         : nullptr);
        // The count is taken before the run, so a lookup that this case starts can be told apart
        // from earlier ones.
        const int lookups = names.Started();
        ASSERT_TRUE(j.Run([&](jobtest::ScriptJob& s) {
            if (!Open(s, torrent, box.Dir())) return;
            s.Announce(QString(c.url.c_str()), QString("started"));
        }));
        // Hosts ending in ".test" reach the silent name service and block there.
        const bool heldLookup = c.url.find(".test:") != std::string::npos;
        if (c.url == silent.Url("/announce") || heldLookup) {
            // Once the request or the lookup is held, time moves on by whole seconds until the
            // job gives up.
            ASSERT_TRUE(jobtest::WaitFor(
                [&] { return heldLookup ? names.Started() > lookups : !silent.Requests().empty(); },
                20000));
            // The 30 s limits are reached after about 30 steps. The bound of 200 only stops the
            // loop if the job never gives up.
            for (int i = 0; i < 200 && !j.finished.load(); ++i) {
                clock.Advance(1000);
                jobtest::WaitFor([&] { return j.finished.load(); }, 20);
            }
        }
        ASSERT_TRUE(jobtest::WaitFor([&] { return j.finished.load(); }, 20000)) << c.what;
        j.StopAndWait();
        std::vector<std::string> errors;
        for (const std::string& l : jobtest::LogLines(j))
            if (l.rfind("3|", 0) == 0) errors.push_back(l);
        // Compared as whole lists, so both count and order matter. The 404 case, for example, must
        // give its two lines in that order.
        EXPECT_EQ(c.lines, errors) << c.what;
        // The hook captures j by reference, and j ends with this iteration, so the hook is cleared
        // before it can be called again.
        names.SetOnLookup(nullptr);
    }
}

TEST_F(TrackerClientTest, AnEmptyReplyIsAnErrorForAnIncompleteJobWhenAsked) {
    // With this on, a reply that gives no peers fails a job that has nothing yet.
    Engine().QuitOnEmpty = true;
    bool result = true;
    std::string url = tracker.AnnounceUrl();
    RunOnJob([&](jobtest::ScriptJob& j) {
        if (!Open(j, torrent, box.Dir())) return;
        result = j.Announce(QString(url.c_str()), QString("started"));
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(jobtest::HasLine(job, "3|Incorrect peer info!"));
}

TEST_F(TrackerClientTest, ANotFoundAnswerCountsAsAnsweredAndTheJobGoesOn) {
    tracker.SetRawAnswer("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    bool result = false;
    std::string url = tracker.AnnounceUrl();
    RunOnJob([&](jobtest::ScriptJob& j) {
        if (!Open(j, torrent, box.Dir())) return;
        result = j.Announce(QString(url.c_str()), QString("started"));
    });
    // The 404 is logged as an error, yet Announce still succeeds.
    EXPECT_TRUE(result);
    EXPECT_TRUE(jobtest::HasLine(job, "3|Bad request or File not found!"));
}

// Outside input is bounded: peers taken from one reply, and the size of a reply.
TEST_F(TrackerClientTest, RepliesAreBounded) {
    std::string compact;
    // 2500 entries of six bytes, each with a different address built from i. For example, i = 300
    // gives 10.1.44.1. All share one port.
    for (int i = 0; i < 2500; ++i) {
        const char entry[6] = {10, char(i >> 8), char(i & 0xFF), 1, 0x1a, char(0xe1)};
        compact.append(entry, 6);
    }
    // 2500 × 6 = 15000 bytes, so the prefix is "15000:".
    tracker.SetReply("d8:intervali900e5:peers" + std::to_string(compact.size()) + ":" + compact +
                     "e");
    int32_t kept = 0;
    bool large = true;
    std::string url = tracker.AnnounceUrl();
    RunOnJob([&](jobtest::ScriptJob& j) {
        if (!Open(j, torrent, box.Dir())) return;
        j.Announce(QString(url.c_str()), QString("started"));
        // The job keeps at most kMaxPeersPerReply of the 2500 peers.
        kept = j.status.ValidCandidates;
        // One byte past 1024 × 1024, so the body is larger than that and Announce must fail.
        std::string padding(1024 * 1024 + 1, 'x');
        tracker.SetReply("d8:intervali900e7:padding" + std::to_string(padding.size()) + ":" +
                         padding + "e");
        large = j.Announce(QString(url.c_str()), QString("started"));
    });
    EXPECT_EQ(QWorkThread::kMaxPeersPerReply, kept);
    EXPECT_FALSE(large);
}

}  // namespace
