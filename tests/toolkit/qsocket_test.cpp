#include "toolkit/qsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/syssocket.h"
#include "tests/support/httpserver.h"

namespace {

const uint32_t kLoop = htonl(INADDR_LOOPBACK);

uint32_t Addr(const char* dotted) {
    return inet_addr(dotted);
}

// Calls `step` until it gives a non-zero answer or two seconds pass.
template <class F>
int32_t Until(F step) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int32_t r = 0;
    while ((r = step()) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
}

// A port on 127.0.0.1 that refuses connections for as long as the object lives: bound, never
// listening, so no other test can take it meanwhile.
struct ClosedPort {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    ClosedPort() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~ClosedPort() { ::close(fd); }
};

TEST(QSocketTest, FormatDottedAddressPrintsMemoryOrder) {
    char buffer[20];
    EXPECT_STREQ("10.0.0.1", FormatDottedAddress(buffer, Addr("10.0.0.1")));
    EXPECT_STREQ("255.255.255.255", FormatDottedAddress(buffer, 0xFFFFFFFFu));
    EXPECT_STREQ("", FormatDottedAddress(nullptr, 1));
}

TEST(QSocketTest, ResolveHostTakesDottedQuadsAndNames) {
    EXPECT_EQ(Addr("127.0.0.1"), QSocket::ResolveHost("127.0.0.1"));
    EXPECT_EQ(Addr("127.0.0.1"), QSocket::ResolveHost("localhost"));
    EXPECT_EQ(0xFFFFFFFFu, QSocket::ResolveHost(""));
    EXPECT_EQ(0xFFFFFFFFu, QSocket::ResolveHost(nullptr));
    EXPECT_EQ(0xFFFFFFFFu, QSocket::ResolveHost("no-such-host.invalid"));
}

TEST(QSocketTest, ConnectAndListenRefuseBadArguments) {
    struct Case {
        const char* address;
        int port;
    };
    const Case cases[] = {
        {"0.0.0.0", 80},          // no address
        {"255.255.255.255", 80},  // never valid
        {"127.0.0.1", 0},         // port below range
        {"127.0.0.1", 65536},     // port above range
    };
    for (const Case& c : cases) {
        QSocket s;
        EXPECT_FALSE(s.Connect(Addr(c.address), c.port, false, nullptr))
            << c.address << ":" << c.port;
        EXPECT_EQ(-1, s.handle);
        EXPECT_EQ(0u, s.peerAddress);
    }
    QSocket l;
    EXPECT_FALSE(l.Listen(qtest::FreeLoopbackPort(), 0));
    EXPECT_EQ(-1, l.handle);
    EXPECT_FALSE(l.Listen(0, kLoop));
}

TEST(QSocketTest, ConnectAcceptAndTransfer) {
    QSocket listener;
    int port = 0;
    for (int i = 0; i < 5 && !listener.listening; ++i)
        listener.Listen(port = qtest::FreeLoopbackPort(), kLoop);
    ASSERT_TRUE(listener.listening);
    EXPECT_EQ(nullptr, listener.Accept());  // nobody connected yet: a poll, no wait

    QSocket client;
    ASSERT_TRUE(client.Connect(kLoop, port, false, nullptr));
    std::unique_ptr<QSocket> server;
    Until([&] {
        server.reset(listener.Accept());
        return server ? 1 : 0;
    });
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->connected);
    EXPECT_EQ(kLoop, server->peerAddress);
    EXPECT_EQ("127.0.0.1", server->host.Str());
    EXPECT_EQ(port, server->localPort);

    // The accepted socket never blocks: non-blocking mode is set on it, so a read with no data
    // comes back at once with nothing.
    EXPECT_NE(0, ::fcntl(server->handle, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(0, server->Receive(-1));

    ASSERT_TRUE(client.QueueSend("hello", 5));
    EXPECT_EQ(5, Until([&] { return client.SendPending(nullptr, -1); }));
    EXPECT_TRUE(client.connected);
    EXPECT_NE(0, client.connectTime);
    EXPECT_EQ(5, Until([&] { return server->Receive(-1); }));
    // Receive answers with the whole buffered length: unconsumed bytes are seen again.
    EXPECT_EQ(4, client.SendPending(" you", 4));
    EXPECT_EQ(9, Until([&] { return server->Receive(-1) == 9 ? 9 : 0; }));
    EXPECT_STREQ("hello you", reinterpret_cast<char*>(server->receiveData));
    EXPECT_EQ(9u, server->bytesReceived);
    EXPECT_EQ(9u, client.bytesSent);

    // The peer closes: -1 even with data buffered, and the bytes stay readable.
    client.Close();
    EXPECT_EQ(-1, Until([&] { return server->Receive(-1) == 9 ? 0 : -1; }));
    EXPECT_TRUE(server->peerClosed);
    EXPECT_EQ(-1, server->handle);
    EXPECT_EQ(9, server->receiveLength);
    EXPECT_STREQ("hello you", reinterpret_cast<char*>(server->receiveData));
}

// A connection that ends with its reply holds the reply's bytes for the close: the client sees
// nothing before it, then the bytes and the orderly end together.
TEST(QSocketTest, LastBytesLeaveWithTheClose) {
    QSocket listener;
    int port = 0;
    for (int i = 0; i < 5 && !listener.listening; ++i)
        listener.Listen(port = qtest::FreeLoopbackPort(), kLoop);
    ASSERT_TRUE(listener.listening);
    QSocket client;
    ASSERT_TRUE(client.Connect(kLoop, port, false, nullptr));
    std::unique_ptr<QSocket> server;
    Until([&] {
        server.reset(listener.Accept());
        return server ? 1 : 0;
    });
    ASSERT_TRUE(server);

    server->closesAfterSend = true;
    EXPECT_EQ(5, server->SendPending("reply", 5));
    EXPECT_EQ(0, server->sendLength);
    int unsent = 0;  // taken by the system, not sent yet (it would go by itself after an RTO)
    ASSERT_EQ(0, ::ioctl(server->handle, SIOCOUTQNSD, &unsent));
    EXPECT_EQ(5, unsent);
    server->Close();
    pollfd p{client.handle, POLLIN, 0};
    ASSERT_EQ(1, ::poll(&p, 1, 5000));
    char buf[16];
    EXPECT_EQ(5, ::recv(client.handle, buf, sizeof buf, 0));
    EXPECT_EQ(0, ::recv(client.handle, buf, sizeof buf, MSG_DONTWAIT));  // the end is there too
}

TEST(QSocketTest, NonBlockingConnectToClosedPortFailsOnNextTransfer) {
    ClosedPort closed;
    const int port = closed.port;
    QSocket a;
    if (a.Connect(kLoop, port, false, nullptr)) {
        EXPECT_FALSE(a.connected);
        ASSERT_TRUE(a.QueueSend("x", 1));
        EXPECT_EQ(-1, Until([&] { return a.SendPending(nullptr, -1); }));
        EXPECT_EQ(-1, a.handle);
    }
    QSocket b;
    if (b.Connect(kLoop, port, false, nullptr)) {
        EXPECT_EQ(-1, Until([&] { return b.Receive(-1); }));
    }
}

TEST(QSocketTest, ConsumeShrinksReblocksAndFrees) {
    struct Case {
        int32_t consume;
        int32_t rest;
        int32_t capacity;
    };
    const Case cases[] = {
        {99000, 1000, 1024},     // ten times too large, small rest: a 1 KiB block
        {95000, 5000, 6024},     // ten times too large: rest plus 1 KiB
        {50000, 50000, 100000},  // still fits well: moved to the front of the same block
        {100000, 0, 0},          // nothing left: the block goes back to the pool
        {200000, 0, 0},          // a count past the end is clamped
    };
    for (const Case& c : cases) {
        QSocket s;
        ASSERT_TRUE(s.ReserveReceive(100000 - 1024));
        ASSERT_EQ(100000, s.receiveCapacity);
        for (int i = 0; i < 100000; ++i) s.receiveData[i] = static_cast<uint8_t>(i % 251);
        s.receiveLength = 100000;
        s.ConsumeReceived(c.consume);
        EXPECT_EQ(c.rest, s.receiveLength) << c.consume;
        EXPECT_EQ(c.capacity, s.receiveCapacity) << c.consume;
        if (c.rest > 0) {
            EXPECT_EQ(static_cast<uint8_t>(c.consume % 251), s.receiveData[0]);
            EXPECT_EQ(0, s.receiveData[c.rest]);  // zero byte after the data
        } else {
            EXPECT_EQ(nullptr, s.receiveData);
        }
    }
    QSocket s;
    s.ConsumeSent(-1);  // no block: nothing happens
    EXPECT_EQ(nullptr, s.sendData);
    EXPECT_FALSE(s.QueueSend("x", 1));  // no handle, no peer
}

// A backend that reports a chosen list of interface addresses and passes all else through.
class FakeInterfaces : public sys::NetBackend {
  public:
    std::vector<uint32_t> addresses;
    int InterfaceAddresses(uint32_t* out, int max) override {
        int n = 0;
        for (uint32_t a : addresses)
            if (n < max) out[n++] = a;
        return n;
    }
};

TEST(QSocketTest, LocalHostAddressSkipsLoopback) {
    FakeInterfaces fake;
    sys::NetBackend* previous = sys::SetNetBackend(&fake);
    fake.addresses = {Addr("127.0.0.1"), Addr("10.0.0.1"), Addr("10.0.0.2")};
    EXPECT_EQ(Addr("10.0.0.1"), LocalHostAddress(0));
    EXPECT_EQ(Addr("10.0.0.2"), LocalHostAddress(1));
    EXPECT_EQ(Addr("10.0.0.2"), LocalHostAddress(5));   // fewer: the last
    EXPECT_EQ(Addr("10.0.0.2"), LocalHostAddress(-1));  // negative: the last
    EXPECT_EQ(Addr("10.0.0.1"), QSocket::LocalHostAddress());
    fake.addresses = {Addr("127.0.0.1")};
    EXPECT_EQ(Addr("127.0.0.1"), QSocket::LocalHostAddress());
    fake.addresses = {};
    EXPECT_EQ(Addr("127.0.0.1"), QSocket::LocalHostAddress());
    sys::SetNetBackend(previous);
}

// Raises the descriptor limit for a test's scope (within the hard limit).
struct FileLimit {
    rlimit old{};
    bool raised = false;
    explicit FileLimit(rlim_t want) {
        ::getrlimit(RLIMIT_NOFILE, &old);
        rlimit r = old;
        if (r.rlim_cur < want) r.rlim_cur = std::min<rlim_t>(want, r.rlim_max);
        raised = ::setrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur >= want;
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &old); }
};

TEST(QMultiSelectorTest, SkipsAddsPastTheSetSizeAndHandlesHighDescriptors) {
    FileLimit limit(2048);
    ASSERT_TRUE(limit.raised) << "the hard descriptor limit is below 2048";
    // 300 socket pairs, each QSocket end moved above descriptor 1024.
    constexpr int kCount = 300;
    std::vector<std::unique_ptr<QSocket>> sockets;
    std::vector<int> peers;
    for (int i = 0; i < kCount; ++i) {
        int sv[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv));
        int high = ::fcntl(sv[0], F_DUPFD_CLOEXEC, 1100);
        ASSERT_GE(high, 1100);
        ::close(sv[0]);
        auto s = std::make_unique<QSocket>();
        s->handle = high;
        s->peerAddress = kLoop;
        s->peerPort = 1000 + i;
        s->connected = true;
        sockets.push_back(std::move(s));
        peers.push_back(sv[1]);
    }
    QMultiSelector selector;
    selector.round = 7;
    for (auto& s : sockets) selector.AddRead(*s);
    EXPECT_EQ(kCount, selector.count);
    EXPECT_EQ(256, selector.readSet.count);
    EXPECT_EQ(256, selector.errorSet.count);
    EXPECT_EQ(7, sockets[kCount - 1]->selectRound);
    EXPECT_GE(selector.maxHandle, 1100u + kCount - 1);

    // Data waits on one socket inside the set and one past it: only the first is reported.
    ASSERT_EQ(1, ::send(peers[10], "a", 1, MSG_NOSIGNAL));
    ASSERT_EQ(1, ::send(peers[280], "b", 1, MSG_NOSIGNAL));
    EXPECT_TRUE(selector.Select(1));
    EXPECT_TRUE(selector.IsReadable(*sockets[10]));
    EXPECT_FALSE(selector.IsReadable(*sockets[280]));
    EXPECT_FALSE(selector.IsReadable(*sockets[11]));
    EXPECT_EQ(1, selector.readSet.count);

    // Read-write adds fill the write set the same way; a listener is refused there.
    selector.Clear();
    EXPECT_EQ(8, selector.round);
    EXPECT_EQ(0, selector.count);
    for (auto& s : sockets) selector.AddReadWrite(*s);
    EXPECT_EQ(2 * kCount, selector.count);
    EXPECT_EQ(256, selector.writeSet.count);
    EXPECT_TRUE(selector.Select(0));
    EXPECT_TRUE(selector.IsWritable(*sockets[0]));

    // Descriptor 0 is a socket like any other.
    int savedStdin = ::dup(0);
    int sv[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    ASSERT_EQ(0, ::dup2(sv[0], 0));
    ::close(sv[0]);
    QSocket zero;
    zero.handle = 0;
    zero.peerAddress = kLoop;
    zero.peerPort = 1;
    selector.Clear();
    selector.AddRead(zero);
    EXPECT_EQ(1, selector.count);
    ASSERT_EQ(1, ::send(sv[1], "z", 1, MSG_NOSIGNAL));
    EXPECT_TRUE(selector.Select(1));
    EXPECT_TRUE(selector.IsReadable(zero));
    EXPECT_EQ(1, zero.Receive(-1));
    zero.Close();  // closes descriptor 0
    ::dup2(savedStdin, 0);
    ::close(savedStdin);
    ::close(sv[1]);

    QSocket none;  // no handle: only its round is cleared
    none.selectRound = 5;
    selector.AddRead(none);
    EXPECT_EQ(0, none.selectRound);
    QMultiSelector empty;
    EXPECT_FALSE(empty.Select(1));  // nothing to wait for

    for (int fd : peers) ::close(fd);
}

TEST(QMultiSelectorTest, ListenerReadyWhenClientWaits) {
    QSocket listener;
    int port = qtest::FreeLoopbackPort();
    ASSERT_TRUE(listener.Listen(port, kLoop));
    QMultiSelector selector;
    selector.round = 1;
    selector.AddRead(listener);
    EXPECT_FALSE(selector.Select(0));
    selector.Clear();
    selector.AddReadWrite(listener);  // a listener has no peer: refused
    EXPECT_EQ(0, selector.count);
    int fd = qtest::ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    selector.Clear();
    selector.AddRead(listener);
    EXPECT_TRUE(selector.Select(2));
    EXPECT_TRUE(selector.IsReadable(listener));
    ::close(fd);
}

}  // namespace
