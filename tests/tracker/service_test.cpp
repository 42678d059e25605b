// The service over loopback: a real listener on 127.0.0.1, clients that write hand-made
// requests, short time-outs and a temporary state folder.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sysclock.h"
#include "tests/support/sandbox.h"
#include "tests/tracker/trackerhelpers.h"
#include "toolkit/qsocket.h"
#include "tracker/core/consolelog.h"

namespace {

using trk::Bytes20;

const std::string kHead =
    "HTTP/1.0 200 OK\r\nServer: BitTorrent/Quorlavin\r\nContent-Type: text/plain\r\n"
    "Pragma: no-cache\r\nConnection: close\r\n\r\n";
const std::string k402 = "HTTP/1.0 402 BadRequest\r\nConnection: close\r\n\r\n";
const std::string k404 = "HTTP/1.0 404 NotFound\r\nConnection: close\r\n\r\n";
const std::string kEmptyList = "d10:done peersi0e8:intervali1800e9:num peersi0e5:peerslee";

std::string AnnounceQuery(char id, int port, const std::string& extra = "") {
    return "info_hash=" + Bytes20('H') + "&peer_id=" + Bytes20(id) +
           "&port=" + std::to_string(port) + extra;
}

struct TrackerServiceTest : trk::ServiceTest {
    void SetUp() override {
        ServiceTest::SetUp();
        t.SocketTimeout = 1;
    }
    std::string Get(const std::string& target) {
        return trk::Request(port, "GET " + target + " HTTP/1.0\r\n\r\n");
    }
};

TEST_F(TrackerServiceTest, RequestDispatch) {
    Start();
    struct Case {
        std::string request;
        std::string reply;  // "" = closed without a byte
    };
    const std::string good = AnnounceQuery('A', 6881);
    const Case cases[] = {
        {"POST /announce HTTP/1.0\r\n\r\n", k402},                  // not a GET
        {"GET /scrape HTTP/1.0\r\n\r\n", k404},                     // unknown path
        {"GET /announcement?" + good + " HTTP/1.0\r\n\r\n", k404},  // longer than the path
        {"get /ANNOUNCE?" + good + " HTTP/1.1\r\n\r\n", kHead + kEmptyList},  // case is ignored
        {"GET http://127.0.0.1:1/announce?" + AnnounceQuery('B', 6882) + " HTTP/1.0\r\n\r\n",
         kHead +
             "d10:done peersi1e8:intervali1800e9:num peersi1e5:peersld2:ip9:127.0.0.17:peer id20:" +
             Bytes20('A') + "4:porti6881eeee"},              // an absolute URL
        {"GET /announce?" + good + "\r\n\r\n", ""},          // no version word
        {"GET announce?" + good + " HTTP/1.0\r\n\r\n", ""},  // no leading '/'
        {"GET http://127.0.0.1 HTTP/1.0\r\n\r\n", ""},       // a URL without a path
        {"GET /query?info_hash=" + Bytes20('H') + " HTTP/1.0\r\n\r\n",
         "HTTP/1.0 200 OK\r\nServer: BitTorrent/Quorlavin\r\nContent-Type: text/plain\r\n"
         "Connection: close\r\n\r\n2 2 0"},  // the query path
        {"GET /announce?port=1 HTTP/1.0\r\n\r\n",
         kHead + "d14:failure reason17:missing info_hashe"},  // refused
        {std::string(1025, 'G'), ""},                         // no line end in 1024
    };
    for (const Case& c : cases)
        EXPECT_EQ(trk::Request(port, c.request), c.reply) << c.request.substr(0, 60);

    t.QueryFormat.Clear();  // without a format the query path is unknown
    EXPECT_EQ(Get("/query?info_hash=" + Bytes20('H')), k404);
}

TEST_F(TrackerServiceTest, SilentClientIsDroppedAfterTheTimeout) {
    Start();
    trk::Client c(port);
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send("GET /annou"));
    bool closed = false;
    auto begin = std::chrono::steady_clock::now();
    std::string reply = c.ReadAll(6.0, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reply, "");
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_TRUE(WaitFor("[Socket Deleted]: 127.0.0.1 : ")) << log;
}

// A client that closes its side before sending a byte is reset: it keeps no TIME_WAIT port for
// a connection that asked nothing. One that sent part of a request is closed in order.
TEST_F(TrackerServiceTest, ClientClosingBeforeItsFirstByteIsReset) {
    Start();
    struct Case {
        std::string sent;
        int error;  // what the client's read then gives: 0 an orderly end
    };
    const Case cases[] = {
        {"", ECONNRESET},         // nothing sent
        {"GET /annou", 0},        // part of a request line
        {"GET /scrape HTTP", 0},  // all but the line end
    };
    for (const Case& c : cases) {
        trk::Client client(port);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(c.sent));
        ASSERT_EQ(::shutdown(client.fd(), SHUT_WR), 0);
        pollfd p{client.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << c.sent;
        char byte;
        errno = 0;
        EXPECT_LE(::recv(client.fd(), &byte, 1, 0), 0) << c.sent;
        EXPECT_EQ(errno, c.error) << c.sent;
    }
    EXPECT_TRUE(WaitFor("[Socket Deleted]: 127.0.0.1 : ", 3)) << log;
}

TEST_F(TrackerServiceTest, StopSavesChangedJobsAndARestartReloadsThem) {
    Start();
    EXPECT_EQ(Get("/announce?" + AnnounceQuery('A', 6881, "&left=0")), kHead + kEmptyList);
    EXPECT_NE(Get("/announce?" + AnnounceQuery('B', 6882, "&left=5")).find("e9:num peersi1e"),
              std::string::npos);
    ASSERT_TRUE(WaitFor("[Client OK]: BBBBBBBBBBBBBBBBBBBB")) << log;
    t.StopAndWait();
    ASSERT_TRUE(WaitFor("Service Stop...OK!")) << log;
    std::string hex;
    for (int i = 0; i < 20; ++i) hex += "48";
    EXPECT_NE(log.find("[Save]: " + box.Dir() + hex + ".psr OK!"), std::string::npos) << log;
    EXPECT_EQ(t.Jobs.count, 0);
    EXPECT_EQ(t.JobCount, 0);
    EXPECT_EQ(t.PeerCount, 0);
    EXPECT_EQ(box.ReadFile(hex + ".psr"),
              "d9:info_hash20:" + Bytes20('H') + "5:peersl" +
                  "d2:ip9:127.0.0.17:peer id20:" + Bytes20('A') + "4:porti6881e3:pppi1ee" +
                  "d2:ip9:127.0.0.17:peer id20:" + Bytes20('B') + "4:porti6882ee" + "ee");

    log.clear();
    Start();
    EXPECT_EQ(Get("/query?info_hash=" + Bytes20('H')),
              "HTTP/1.0 200 OK\r\nServer: BitTorrent/Quorlavin\r\nContent-Type: text/plain\r\n"
              "Connection: close\r\n\r\n2 1 0");
}

TEST_F(TrackerServiceTest, AnnouncesAreAnsweredWhileTheStateFilesAreBeingWritten) {
    std::atomic<bool> held{false};
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    t.SaveInterval = 1;
    t.Writer.BeforeBatch = [&] {
        held = true;
        open.wait();  // the disk is slow: the first batch takes until the test lets it go
    };
    Start();
    EXPECT_EQ(Get("/announce?" + AnnounceQuery('A', 6881, "&left=0")), kHead + kEmptyList);
    for (int i = 0; i < 500 && !held; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(held) << "no save began";
    // The writer is held mid-save, and the service answers all the same.
    EXPECT_NE(Get("/announce?" + AnnounceQuery('B', 6882, "&left=5")).find("e9:num peersi1e"),
              std::string::npos);
    gate.set_value();
    t.StopAndWait();
    t.Writer.BeforeBatch = nullptr;
    EXPECT_EQ(box.ReadFile(trk::HexOf('H') + ".psr"),
              "d9:info_hash20:" + Bytes20('H') + "5:peersl" +
                  "d2:ip9:127.0.0.17:peer id20:" + Bytes20('A') + "4:porti6881e3:pppi1ee" +
                  "d2:ip9:127.0.0.17:peer id20:" + Bytes20('B') + "4:porti6882ee" + "ee");
}

// The descriptor limit lowered for a scope, and put back.
struct DescriptorLimit {
    rlimit saved{};
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        low.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

rlim_t OpenDescriptors() {
    rlim_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

TEST_F(TrackerServiceTest, RunningOutOfDescriptorsKeepsTheListenerAndWaitsForACloseToServe) {
    Start();
    // The idle clients' own sockets exist before the limit falls; their connects need no more.
    constexpr int kIdle = 40;
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) idle.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int refused = 0;
    {
        DescriptorLimit limit(OpenDescriptors() + 12);  // room for about ten connections
        for (int fd : idle) ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_TRUE(WaitFor("[Socket Service]: No Free Descriptor!")) << log;
        // The connections past the limit are taken and closed at once, not left in the queue.
        // The service takes them one after another with its short pauses between: the bound
        // (a minute) leaves a busy machine room and ends as soon as they are all closed.
        std::vector<bool> closed(kIdle, false);
        for (int round = 0; round < 1200 && refused < kIdle - 20; ++round) {
            std::vector<pollfd> p;
            for (int fd : idle) p.push_back({fd, POLLIN, 0});
            if (::poll(p.data(), p.size(), 50) <= 0) continue;
            char byte;
            for (int i = 0; i < kIdle; ++i)
                if (!closed[i] && p[i].revents && ::recv(idle[i], &byte, 1, MSG_DONTWAIT) == 0) {
                    closed[i] = true;
                    ++refused;
                }
        }
        EXPECT_GE(refused, kIdle - 20);
        for (int fd : idle) ::close(fd);
        // Once the idle connections have gone, a good client is answered, still under the limit.
        std::string reply;
        for (int i = 0; i < 50 && reply.empty(); ++i) {
            reply = Get("/announce?" + AnnounceQuery('G', 6881));
            if (reply.find("HTTP/1.0 200") != 0) reply.clear();
        }
        EXPECT_EQ(reply, kHead + kEmptyList);
    }
    log += trk::Drain();
    EXPECT_EQ(log.find("[Socket Service]: Closed!"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Socket Service]: Started!"), log.rfind("[Socket Service]: Started!"))
        << log;
}

TEST(TrackerDescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    {
        DescriptorLimit limit(std::min<rlim_t>(1024, saved.rlim_max));
        ASSERT_TRUE(RaiseDescriptorLimit());
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    }
}

TEST_F(TrackerServiceTest, BusyPortFailsUntilItFrees) {
    int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    ASSERT_TRUE(t.Start(nullptr));
    EXPECT_TRUE(WaitFor("Listen Failed!", 2)) << log;
    EXPECT_EQ(log.find("[Socket Service]: Started!"), std::string::npos);
    ::close(blocker);
    ASSERT_TRUE(WaitFor("[Socket Service]: Started!")) << log;
    EXPECT_TRUE(WaitFor("[Listen]: 127.0.0.1 : " + std::to_string(port) + "\n")) << log;
    EXPECT_TRUE(WaitFor("[Waiting]: ")) << log;
    EXPECT_EQ(Get("/announce?" + AnnounceQuery('A', 6881)), kHead + kEmptyList);
}

TEST_F(TrackerServiceTest, ManyClientsAtOnceAreAllServed) {
    Start();
    std::vector<std::thread> clients;
    std::vector<std::string> replies(40);
    for (int i = 0; i < 40; ++i)
        clients.emplace_back([&, i] {
            std::string id = Bytes20('a');
            id[0] = static_cast<char>('A' + i % 26);
            id[1] = static_cast<char>('0' + i / 26);
            replies[i] =
                trk::Request(port, "GET /announce?info_hash=" + Bytes20('H') + "&peer_id=" + id +
                                       "&port=" + std::to_string(10000 + i) + " HTTP/1.0\r\n\r\n");
        });
    for (auto& c : clients) c.join();
    for (const std::string& r : replies) EXPECT_EQ(r.compare(0, kHead.size(), kHead), 0) << r;
    EXPECT_TRUE(WaitFor("[Client OK]: ", 40)) << log;
}

TEST_F(TrackerServiceTest, ClientResettingDuringALargeReply) {
    // Sixty thousand saved peers and no cap on the reply: megabytes to send, more than the
    // kernel takes at once.
    std::string body = "d9:info_hash20:" + Bytes20('H') + "5:peersl";
    for (int i = 0; i < 60000; ++i) {
        std::string id = "peer-" + std::to_string(100000 + i) + std::string(9, 'x');
        body += "d2:ip8:10.9.8.77:peer id20:" + id + "4:porti" + std::to_string(1000 + i) + "ee";
    }
    body += "ee";
    std::string hex;
    for (int i = 0; i < 20; ++i) hex += "48";
    box.WriteFile(hex + ".psr", body);
    t.MaxGive = 0;
    Start();
    for (int round = 0; round < 3; ++round) {
        trk::Client c(port, 4096);
        ASSERT_TRUE(c.Connected());
        ASSERT_TRUE(
            c.Send("GET /announce?" + AnnounceQuery('R', 7000 + round) + " HTTP/1.0\r\n\r\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.Reset();
    }
    std::string reply = Get("/announce?" + AnnounceQuery('Z', 9999, "&numwant=2"));
    EXPECT_EQ(reply.compare(0, kHead.size(), kHead), 0);
    EXPECT_NE(reply.find("e9:num peersi2e"), std::string::npos) << reply.substr(0, 300);
    EXPECT_TRUE(WaitFor("[Client OK]: ZZZZ")) << log;
    // None of the reset clients joined: their replies never left completely.
    EXPECT_EQ(log.find("[Client OK]: RRRR"), std::string::npos) << log;
    EXPECT_NE(log.find("[Socket Deleted]: 127.0.0.1"), std::string::npos) << log;
}

// Without the thread: the pass's steps driven one by one.
struct TrackerPassTest : TrackerServiceTest {
    QDownloader* AcceptOne() {
        for (int i = 0; i < 50 && t.Waiting.count == 0; ++i) t.SocketService();
        return t.Waiting.count == 1 ? t.Waiting.At<QDownloader>(0) : nullptr;
    }
};

TEST_F(TrackerPassTest, NewJobSurvivesASweepWhileItsReplyIsPending) {
    t.SocketService();
    ASSERT_TRUE(t.Listener.listening);
    trk::Client c(port, 4096);
    QDownloader* r = AcceptOne();
    ASSERT_NE(r, nullptr);
    // Fill the connection first so that the announce's reply has to wait behind it.
    int small = 4096;
    ::setsockopt(r->Socket->handle, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string filler(1 << 20, 'f');
    ASSERT_GE(r->Socket->SendPending(filler.data(), static_cast<int32_t>(filler.size())), 0);
    ASSERT_GT(r->Socket->sendLength, 0);
    std::string q = "info_hash=" + Bytes20('J') + "&peer_id=" + Bytes20('A') + "&port=1";
    EXPECT_EQ(r->HandleAnnounce(q.data()), 1);  // queued, still leaving
    ASSERT_EQ(t.Jobs.count, 1);

    int64_t now = sys::Now();
    t.SweepJobs(now);  // the job has no entry yet, but a connection points to it
    ASSERT_EQ(t.Jobs.count, 1);
    EXPECT_EQ(r->Job, t.Jobs.At<QTorrentJob>(0));

    std::thread reader([&] { c.ReadAll(5.0); });
    for (int i = 0; i < 500 && t.Waiting.count > 0; ++i) {
        t.SocketService();
        t.ServeClients(sys::Now());
    }
    reader.join();
    EXPECT_EQ(t.Waiting.count, 0);
    ASSERT_EQ(t.Jobs.count, 1);
    EXPECT_EQ(trk::Rows(t.Jobs.At<QTorrentJob>(0)), "127.0.0.1:1 A seed\n");
}

TEST_F(TrackerPassTest, ClosingDuringTheReplyNeverJoins) {
    t.SocketService();
    trk::Client c(port, 4096);
    QDownloader* r = AcceptOne();
    ASSERT_NE(r, nullptr);
    int small = 4096;
    ::setsockopt(r->Socket->handle, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string filler(1 << 20, 'f');
    r->Socket->SendPending(filler.data(), static_cast<int32_t>(filler.size()));
    std::string q = "info_hash=" + Bytes20('J') + "&peer_id=" + Bytes20('A') + "&port=1";
    EXPECT_EQ(r->HandleAnnounce(q.data()), 1);
    c.Reset();
    for (int i = 0; i < 100 && t.Waiting.count > 0; ++i) {
        t.SocketService();
        t.ServeClients(sys::Now());
    }
    EXPECT_EQ(t.Waiting.count, 0);
    t.SweepJobs(sys::Now());
    EXPECT_EQ(t.Jobs.count, 0);  // nobody joined, so the job went with the sweep
}

}  // namespace

namespace {

// With the helpers, a pass reads, answers and sends many connections at once: every client
// gets its whole reply, each peer joins once (a peer on three connections too), and none of
// them reads the end of its reply before it joined.
TEST_F(TrackerPassTest, ABusyPassServesEveryConnectionWithTheHelpers) {
    ASSERT_TRUE(t.Workers.Begin(2));
    t.SharedBatchMin = 4;  // this few connections still go to the helpers
    t.SocketService();
    ASSERT_TRUE(t.Listener.listening);
    const char ids[] = {'A', 'B', 'C', 'D', 'E', 'F', 'R', 'R', 'R'};
    std::vector<std::unique_ptr<trk::Client>> clients;
    for (char id : ids) {
        clients.push_back(std::make_unique<trk::Client>(port));
        ASSERT_TRUE(clients.back()->Connected());
        // The repeated peer announces from one port; the others each from their own.
        int peerPort = id == 'R' ? 7000 : 6000 + id;
        ASSERT_TRUE(clients.back()->Send("GET /announce?" + AnnounceQuery(id, peerPort) +
                                         " HTTP/1.0\r\n\r\n"));
    }
    std::vector<std::future<std::string>> replies;
    for (auto& c : clients)
        replies.push_back(std::async(std::launch::async, [&c] { return c->ReadAll(30.0); }));
    for (int i = 0; i < 2000 && (t.Waiting.count > 0 || i < 20); ++i) {
        t.SocketService();
        t.ServeClients(sys::Now());
    }
    EXPECT_EQ(t.Waiting.count, 0);
    for (auto& r : replies) {
        std::string reply = r.get();
        EXPECT_EQ(reply.compare(0, kHead.size(), kHead), 0) << reply;
        EXPECT_EQ(reply.substr(reply.size() - 2), "ee") << reply;
    }
    ASSERT_EQ(t.Jobs.count, 1);
    std::string rows = trk::Rows(t.Jobs.At<QTorrentJob>(0));
    for (char id : {'A', 'B', 'C', 'D', 'E', 'F'})
        EXPECT_NE(rows.find(":" + std::to_string(6000 + id) + " " + id + " seed\n"),
                  std::string::npos)
            << rows;
    EXPECT_NE(rows.find("127.0.0.1:7000 R seed\n"), std::string::npos) << rows;
    EXPECT_EQ(t.Jobs.At<QTorrentJob>(0)->Peers.size(), 7u) << rows;
    log += trk::Drain();
    size_t oks = 0;
    for (size_t at = log.find("[Client OK]: RRRR"); at != std::string::npos;
         at = log.find("[Client OK]: RRRR", at + 1))
        ++oks;
    EXPECT_EQ(oks, 1u) << log;
    t.Workers.Shutdown();
}

}  // namespace
