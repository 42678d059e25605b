/*
 * Tests the HTTP proxy support in layers: Base64 encoding for Basic authorisation, the text of the
 * tunnel request, parsing of the proxy's reply, and whole tunnels through a hand-written one-shot
 * proxy and through a real tinyproxy. The unit tests call QSocket's static builders directly. The
 * tunnel tests drive a QSocket through Connect, SendPending and Receive, polling with Until while
 * the other side works on its own thread or process. The tinyproxy fixture sets the global proxy
 * settings, and TearDown puts them back so that later tests connect directly.
 */
#include "toolkit/qproxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"
#include "toolkit/qhttp.h"
#include "toolkit/qsocket.h"

namespace {

// Network byte order, the form that both sockaddr_in.sin_addr.s_addr and QProxy::address take
// here.
const uint32_t kLoop = htonl(INADDR_LOOPBACK);

// Port 0 is how these tests express a proxy that is enabled but not in use. The empty default
// credentials let a test add a user and a password one at a time.
QProxy Proxy(int port, const char* user = "", const char* password = "") {
    QProxy p;
    p.enabled = true;
    p.address = kLoop;
    p.port = static_cast<uint16_t>(port);
    p.user = user;
    p.password = password;
    return p;
}

template <class F>
int32_t Until(F step) {
    // A timeout returns the last answer, 0, so the EXPECT that follows fails and shows 0 rather
    // than hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int32_t r = 0;
    while ((r = step()) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
}

// Each 3 input bytes give 4 letters. One leftover byte gives 2 letters and "==", and two leftover
// bytes give 3 letters and "=".
TEST(QProxyTest, Base64MeetsTheRfcVectors) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},         // empty gives empty
        {"f", "Zg=="},    // one byte: two "="
        {"fo", "Zm8="},   // two bytes: one "="
        {"foo", "Zm9v"},  // whole group
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"user:", "dXNlcjo="},  // a user with an empty password
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Base64Encode(c.in).Str()) << c.in;
    // Worked example: the bits 11111011 11111111 split into the groups 111110 (62, '+') and 111111
    // (63, '/'), then 1111 is padded to 111100 (60, '8'), and "=" fills the last letter.
    const uint8_t high[] = {0xFB, 0xFF};
    EXPECT_EQ("+/8=", Base64Encode(high, 2).Str());  // the last two letters of the alphabet
    EXPECT_EQ("", Base64Encode(static_cast<const char*>(nullptr)).Str());
}

TEST(QProxyTest, ConnectRequestText) {
    QProxy p = Proxy(3128);
    // The target carries everything after the method word, up to and including the request line's
    // end. The builder only adds the optional authorisation line and the blank line.
    p.target = "10.0.0.1:6881 HTTP/1.0\r\n";
    EXPECT_EQ("CONNECT 10.0.0.1:6881 HTTP/1.0\r\n\r\n", QSocket::BuildConnectRequest(p).Str());
    // A user with no password still gets the header, with the encoded text "user:".
    p.user = "user";
    EXPECT_EQ("CONNECT 10.0.0.1:6881 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n",
              QSocket::BuildConnectRequest(p).Str());
    p.password = "pass";
    // The method word replaces CONNECT.
    p.method = "TUNNEL";
    EXPECT_EQ("TUNNEL 10.0.0.1:6881 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
              QSocket::BuildConnectRequest(p).Str());
    p.port = 0;  // not in use: no request
    EXPECT_EQ("", QSocket::BuildConnectRequest(p).Str());
}

// The parser's answer is the number of leading bytes to drop: the header plus any Content-Length
// body, limited to what arrived. It gives -2 for a header that has not ended, -1 for a refusal or
// a malformed reply, and 0 for a disabled proxy. Worked example: "HTTP/1.0 200
// OK\r\nContent-Length: 9\r\n\r\n" is 38 bytes, and with the 5 body bytes that came this gives 43.
TEST(QProxyTest, ParseProxyReply) {
    struct Case {
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 Connection established\r\n\r\nPEER", 39},        // peer bytes stay
        {"HTTP/1.0 200 Connection established\r\n", -2},                // not ended yet
        {"HTTP/1.0 200 OK\n\nPEER", 17},                                // "\n" line ends
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", -1},     // refused
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", -1},                       // refused
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n12345PEER", 43},  // body dropped too
        {"HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\n12345PEER", 43},  // any case
        {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n12345", 43},      // clamped to what came
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", -1},  // absurd
        {"HTTP/1.0 201 OK\r\n\r\n", 19},                                          // any 20x
        {"HTTP/1.0 2 OK\r\n\r\n", -1},                                            // not "20"
        {"garbage\r\n\r\n", -1},                                                  // no status word
    };
    QProxy p = Proxy(3128);
    for (const Case& c : cases)
        EXPECT_EQ(c.result,
                  QSocket::ParseProxyReply(p, c.text, static_cast<int32_t>(std::strlen(c.text))))
            << c.text;
    EXPECT_EQ(-1, QSocket::ParseProxyReply(p, "", 0));
    // An endless header gives -1 rather than -2, so the caller stops waiting instead of buffering
    // without end.
    std::string endless(70000, 'a');  // a header that never ends is refused, not buffered forever
    EXPECT_EQ(-1,
              QSocket::ParseProxyReply(p, endless.c_str(), static_cast<int32_t>(endless.size())));
    // A disabled proxy consumes nothing, so every byte is the peer's.
    p.enabled = false;
    EXPECT_EQ(0, QSocket::ParseProxyReply(p, "anything", 8));
}

// A hand-written proxy: takes one connection, records the request, answers when told to.
class FakeProxy {
  public:
    // Read by the test only after Join, which orders the helper thread's writes before the test's
    // reads.
    std::string request;
    // Set by the test thread to release the reply, so the test can first check that the client
    // holds its data back.
    std::atomic<bool> answer{false};
    // True when the client sent anything before the reply.
    std::atomic<bool> earlyData{false};
    // Collects up to 8 bytes, the length of "peerdata", sent after the reply.
    std::string afterTunnel;
    // Must be set before Run, because Serve reads it on its own thread.
    std::string reply;

    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The
    // backlog of 1 fits the single connection that is served.
    FakeProxy() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = kLoop;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listener_, 1);
        socklen_t len = sizeof sa;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    // The join comes before the close, so Serve never polls a descriptor that is already closed.
    ~FakeProxy() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    void Run() {
        thread_ = std::thread([this] { Serve(); });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int port = 0;

  private:
    static bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // All three waits share one 3-second deadline, taken after the accept. A client that never
    // connects ends Serve after 3 seconds, leaving request empty.
    void Serve() {
        if (!Readable(listener_, 3000)) return;
        int fd = ::accept(listener_, nullptr, nullptr);
        char buf[1024];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (request.find("\r\n\r\n") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            // The continue rechecks the deadline, so a silent client cannot hold the loop.
            if (!Readable(fd, 20)) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        while (!answer && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Nothing may come through before the tunnel is up.
        earlyData = Readable(fd, 50);
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        while (afterTunnel.size() < 8 && std::chrono::steady_clock::now() < deadline) {
            if (!Readable(fd, 20)) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            afterTunnel.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    int listener_ = -1;
    std::thread thread_;
};

// Connect returns before the proxy answers. Until the reply arrives, queued data stays in
// sendLength and Receive reports 0.
TEST(QProxyTest, TunnelHoldsDataBackUntilTheProxyAnswers) {
    FakeProxy proxy;
    proxy.reply = "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\nWELCOME";
    proxy.Run();
    QProxy record = Proxy(proxy.port, "user", "pass");
    QSocket s;
    ASSERT_TRUE(s.Connect(inet_addr("127.0.0.1"), 6881, false, &record));
    EXPECT_FALSE(s.tunnelReady);
    EXPECT_EQ("", s.proxy.target.Str());         // only set while connecting
    EXPECT_EQ(0, s.SendPending("peerdata", 8));  // held back
    EXPECT_EQ(8, s.sendLength);
    EXPECT_EQ(0, s.Receive(-1));
    proxy.answer = true;
    // The reply is dropped, the peer's bytes of the same packet stay, the held data goes out.
    EXPECT_EQ(7, Until([&] { return s.Receive(-1); }));
    EXPECT_TRUE(s.tunnelReady);
    EXPECT_STREQ("WELCOME", reinterpret_cast<char*>(s.receiveData));
    EXPECT_EQ(0, s.sendLength);
    proxy.Join();
    EXPECT_EQ("CONNECT 127.0.0.1:6881 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
              proxy.request);
    EXPECT_FALSE(proxy.earlyData);
    EXPECT_EQ("peerdata", proxy.afterTunnel);
}

// An enabled record with port 0 skips the tunnel, so tunnelReady is true at once and the request
// goes straight to the server.
TEST(QProxyTest, ProxyWithoutPortConnectsDirectly) {
    qtest::ScriptedHttpServer server(
        [](const std::string&) { return qtest::HttpScript{{"HTTP/1.0 200 OK\r\n\r\nhi"}}; });
    QProxy record = Proxy(0, "user", "pass");  // enabled, but no port
    QSocket s;
    ASSERT_TRUE(s.Connect(kLoop, server.Port(), false, &record));
    EXPECT_TRUE(s.tunnelReady);
    ASSERT_TRUE(s.QueueSend("x\r\n\r\n", 5));
    EXPECT_EQ(5, Until([&] { return s.SendPending(nullptr, -1); }));
    EXPECT_GT(Until([&] { return s.Receive(-1) >= 19 ? 1 : 0; }), 0);
    EXPECT_STREQ("HTTP/1.0 200 OK\r\n\r\nhi", reinterpret_cast<char*>(s.receiveData));
}

// tinyproxy from Debian on a loopback port, with Basic authorisation and CONNECT allowed to
// the test server's port.
class TinyproxyTest : public ::testing::Test {
  protected:
    qtest::Sandbox sandbox;
    qtest::ChildProcess tinyproxy;
    int port = 0;

    // The free port can be taken between the moment it is chosen and tinyproxy's bind, so up to
    // three ports are tried. Each attempt stops the child before the next one starts. "-d" keeps
    // tinyproxy in the foreground as the tracked child. ConnectPort limits CONNECT to the test
    // server's port.
    void Start(int connectPort) {
        const char* program = "/usr/bin/tinyproxy";
        ASSERT_TRUE(qtest::HaveProgram(program)) << "needs the Debian package tinyproxy";
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = qtest::FreeLoopbackPort();
            std::string conf = "Port " + std::to_string(port) +
                               "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                               "BasicAuth user secret\nConnectPort " +
                               std::to_string(connectPort) + "\nLogLevel Info\n";
            // When the test runs as root, these lines make tinyproxy switch to an unprivileged
            // user and group.
            if (::geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
            sandbox.WriteFile("tinyproxy.conf", conf);
            ASSERT_TRUE(tinyproxy.Start({program, "-d", "-c", sandbox.Path("tinyproxy.conf")},
                                        sandbox.Path("tinyproxy.log")));
            if (qtest::WaitForPort(port, 3000)) return;
            tinyproxy.Stop();
        }
        FAIL() << "tinyproxy did not start: " << sandbox.ReadFile("tinyproxy.log");
    }
    void TearDown() override {
        // A default QProxy clears the process-wide setting, so tests that run later connect
        // directly.
        QSocket::SetProxySettings(QProxy());
        tinyproxy.Stop();
    }
};

// Progress callback for HttpGet. Its last argument points at the deadline, and it answers false
// once that time has passed.
bool WithinSeconds(const QString&, int32_t, QMemoryStream&, QMemoryStream&, int64_t, void* arg) {
    auto* deadline = static_cast<std::chrono::steady_clock::time_point*>(arg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::chrono::steady_clock::now() < *deadline;
}

TEST_F(TinyproxyTest, HttpGetGoesThroughTheTunnel) {
    qtest::ScriptedHttpServer server([](const std::string&) {
        return qtest::HttpScript{{"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nproxy!"}};
    });
    Start(server.Port());
    // Here the tunnel comes from the global settings rather than from a record passed to Connect.
    QSocket::SetProxySettings(Proxy(port, "user", "secret"));
    QMemoryStream body, header;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_TRUE(HttpGet(QString(std::string_view(server.Url("/file"))), body, header,
                        &WithinSeconds, &deadline, nullptr, nullptr));
    EXPECT_EQ("proxy!", std::string(body.c_str()));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ(0u, server.Requests()[0].find("GET /file HTTP/1.0\r\nHost: 127.0.0.1:"));
    // The proxy was asked for a tunnel to the server's address and port.
    EXPECT_NE(std::string::npos,
              sandbox.ReadFile("tinyproxy.log")
                  .find("CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.0"));
}

TEST_F(TinyproxyTest, WrongPasswordIsRefused) {
    qtest::ScriptedHttpServer server(
        [](const std::string&) { return qtest::HttpScript{{"never"}}; });
    Start(server.Port());
    QProxy record = Proxy(port, "user", "wrong");
    QSocket s;
    ASSERT_TRUE(s.Connect(kLoop, server.Port(), false, &record));
    // tinyproxy refuses the wrong password, and the refusal makes Receive return -1 before any
    // byte reaches the server.
    EXPECT_EQ(-1, Until([&] { return s.Receive(-1); }));
    EXPECT_FALSE(s.tunnelReady);
    EXPECT_EQ(0u, server.Requests().size());
}

}  // namespace
