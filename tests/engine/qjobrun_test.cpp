// Whole jobs started from their entries: checking a complete torrent, fetching a torrent by URL,
// the first announce, retries against a tracker that is down, pause and stop, the listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qpaths.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "storage/qnotices.h"
#include "storage/qstoragenotice.h"
#include "tests/engine/jobfixture.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedtracker.h"
#include "toolkit/qhttp.h"

namespace {

using jobtest::HasLine;
using jobtest::LogLines;
using jobtest::TracingJob;
using jobtest::WaitFor;

// Counts the sockets opened while it is installed.
class CountingNet : public sys::NetBackend {
  public:
    std::atomic<int> opened{0};
    int OpenTcp() override {
        ++opened;
        return sys::NetBackend::OpenTcp();
    }
};

// A blocking client connection to address:port, or -1.
int Dial(const char* address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `want` bytes came, the peer closed, or `ms` passed; -1 marks a close.
std::string ReadFor(int fd, size_t want, int ms, bool* closed) {
    std::string got;
    *closed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            *closed = true;
            break;
        }
        got.append(buf, size_t(n));
    }
    return got;
}

// (time, "kind|text") for every line of the job log.
std::vector<std::pair<int64_t, std::string>> TimedLines(QWorkThread& job) {
    std::vector<std::pair<int64_t, std::string>> out;
    QJobSharedAccess shared = job.Shared();
    int64_t t = 0;
    for (int32_t i = 0; i < shared->JobLog.Count(); ++i) {
        const QString* s = shared->JobLog.Get(i);
        if (s->IsEmpty() && s->tag > 65535)
            t = s->tag;
        else
            out.emplace_back(t, std::to_string(s->tag) + "|" + s->Str());
    }
    return out;
}

constexpr const char* kRetryLine = "3|Error occured! Waiting for retry...";

// The value of the job's detail line whose title is the engine's text `key`; empty without one.
std::string DetailValue(QWorkThread& job, const char* key) {
    QJobSharedAccess s = job.Shared();
    const std::string title = EngineText(key).Str();
    for (int32_t k = 0; k + 1 < s->DetailLines.Count(); k += 2)
        if (s->DetailLines.Get(k)->Str() == title) return s->DetailLines.Get(k + 1)->Str();
    return std::string();
}

// A traced job that also tells when its check pass began.
class CheckPassJob : public TracingJob {
  public:
    std::atomic<bool> passBegun{false};
    void Notify(const QStorageNotice* n) override {
        if (n && n->noticeClass == ncCheckPass) passBegun = true;
        TracingJob::Notify(n);
    }
    // On the job's thread: where its service point falls.
    bool InCheckPass() const { return status.State == jsChecking && passBegun; }
    bool InRetryWait() { return status.State == jsAnnouncing && HasLine(*this, kRetryLine); }
};

class JobRunTest : public ::testing::Test {
  protected:
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    qtest::ScriptedTracker tracker;

    void SetUp() override {
        Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
        Engine().DefaultPort = 20000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        Engine().QuitOnEmpty = false;
        Engine().ErrorDelay = 1;
    }
    std::string Torrent(const std::string& url) {
        return jobtest::WithAnnounce(jobtest::FixtureBytes("single_32k.torrent"), url);
    }
    // An entry on a local torrent file whose data goes to box/data/.
    void MakeEntry(QItemTagEx& entry, const std::string& torrent, bool withData) {
        std::string data = box.Path("data/");
        sys::MakeDirectory(data.c_str());
        if (withData) jobtest::MakeSingleData(data);
        jobtest::WriteFile(box.Path("job.torrent"), torrent);
        entry.Torrent = QString(box.Path("job.torrent").c_str());
        entry.Option.SaveTo = QString(data.c_str());
    }
    static TracingJob* Tracing(QItemTagEx& entry) {
        auto* t = new TracingJob;
        entry.Thread = t;
        return t;
    }
    // A job of single_32k whose tracker refuses (nothing listens on its port), with two of its
    // four pieces in place and a retry wait that outlasts the test; the test starts it.
    CheckPassJob* RefusedJob(QItemTagEx& entry) {
        Engine().ErrorDelay = 100000;
        const int port = qtest::FreeLoopbackPort();
        MakeEntry(entry, Torrent("http://127.0.0.1:" + std::to_string(port) + "/announce"), true);
        std::filesystem::resize_file(box.Path("data/single.bin"), 65536);
        auto* job = new CheckPassJob;
        entry.Thread = job;
        return job;
    }
    static bool Ended(jobtest::JobProbe* job) {
        QLockGuard g(job->lock);
        return job->threadId == 0;
    }
    static int PublishedState(jobtest::JobProbe* job) {
        QJobSharedAccess shared = job->Shared();
        return shared->published.State;
    }
};

TEST_F(JobRunTest, CompleteTorrentThatDoesNotSeedEndsFinishedWithoutATracker) {
    QItemTagEx entry;
    MakeEntry(entry, Torrent(tracker.AnnounceUrl()), true);
    entry.Option.Control.Reseed = false;
    entry.Option.Control.UploadSpeed = 100;
    Engine().RememberSeeds = true;
    jobtest::WriteFile(box.Path("job.torrent.seeds"), "l");
    TracingJob* job = Tracing(entry);
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(
        WaitFor([&] { return Ended(job) && HasLine(*job, "2|Job Thread Stopped!"); }, 20000));
    EXPECT_TRUE(tracker.Targets().empty());
    std::vector<std::string> lines = LogLines(*job);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("6|Job Finished!", lines[lines.size() - 2]);
    EXPECT_EQ("2|Job Thread Stopped!", lines.back());
    EXPECT_FALSE(HasLine(*job, "6|Retrieve peer info from Tracker..."));
    EXPECT_EQ(25, job->limits.UploadSpeed);  // "AutoAdjust" 4 on the first completion
    EXPECT_EQ("l", jobtest::ReadFile(box.Path("job.torrent.seeds")));  // a finished job keeps it
}

TEST_F(JobRunTest, MissingLocalTorrentStopsWithoutRetryAndLimitsAreForcedIntoRange) {
    QItemTagEx entry;
    MakeEntry(entry, "", false);
    sys::DeleteFile(box.Path("job.torrent").c_str());
    entry.Option.SaveTo = QString(box.Path("data").c_str());  // no trailing "/"
    entry.Option.Rename.Clear();
    QJobControl& c = entry.Option.Control;
    c.MaxDownload = 0;
    c.MaxUpload = 0;
    c.CacheSize = 2000;
    c.ReseedTime = 0;
    TracingJob* job = Tracing(entry);
    QJobControl seen;
    std::string folder;
    job->onService = [&](TracingJob& j) {
        seen = j.limits;
        folder = j.storage.folder.Str();
    };
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(
        WaitFor([&] { return Ended(job) && HasLine(*job, "2|Job Thread Stopped!"); }, 20000));
    EXPECT_EQ(10, seen.MaxDownload);
    EXPECT_EQ(0, seen.MaxUpload);
    EXPECT_EQ(60, seen.CacheSize);
    EXPECT_EQ(12, seen.ReseedTime);
    EXPECT_EQ(box.Path("data/"), folder);
    EXPECT_FALSE(HasLine(*job, "3|Error occured! Waiting for retry..."));
    EXPECT_EQ("2|Job Thread Stopped!", LogLines(*job).back());
}

TEST_F(JobRunTest, EntryStartRules) {
    QItemTagEx empty;
    EXPECT_FALSE(empty.Start());
    EXPECT_EQ(nullptr, empty.Thread);
    EXPECT_FALSE(empty.RequestStop());
    EXPECT_FALSE(empty.Stop());

    Engine().ErrorDelay = 600;  // the job waits between attempts while the test looks at it
    QItemTagEx entry;
    const int downPort = qtest::FreeLoopbackPort();
    MakeEntry(entry, Torrent("http://127.0.0.1:" + std::to_string(downPort) + "/announce"), false);
    entry.LocalTorrent.Clear();
    entry.Option.Control.FastCheckRequest = false;
    entry.Option.Control.RedownloadRequest = true;
    TracingJob* job = Tracing(entry);
    std::atomic<bool> copyFlag{false};
    job->onService = [&](TracingJob& j) {
        copyFlag = static_cast<QItemTag*>(j.param->object)->Option.Control.RedownloadRequest;
    };
    ASSERT_TRUE(entry.Start());
    EXPECT_EQ(entry.Torrent.Str(), entry.LocalTorrent.Str());  // not a link: the torrent itself
    EXPECT_FALSE(entry.Option.Control.RedownloadRequest);
    EXPECT_FALSE(entry.Start());  // it runs: no second copy
    ASSERT_TRUE(
        WaitFor([&] { return HasLine(*job, "3|Error occured! Waiting for retry..."); }, 20000));
    EXPECT_TRUE(copyFlag.load());
    EXPECT_TRUE(entry.Stop());
    // The thread object is kept for the next start, and that start begins afresh.
    EXPECT_EQ(job, entry.Thread);
    ASSERT_TRUE(entry.Start());
    EXPECT_TRUE(entry.Stop());
}

TEST_F(JobRunTest, CompleteLocalTorrentWithRecheckEndsFinishedWithoutNetwork) {
    QItemTagEx entry;
    MakeEntry(entry, Torrent(tracker.AnnounceUrl()), true);
    entry.Option.Control.RecheckRequest = true;
    TracingJob* job = Tracing(entry);
    CountingNet net;
    sys::NetBackend* previous = sys::SetNetBackend(&net);
    ASSERT_TRUE(entry.Start());
    EXPECT_FALSE(entry.Option.Control.RecheckRequest);  // one start only
    ASSERT_TRUE(
        WaitFor([&] { return Ended(job) && HasLine(*job, "2|Job Thread Stopped!"); }, 20000));
    sys::SetNetBackend(previous);

    EXPECT_EQ(0, net.opened.load());
    EXPECT_TRUE(tracker.Targets().empty());
    EXPECT_EQ((std::vector<int>{jsStopped, jsChecking}),
              job->states);  // the check, and no first announce
    std::vector<std::string> lines = LogLines(*job);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("1|Checking Torrent file...", lines[0]);
    EXPECT_EQ("6|Job Finished!", lines[lines.size() - 2]);
    EXPECT_EQ("2|Job Thread Stopped!", lines.back());

    {
        QJobSharedAccess shared = job->Shared();
        entry.SetStatus(shared->published);
    }
    EXPECT_EQ(1, entry.Status.State);
    EXPECT_EQ(100, entry.ExFinished);
    EXPECT_EQ(4, entry.ExPieces);
    EXPECT_EQ(32768, entry.ExPieceSize);
    EXPECT_EQ("single.bin", entry.ExRecommend.Str());

    // The job list keeps the entry: saved, read back and saved again, byte for byte.
    QDictionaryElement* saved = entry.SaveToElement(nullptr);
    QMemoryStream first;
    ASSERT_TRUE(BencodeEncode(saved, first));
    delete saved;
    QElement* parsed = BencodeParse(first.c_str(), first.length);
    QItemTagEx back;
    ASSERT_TRUE(back.LoadFromElement(parsed));
    delete parsed;
    QDictionaryElement* again = back.SaveToElement(nullptr);
    QMemoryStream second;
    ASSERT_TRUE(BencodeEncode(again, second));
    delete again;
    EXPECT_EQ(std::string(first.c_str(), size_t(first.length)),
              std::string(second.c_str(), size_t(second.length)));
    EXPECT_EQ(100, back.ExFinished);
}

TEST_F(JobRunTest, LinkJobFetchesSavesAndAnnounces) {
    const std::string torrent = Torrent(tracker.AnnounceUrl());
    qtest::ScriptedHttpServer web([&](const std::string&) {
        qtest::HttpScript s;
        s.chunks.push_back("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(torrent.size()) +
                           "\r\n\r\n" + torrent);
        return s;
    });
    ASSERT_TRUE(SetTorrentFolder(QString(box.Path("Torrent/").c_str())));
    sys::MakeDirectory(box.Path("data/").c_str());
    ShowToolTipFlag = 1;
    QItemTagEx entry;
    entry.IsLink = true;
    entry.Torrent = QString(web.Url("/files/job.torrent?key=secret").c_str());
    entry.Option.SaveTo = QString(box.Path("data/").c_str());
    TracingJob* job = Tracing(entry);
    std::vector<std::pair<int, bool>> linkSeen;  // (state, the copy's IsLink)
    job->onService = [&](TracingJob& j) {
        auto* copy = static_cast<QItemTag*>(j.param->object);
        if (linkSeen.empty() || linkSeen.back().first != j.status.State)
            linkSeen.emplace_back(j.status.State, copy->IsLink);
    };
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return PublishedState(job) == 7; }, 20000)) << PublishedState(job);
    EXPECT_TRUE(entry.RequestStop());
    EXPECT_TRUE(entry.Stop());

    std::vector<int> expected = {jsFetching, jsChecking, jsAnnouncing, jsRunning};
    std::vector<int> seen;
    for (int s : job->states)
        if (s != jsStopped) seen.push_back(s);
    EXPECT_EQ(expected, seen);
    for (auto& [state, isLink] : linkSeen) {
        if (state >= jsChecking) {
            EXPECT_FALSE(isLink) << "state " << state;
        }
    }
    EXPECT_TRUE(entry.IsLink);  // the window's entry stays a link
    const std::string local = entry.LocalTorrent.Str();
    EXPECT_EQ(0u, local.find(box.Path("Torrent/")));
    EXPECT_EQ(".torrent", local.substr(local.size() - 8));
    EXPECT_EQ(torrent, jobtest::ReadFile(local));

    std::vector<std::string> lines = LogLines(*job);
    const std::vector<std::string> wanted = {
        "1|Downloading Torrent...",
        "1|Connecting to server: " + web.Url("/files/job.torrent?key=secret"),
        "6|Torrent Downloaded!",
        "1|Checking Torrent file...",
        "6|Retrieve peer info from Tracker...",
        "1|Building peer list...",
        "6|Downloading...",
        "2|Job Thread Stopped!",
    };
    size_t at = 0;
    for (const std::string& l : lines)
        if (at < wanted.size() && l == wanted[at]) ++at;
    EXPECT_EQ(wanted.size(), at) << "missing from the log: "
                                 << wanted[std::min(at, wanted.size() - 1)];
    ASSERT_FALSE(tracker.Targets().empty());
    EXPECT_NE(std::string::npos, tracker.Targets()[0].find("&event=started"));
    // The window hears that the job is ready.
    bool ready = false;
    QString text;
    int32_t kind;
    while (TakeNotice(text, kind))
        if (text.Str() == "[single.bin] is ready!" && kind == 0) ready = true;
    EXPECT_TRUE(ready);
    // The crash report of the job names its URLs without their queries.
    std::string report = CrashReportMessage(job->crashText);
    EXPECT_NE(std::string::npos, report.find("Job: " + web.Url("/files/job.torrent?")));
    EXPECT_EQ(std::string::npos, report.find("secret"));
}

TEST_F(JobRunTest, LinkJobRefusedByTheServerEnds) {
    qtest::ScriptedHttpServer web([&](const std::string&) {
        qtest::HttpScript s;
        s.chunks.push_back("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return s;
    });
    ASSERT_TRUE(SetTorrentFolder(QString(box.Path("Torrent/").c_str())));
    QItemTagEx entry;
    entry.IsLink = true;
    entry.Torrent = QString(web.Url("/missing.torrent").c_str());
    TracingJob* job = Tracing(entry);
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(
        WaitFor([&] { return Ended(job) && HasLine(*job, "2|Job Thread Stopped!"); }, 20000));
    EXPECT_TRUE(HasLine(*job, "3|Bad request or File not found!"));
    EXPECT_FALSE(HasLine(*job, "3|Error occured! Waiting for retry..."));
    EXPECT_EQ(1u, web.Requests().size());
}

// A torrent that does not load ends the job at once with its error line: a local file that
// was cut short or replaced after it was added, and a link whose server sends garbage (fetched
// once more when only the saved copy was broken). No retry holds the running place.
TEST_F(JobRunTest, AnUnreadableTorrentEndsTheJobWithItsErrorLineWithoutRetry) {
    Engine().ErrorDelay = 600;  // a retry would keep the job running while the test looks
    const std::string good = Torrent(tracker.AnnounceUrl());
    qtest::ScriptedHttpServer web([&](const std::string&) {
        qtest::HttpScript s;
        s.chunks.push_back("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n<html>no!");
        return s;
    });
    ASSERT_TRUE(SetTorrentFolder(QString(box.Path("Torrent/").c_str())));
    struct Case {
        const char* what;
        std::string bytes;  // the local file, or the link's saved copy
        bool link;
        const char* line;
        size_t fetches;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2), false, "3|The torrent could not be parsed.",
         0},
        {"replaced by other bytes", "garbage", false, "3|The torrent is not a bencoded dictionary.",
         0},
        {"a link that fetches garbage, its saved copy broken", good.substr(0, 40), true,
         "3|The torrent is not a bencoded dictionary.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t fetchedBefore = web.Requests().size();
        QItemTagEx entry;
        MakeEntry(entry, c.bytes, false);
        if (c.link) {
            entry.IsLink = true;
            entry.Torrent = QString(web.Url("/a.torrent").c_str());
            entry.LocalTorrent = QString(box.Path("job.torrent").c_str());
        }
        TracingJob* job = Tracing(entry);
        ASSERT_TRUE(entry.Start());
        ASSERT_TRUE(
            WaitFor([&] { return Ended(job) && HasLine(*job, "2|Job Thread Stopped!"); }, 20000));
        EXPECT_TRUE(HasLine(*job, c.line));
        EXPECT_FALSE(HasLine(*job, "3|Error occured! Waiting for retry..."));
        EXPECT_EQ("2|Job Thread Stopped!", LogLines(*job).back());
        EXPECT_EQ(c.fetches, web.Requests().size() - fetchedBefore);
    }
}

TEST_F(JobRunTest, TrackerDownWaitsTheErrorDelayAndStopsWithinASecond) {
    // The job's own seconds: only its sleeps move the clock, so a busy machine stretches nothing.
    qtest::ManualClock clock;
    Engine().ErrorDelay = 100000;  // a wait the job is still in when the test asks it to stop
    QItemTagEx entry;
    const int downPort = qtest::FreeLoopbackPort();
    MakeEntry(entry, Torrent("http://127.0.0.1:" + std::to_string(downPort) + "/announce"), false);
    TracingJob* job = Tracing(entry);
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(
        WaitFor([&] { return HasLine(*job, "3|Error occured! Waiting for retry..."); }, 20000));
    const uint32_t waitFrom = sys::TickCount();
    ASSERT_TRUE(WaitFor([&] { return sys::TickCount() - waitFrom >= 3000; }, 20000));
    EXPECT_FALSE(Ended(job));
    const uint32_t asked = sys::TickCount();
    EXPECT_TRUE(entry.RequestStop());
    ASSERT_TRUE(WaitFor([&] { return Ended(job); }, 20000));
    EXPECT_LE(sys::TickCount() - asked, 1000u);  // the wait looks at the stop flag every second
    EXPECT_EQ("2|Job Thread Stopped!", LogLines(*job).back());
}

TEST_F(JobRunTest, RetriesAfterTheErrorDelayUpToTheRetryLimit) {
    qtest::ManualClock clock;
    Engine().ErrorDelay = 5;
    Engine().ErrorRetry = 1;
    QItemTagEx entry;
    const int downPort = qtest::FreeLoopbackPort();
    MakeEntry(entry, Torrent("http://127.0.0.1:" + std::to_string(downPort) + "/announce"), false);
    TracingJob* job = Tracing(entry);
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return Ended(job) && HasLine(*job, "2|Job Thread Stopped!"); },
                        20000));  // ends by itself

    int64_t retryAt = -1, secondConnect = -1;
    int connects = 0;
    for (auto& [t, line] : TimedLines(*job)) {
        if (line == "3|Error occured! Waiting for retry..." && retryAt < 0) retryAt = t;
        if (line.rfind("1|Connecting to server: ", 0) == 0 && ++connects == 2) secondConnect = t;
    }
    ASSERT_GE(retryAt, 0);
    ASSERT_GE(secondConnect, 0);
    EXPECT_EQ(2, connects);  // the limit 1 allows one retry
    EXPECT_GE(secondConnect - retryAt, 5);
    EXPECT_LE(secondConnect - retryAt, 7);
    EXPECT_EQ("2|Job Thread Stopped!", LogLines(*job).back());
}

// A tracker that never answers is rested after four tries; with peers from the cache the job
// then runs on those without an announce.
TEST_F(JobRunTest, CachedPeersLetTheJobRunWhenNoTrackerIsDue) {
    qtest::ManualClock clock;
    Engine().RememberSeeds = true;
    QItemTagEx entry;
    const int downPort = qtest::FreeLoopbackPort();
    MakeEntry(entry, Torrent("http://127.0.0.1:" + std::to_string(downPort) + "/announce"), false);
    jobtest::WriteFile(box.Path("job.torrent.seeds"),
                       "ld2:ip8:10.0.0.14:porti6881e2:id20:" + std::string(20, 'S') + "ee");
    TracingJob* job = Tracing(entry);
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return PublishedState(job) == 7; }, 20000));
    int connects = 0;  // before the job ran (it announces again once running)
    for (const std::string& l : LogLines(*job)) {
        if (l == "6|Downloading...") break;
        if (l.rfind("1|Connecting to server: ", 0) == 0) ++connects;
    }
    EXPECT_EQ(4, connects) << ::testing::PrintToString(LogLines(*job));
    {
        QJobSharedAccess shared = job->Shared();
        EXPECT_EQ(1, shared->published.ValidCandidates);
    }
    entry.Stop();
}

// The usual announce-list form, its first tracker also the "announce": a first tier that
// takes the request and stays silent is left after 30 s, one that refuses at once, and neither
// is tried a second time for its second entry before the next tier's peer arrives.
TEST_F(JobRunTest, ASilentOrRefusingFirstTierGivesWayToTheNextTierWithinSeconds) {
    qtest::ScriptedHttpServer silent([](const std::string&) {
        qtest::HttpScript s;
        s.end = qtest::HttpScript::kHold;
        return s;
    });
    const int refusingPort = qtest::FreeLoopbackPort();
    const std::string peer = "d2:ip10:127.0.0.977:peer id20:" + std::string(20, 'P') + "4:porti" +
                             std::to_string(qtest::FreeLoopbackPort()) + "ee";
    tracker.SetReply("d8:intervali1800e5:peersl" + peer + "ee");
    struct Case {
        const char* what;
        std::string firstTier;
        bool answersLater;  // takes the request and holds it
        uint32_t within;    // ms of the job's clock until the peer is known
    };
    const Case cases[] = {
        {"silent", silent.Url("/announce"), true, 40000},
        {"refusing", "http://127.0.0.1:" + std::to_string(refusingPort) + "/announce", false,
         10000},
    };
    for (const Case& c : cases) {
        qtest::ManualClock clock;
        Engine().ErrorDelay = 6;
        const size_t heldBefore = silent.Requests().size();
        const size_t repliedBefore = tracker.Targets().size();
        auto bencoded = [](const std::string& t) { return std::to_string(t.size()) + ":" + t; };
        std::string torrent = Torrent(c.firstTier);
        torrent.insert(std::string("d8:announce").size() + bencoded(c.firstTier).size(),
                       "13:announce-listll" + bencoded(c.firstTier) + "el" +
                           bencoded(tracker.AnnounceUrl()) + "ee");
        QItemTagEx entry;
        MakeEntry(entry, torrent, false);
        TracingJob* job = Tracing(entry);
        const uint32_t start = sys::TickCount();
        ASSERT_TRUE(entry.Start()) << c.what;
        if (c.answersLater) {
            ASSERT_TRUE(WaitFor([&] { return silent.Requests().size() > heldBefore; }, 20000));
            // 29 s on, moved by the job's own sleeps past the test's step: still waiting.
            clock.Advance(29000);
            ASSERT_TRUE(WaitFor([&] { return sys::TickCount() - start >= 29500; }, 20000));
            EXPECT_EQ(repliedBefore, tracker.Targets().size()) << c.what;
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                QJobSharedAccess shared = job->Shared();
                return shared->published.ValidCandidates >= 1;
            },
            30000))
            << c.what;
        EXPECT_LE(sys::TickCount() - start, c.within) << c.what;
        EXPECT_EQ(heldBefore + (c.answersLater ? 1 : 0), silent.Requests().size()) << c.what;
        EXPECT_EQ(repliedBefore + 1, tracker.Targets().size()) << c.what;
        entry.Stop();
    }
}

TEST_F(JobRunTest, PauseDuringAnAnnounceHoldsIt) {
    const std::string body = "d8:intervali1800e5:peerslee";
    qtest::ScriptedHttpServer slow([&](const std::string&) {
        qtest::HttpScript s;
        s.chunks = {
            "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", body};
        s.pauseMs = 300;
        return s;
    });
    QItemTagEx entry;
    MakeEntry(entry, Torrent(slow.Url("/announce")), true);
    TracingJob* job = Tracing(entry);
    std::atomic<bool> paused{false};
    job->onService = [&](TracingJob& j) {
        if (j.status.State == jsAnnouncing && !paused && !slow.Requests().empty()) {
            j.pause = true;
            paused = true;
        }
    };
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return paused.load(); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(HasLine(*job, "1|Building peer list..."));
    EXPECT_EQ(6, PublishedState(job));
    {
        QLockGuard g(job->lock);
        job->pause = false;
    }
    ASSERT_TRUE(WaitFor([&] { return PublishedState(job) == 7; }, 20000));
    EXPECT_TRUE(HasLine(*job, "1|Building peer list..."));
    entry.Stop();
}

TEST_F(JobRunTest, PauseDuringTheCheckHoldsTheJob) {
    QItemTagEx entry;
    MakeEntry(entry, Torrent(tracker.AnnounceUrl()), true);
    TracingJob* job = Tracing(entry);
    std::atomic<bool> paused{false};
    job->onService = [&](TracingJob& j) {
        if (j.status.State == jsChecking && !paused) {
            j.pause = true;  // as the window does, under the job lock
            paused = true;
        }
    };
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return paused.load(); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(HasLine(*job, "6|Retrieve peer info from Tracker..."));
    EXPECT_TRUE(tracker.Targets().empty());
    {
        QLockGuard g(job->lock);
        job->pause = false;
    }
    ASSERT_TRUE(WaitFor([&] { return PublishedState(job) == 7; }, 20000));
    EXPECT_EQ(1u, tracker.Targets().size());
    entry.Stop();
}

// A paused transfer still answers the window's Job Information page from its own figures:
// the page that was last built at the job's start is built again while the job waits.
TEST_F(JobRunTest, APausedJobStillBuildsItsPagesFromItsFigures) {
    QItemTagEx entry;
    MakeEntry(entry, Torrent(tracker.AnnounceUrl()), true);
    TracingJob* job = Tracing(entry);
    std::atomic<bool> waiting{false};
    job->onService = [&](TracingJob& j) {
        if (j.pause) waiting = true;  // the service point that pauses comes next
    };
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return PublishedState(job) == jsRunning; }, 20000));
    {
        QLockGuard g(job->lock);
        job->pause = true;
    }
    ASSERT_TRUE(WaitFor([&] { return waiting.load(); }, 20000));
    uint64_t total = 0;
    int32_t pieces = 0;
    {
        QJobSharedAccess s = job->Shared();  // as the window asks for the page
        s->DetailLines.Clear();
        s->DetailLinesWanted = 1;
        total = s->published.TotalBytes;
        pieces = s->published.PieceCount;
    }
    ASSERT_GT(total, 0u);
    auto value = [&](const char* key) { return DetailValue(*job, key); };
    ASSERT_TRUE(WaitFor([&] { return !value("TorrentUnDownloaded").empty(); }, 20000));
    EXPECT_EQ("0 / " + std::to_string(total), value("TorrentUnDownloaded"));
    EXPECT_EQ(std::to_string(pieces) + " / " + std::to_string(pieces), value("TorrentTotalPieces"));
    {
        QLockGuard g(job->lock);
        EXPECT_TRUE(job->pause);
    }
    entry.Stop();
}

// What a page just opened does to the views of single_32k's job: it asks for every view again
// and finds none of it yet.
void AskForEveryView(QWorkThread& job, bool ask = true) {
    QJobSharedAccess s = job.Shared();
    if (ask) s->DetailLinesWanted = s->FileRowsWanted = s->PieceViewWanted = s->PeerRowsWanted = 1;
    s->DetailLines.Clear();
    s->FileRows.ForEachAndFree(&DeleteFileLogItem, nullptr);
    s->PublishedPieceBits.Free();
}

// "asked" while a view waits to be built, "built" once every one was from the job's figures
// (its lines with the 100,000 bytes, its one file, its four pieces), "empty" when none was.
std::string Views(QWorkThread& job) {
    QJobSharedAccess s = job.Shared();
    if (s->DetailLinesWanted || s->FileRowsWanted || s->PieceViewWanted || s->PeerRowsWanted)
        return "asked";
    const std::string left = DetailValue(job, "TorrentUnDownloaded");
    const bool lines = left.size() > 9 && left.substr(left.size() - 9) == " / 100000";
    const bool files = s->FileRows.count == 1;
    const bool pieces = s->PublishedPieceBits.size == 1;
    if (lines && files && pieces) return "built";
    return s->DetailLines.Count() == 0 && s->FileRows.count == 0 && !pieces ? "empty" : "partly";
}

// A job whose tracker refuses retries for an hour with the default settings, and before it
// checked its data: a page opened meanwhile asks for its views, and the job builds them by its
// next service point, whatever it does then. Nobody asking, it builds nothing.
TEST_F(JobRunTest, AJobWhoseTrackerRefusesBuildsTheViewsAskedOfItByItsNextServicePoint) {
    qtest::ManualClock clock;
    QItemTagEx entry;
    CheckPassJob* job = RefusedJob(entry);

    // The window's part, played at the job's own service points: at the first point of each
    // phase it asks for every view (the last phase only empties them), and the next point
    // tells what the job built in between.
    struct Phase {
        const char* name;
        std::function<bool(CheckPassJob&)> now;
        bool ask;
    };
    const Phase phases[] = {
        {"check pass", [](CheckPassJob& j) { return j.InCheckPass(); }, true},
        {"refused announce",
         [](CheckPassJob& j) { return j.status.State == jsAnnouncing && !HasLine(j, kRetryLine); },
         true},
        {"retry wait", [](CheckPassJob& j) { return j.InRetryWait(); }, true},
        {"retry wait, nothing asked", [](CheckPassJob& j) { return j.InRetryWait(); }, false},
    };
    const size_t kPhases = sizeof phases / sizeof phases[0];
    size_t next = 0;
    std::string pending;
    std::vector<std::string> seen;
    std::atomic<size_t> looked{0};
    job->onService = [&](TracingJob& t) {
        auto& j = static_cast<CheckPassJob&>(t);
        if (!pending.empty()) {
            seen.push_back(pending + ": " + Views(j));
            pending.clear();
            ++looked;
        }
        if (next < kPhases && phases[next].now(j)) {
            AskForEveryView(j, phases[next].ask);
            pending = phases[next++].name;
        }
    };
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return looked == kPhases; }, 20000));
    entry.Stop();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"check pass: built", "refused announce: built",
                                        "retry wait: built", "retry wait, nothing asked: empty"}));
}

// A job paused before its transfer still builds the views that a page asks for.
TEST_F(JobRunTest, AJobPausedInItsCheckOrItsRetryWaitBuildsTheViewsAskedOfIt) {
    struct Case {
        const char* where;
        int32_t state;
    };
    const Case cases[] = {{"check pass", jsChecking}, {"retry wait", jsAnnouncing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        qtest::ManualClock clock;
        QItemTagEx entry;
        CheckPassJob* job = RefusedJob(entry);
        std::atomic<bool> paused{false};
        job->onService = [&](TracingJob& t) {
            auto& j = static_cast<CheckPassJob&>(t);
            if (!paused && (c.state == jsChecking ? j.InCheckPass() : j.InRetryWait())) {
                j.pause = true;  // as the window does, under the job lock
                paused = true;
            }
        };
        ASSERT_TRUE(entry.Start());
        ASSERT_TRUE(WaitFor([&] { return paused.load(); }, 20000));
        AskForEveryView(*job);  // once the job waits in its pause: it holds the lock until then
        EXPECT_TRUE(WaitFor([&] { return Views(*job) == "built"; }, 20000)) << Views(*job);
        EXPECT_EQ(c.state, PublishedState(job));
        {
            QLockGuard g(job->lock);
            EXPECT_TRUE(job->pause);
        }
        entry.Stop();
    }
}

// A job stopped before its transfer ends with views of its end, as one stopped in its transfer
// does: stopped in its retry wait, its lines tell that it stopped and its files and pieces stay;
// stopped in its check, they show what the check had found (here, at the first service point
// after a piece was found: the two pieces in place, after the file has been read). No page asks
// for a view meanwhile. Only the job whose check completed stores its resume records as it ends.
TEST_F(JobRunTest, AJobStoppedBeforeItsTransferEndsWithViewsOfItsEnd) {
    struct Case {
        const char* where;
        const char* end;  // status line, file rows and piece bits published at the end
        bool records;     // the job's end wrote its resume records
    };
    const std::string stopped = EngineText("STOPPED").Str();
    const Case cases[] = {
        {"retry wait", "Status=STOPPED files=1 pieces=1100", true},
        {"check pass", "Status=STOPPED files=1 pieces=1100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        qtest::ManualClock clock;
        QItemTagEx entry;
        CheckPassJob* job = RefusedJob(entry);
        const bool inCheck = std::string(c.where) == "check pass";
        job->onService = [&](TracingJob& t) {
            auto& j = static_cast<CheckPassJob&>(t);
            QJobSharedAccess s = j.Shared();  // another page is shown: nothing is asked
            s->DetailLinesWanted = s->FileRowsWanted = s->PieceViewWanted = s->PeerRowsWanted = 0;
            if (inCheck && j.InCheckPass() && j.storage.donePieces > 0) j.stop = true;
        };
        ASSERT_TRUE(entry.Start());
        if (!inCheck) {
            ASSERT_TRUE(WaitFor([&] { return HasLine(*job, kRetryLine); }, 20000));
            entry.Stop();
        }
        ASSERT_TRUE(WaitFor([&] { return Ended(job); }, 20000));
        std::string end;
        {
            QJobSharedAccess s = job->Shared();
            std::string status = DetailValue(*job, "TorrentMyStatus");
            if (status == stopped) status = "STOPPED";
            end = "Status=" + status + " files=" + std::to_string(s->FileRows.count) + " pieces=";
            for (int32_t i = 0; i < s->PublishedPieceBits.size * 8 && i < 4; ++i)
                end += s->PublishedPieceBits.Get(i) ? '1' : '0';
        }
        EXPECT_EQ(c.end, end);
        EXPECT_EQ(c.records, std::filesystem::exists(box.Path("job.torrent.bits")));
        std::filesystem::remove(box.Path("job.torrent.bits"));
        std::filesystem::remove(box.Path("job.torrent.part"));
    }
}

TEST_F(JobRunTest, ListenerAcceptsUpToItsLimitAndRefusesTheNext) {
    QItemTagEx entry;
    MakeEntry(entry, Torrent(tracker.AnnounceUrl()), true);
    entry.Option.Control.MaxDownload = 1;  // limit: MaxDownload + 2 = 3
    entry.Option.Control.MaxUpload = 0;
    TracingJob* job = Tracing(entry);
    ASSERT_TRUE(entry.Start());
    ASSERT_TRUE(WaitFor([&] { return PublishedState(job) == 7; }, 20000));
    int port;
    {
        QJobSharedAccess shared = job->Shared();
        port = shared->published.ListenPort;
    }
    ASSERT_GT(port, 0);
    // The handshake's fixed head, written out by hand: 19, the protocol, 8 zero bytes, and
    // single_32k.torrent's info hash.
    const std::string head = std::string(
                                 "\x13"
                                 "BitTorrent protocol") +
                             std::string(8, '\0') +
                             std::string(
                                 "\x13\x3e\xe7\x47\xee\xf8\x7a\xbb\xfd\xac\xcb\xb1\x06\x9c"
                                 "\x3a\x23\xd0\xfd\x74\x1a",
                                 20);
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        int fd = Dial("127.0.0.2", port);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        bool closed = false;
        std::string got = ReadFor(fd, 68, 5000, &closed);
        ASSERT_EQ(68u, got.size()) << "connection " << i;
        EXPECT_EQ(head, got.substr(0, 48));
        EXPECT_EQ(std::string("\0\0QV", 4), got.substr(48, 4));
    }
    int fourth = Dial("127.0.0.2", port);
    ASSERT_GE(fourth, 0);
    bool closed = false;
    std::string got = ReadFor(fourth, 68, 5000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(got.empty());
    ::close(fourth);
    for (int fd : fds) ::close(fd);
    entry.Stop();
}

// Two jobs on the same torrent against opentracker (Debian), both speaking from 127.0.0.2 on
// their own ports: each finds the other as a candidate; both being complete, the connection
// between them closes at the bit field and the candidate is marked closed, so the ".seeds"
// files do not remember it.
TEST_F(JobRunTest, TwoJobsFindEachOtherThroughOpentracker) {
    const char* program = "/usr/bin/opentracker";
    ASSERT_TRUE(qtest::HaveProgram(program)) << "needs the Debian package opentracker";
    box.WriteFile("whitelist", "133ee747eef87abbfdaccbb1069c3a23d0fd741a\n");
    // The tracker reads the list after it dropped to the user "nobody".
    ::chmod(box.Dir().c_str(), 0755);
    ::chmod(box.Path("whitelist").c_str(), 0644);
    qtest::ChildProcess opentracker;
    int port = 0;
    for (int attempt = 0; attempt < 3 && !port; ++attempt) {
        int p = qtest::FreeLoopbackPort();
        std::vector<std::string> args = {
            program,           "-i", "127.0.0.1",          "-p", std::to_string(p), "-P",
            std::to_string(p), "-w", box.Path("whitelist")};
        if (::geteuid() == 0) args.insert(args.end(), {"-u", "nobody"});
        ASSERT_TRUE(opentracker.Start(args, box.Path("opentracker.log"), box.Dir()));
        if (qtest::WaitForPort(p, 3000))
            port = p;
        else
            opentracker.Stop();
    }
    ASSERT_NE(0, port) << "opentracker did not start: " << box.ReadFile("opentracker.log");
    const std::string announce = "http://127.0.0.1:" + std::to_string(port) + "/announce";
    // The tracker reads its whitelist in the background after it starts: until then it refuses.
    for (int i = 0; i < 50; ++i) {
        QMemoryStream body, header;
        std::string probe = announce +
                            "?info_hash=%13%3e%e7G%ee%f8z%bb%fd%ac%cb%b1%06%9c%3a%23%d0%fdt%1a"
                            "&peer_id=-XX0000-probeprobepr&port=1&uploaded=0&downloaded=0&left=0";
        HttpGet(QString(probe.c_str()), body, header, nullptr, nullptr, nullptr, nullptr, 65536);
        if (std::string(body.c_str()).find("failure reason") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    qtest::ManualClock clock;  // the seeds' later announces come after minutes
    Engine().RememberSeeds = true;
    const std::string torrent = Torrent(announce);
    QItemTagEx entries[2];
    TracingJob* jobs[2];
    for (int i = 0; i < 2; ++i) {
        std::string dir = box.Path("job" + std::to_string(i) + "/");
        sys::MakeDirectory(dir.c_str());
        jobtest::MakeSingleData(dir);
        jobtest::WriteFile(dir + "job.torrent", torrent);
        entries[i].Torrent = QString((dir + "job.torrent").c_str());
        entries[i].Option.SaveTo = QString(dir.c_str());
        jobs[i] = Tracing(entries[i]);
    }
    ASSERT_TRUE(entries[0].Start());
    ASSERT_TRUE(WaitFor([&] { return PublishedState(jobs[0]) == 7; }, 20000));
    ASSERT_TRUE(entries[1].Start());
    auto candidates = [&](int i) {
        QJobSharedAccess shared = jobs[i]->Shared();
        return shared->published.ValidCandidates;
    };
    // The first seed hears of the second at its next announce, half an hour of the jobs' time
    // away: the test moves the clock on while it waits.
    auto later = [&] { clock.Advance(2000); };
    EXPECT_TRUE(WaitFor(
        [&] {
            later();
            return candidates(0) >= 1 && candidates(1) >= 1;
        },
        30000))
        << candidates(0) << " " << candidates(1);
    EXPECT_TRUE(HasLine(*jobs[0], "1|Update peer info from Tracker ..."));
    EXPECT_TRUE(HasLine(*jobs[0], "6|Uploading..."));
    // A log past 400 entries is emptied at the next scheduling turn.
    {
        QJobSharedAccess shared = jobs[0]->Shared();
        for (int i = 0; i < 402; ++i) shared->JobLog.Add("x", 1, 1);
        shared->LogReset = 0;
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            later();
            QJobSharedAccess shared = jobs[0]->Shared();
            return shared->LogReset == 1 && shared->JobLog.Count() < 400;
        },
        20000));
    int ports[2];
    for (int i = 0; i < 2; ++i) {
        QJobSharedAccess shared = jobs[i]->Shared();
        ports[i] = shared->published.ListenPort;
        EXPECT_EQ("127.0.0.2", shared->published.LocalAddress.Str());
    }
    EXPECT_NE(ports[0], ports[1]);
    for (auto& e : entries) e.Stop();
    opentracker.Stop();

    for (int i = 0; i < 2; ++i) {
        std::string seeds =
            jobtest::ReadFile(box.Path("job" + std::to_string(i) + "/job.torrent.seeds"));
        const std::string other =
            "2:ip9:127.0.0.24:porti" + std::to_string(ports[1 - i]) + "e2:id20:";
        EXPECT_EQ(std::string::npos, seeds.find(other)) << "job " << i << ": " << seeds;
    }
}

}  // namespace
