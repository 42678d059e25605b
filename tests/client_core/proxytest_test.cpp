// The preferences dialog's proxy test against a real tinyproxy on loopback, with the scripted
// HTTP server standing in for the public web host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/msgtable.h"
#include "client/core/qproxytest.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "toolkit/qsocket.h"

namespace {

const char kWorks[] = "The proxy works fine.";
const char kFails[] = "The proxy doesn't work or timeout!";

// The texts the label showed, each run of equal ones once: "[] [Connected] [...]".
struct LabelTrail {
    std::vector<std::string> texts;
    void Attach(QProxyTest& test) {
        test.ShowStatus = [this](const std::string& t) {
            if (texts.empty() || texts.back() != t) texts.push_back(t);
        };
    }
    std::string Picture() const {
        std::string out;
        for (const std::string& t : texts) out += (out.empty() ? "[" : " [") + t + "]";
        return out;
    }
};

QProxyFields Boxes(const std::string& server, const std::string& port, const char* user = "",
                   const char* password = "", bool ticked = true) {
    QProxyFields f;
    f.server = server;
    f.port = port;
    f.user = user;
    f.password = password;
    f.enabled = ticked;
    return f;
}

struct ProxyTestTest : ::testing::Test {
    qtest::Sandbox sandbox;
    std::string savedHost;
    bool hadHost = false;

    void SetUp() override {
        ResetMessageTable();
        if (const char* h = std::getenv("Q_PROXY_TEST_HOST")) {
            hadHost = true;
            savedHost = h;
        }
        // The web host is the scripted server on this machine.
        setenv("Q_PROXY_TEST_HOST", "127.0.0.1", 1);
    }
    void TearDown() override {
        if (hadHost)
            setenv("Q_PROXY_TEST_HOST", savedHost.c_str(), 1);
        else
            unsetenv("Q_PROXY_TEST_HOST");
    }
};

// tinyproxy from Debian, in the foreground with a configuration of the test's own: Basic
// authorisation, tunnels only to the web host's port.
struct TinyproxyRun {
    qtest::ChildProcess process;
    int port = 0;
    std::string log;

    bool Start(const qtest::Sandbox& sandbox, int webPort) {
        const char* program = "/usr/bin/tinyproxy";
        if (!qtest::HaveProgram(program)) {
            ADD_FAILURE() << "needs the Debian package tinyproxy";
            return false;
        }
        log = sandbox.Path("tinyproxy.log");
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = qtest::FreeLoopbackPort();
            std::string conf = "Port " + std::to_string(port) +
                               "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                               "BasicAuth user secret\nConnectPort " +
                               std::to_string(webPort) + "\nPidFile \"" +
                               sandbox.Path("tinyproxy.pid") + "\"\nLogLevel Info\n";
            if (::geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
            sandbox.WriteFile("tinyproxy.conf", conf);
            if (!process.Start({program, "-d", "-c", sandbox.Path("tinyproxy.conf")}, log)) break;
            if (qtest::WaitForPort(port, 3000)) return true;
            process.Stop();
        }
        ADD_FAILURE() << "tinyproxy did not start: " << sandbox.ReadFile("tinyproxy.log");
        return false;
    }
};

TEST_F(ProxyTestTest, TinyproxyAnswersTheTunnelRequest) {
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool ticked;
        bool works;
        const char* labels;
    };
    const std::string ok = std::string("[] [Connected] [OK! Sending Command...] [") + kWorks + "]";
    const std::string refused = std::string("[] [Connected] [") + kFails + "]";
    const Case cases[] = {
        {"the proxy's login", "user", "secret", true, true, ok.c_str()},
        {"unticked: the boxes are tested all the same", "user", "secret", false, true, ok.c_str()},
        {"no login: 407 at once", "", "", true, false, refused.c_str()},
        {"wrong password: 407 at once", "user", "wrong", true, false, refused.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::ScriptedHttpServer web([](const std::string&) {
            return qtest::HttpScript{{"HTTP/1.0 404 Not Found\r\n\r\nnothing here"}};
        });
        TinyproxyRun proxy;
        ASSERT_TRUE(proxy.Start(sandbox, web.Port()));
        QProxy program;
        program.address = 0x04030201u;
        program.port = 3128;
        QSocket::SetProxySettings(program);

        QProxyTest test;
        test.port = web.Port();
        LabelTrail trail;
        trail.Attach(test);
        int processed = 0;
        test.ProcessMessages = [&] { ++processed; };
        const bool works = test.Run(
            Boxes(" 127.0.0.1 ", std::to_string(proxy.port), c.user, c.password, c.ticked));

        EXPECT_EQ(c.works, works);
        EXPECT_EQ(c.labels, trail.Picture());
        EXPECT_TRUE(test.connectResult);
        // Ended by the proxy's answer or the web host's close, not by the limit.
        EXPECT_FALSE(test.timedOut);
        EXPECT_GE(processed, 2);  // after the clearing and on every pass
        // Only what the tunnel carries reaches the web host, and the web host's error answer
        // does not count against the proxy.
        const std::vector<std::string> requests = web.Requests();
        if (c.works) {
            // Through the proxy, not straight to the web host.
            EXPECT_NE(std::string::npos,
                      sandbox.ReadFile("tinyproxy.log")
                          .find("CONNECT 127.0.0.1:" + std::to_string(web.Port()) + " HTTP/1.0"));
            ASSERT_EQ(1u, requests.size());
            EXPECT_EQ(
                "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Quorlavin/HTTP-PROXY\r\n\r\n",
                requests[0]);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        // The test stores nothing.
        EXPECT_EQ(0x04030201u, QSocket::GetProxySettings().address);
        EXPECT_FALSE(QSocket::GetProxySettings().enabled);
        QSocket::SetProxySettings(QProxy());
        proxy.process.Stop();
    }
}

// A listener that takes the connection and never says a word: the test gives up at the limit,
// measured on the manual clock that the wait's pauses move.
TEST_F(ProxyTestTest, AProxyThatNeverAnswersFailsAtTheLimit) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    ASSERT_EQ(0, ::listen(listener, 4));
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);

    qtest::ManualClock clock;
    const uint32_t start = clock.TickCount();
    QProxyTest test;
    test.limitMs = 2000;
    LabelTrail trail;
    trail.Attach(test);
    EXPECT_FALSE(test.Run(Boxes("127.0.0.1", std::to_string(ntohs(sa.sin_port)))));
    const uint32_t waited = clock.TickCount() - start;
    ::close(listener);

    EXPECT_EQ(std::string("[] [Connected] [") + kFails + "]", trail.Picture());
    EXPECT_TRUE(test.connectResult);
    EXPECT_TRUE(test.timedOut);
    EXPECT_GT(waited, 2000u);
    EXPECT_LE(waited, 2010u);  // one 10 ms pause past the limit at most
}

TEST_F(ProxyTestTest, BoxesWithoutAUsableProxyTryNoConnection) {
    struct Case {
        const char* what;
        const char* server;
        const char* port;
    };
    const Case cases[] = {
        {"empty server box", "", "8080"},
        {"blank server box", "   ", "8080"},
        {"port 0", "127.0.0.1", "0"},
        {"port 65536 cut to 16 bits is 0", "127.0.0.1", "65536"},
        {"the address of no host", "255.255.255.255", "8080"},
        {"address 0", "0.0.0.0", "8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::ManualClock clock;
        const uint32_t start = clock.TickCount();
        QProxyTest test;
        LabelTrail trail;
        trail.Attach(test);
        EXPECT_FALSE(test.Run(Boxes(c.server, c.port)));
        EXPECT_EQ(std::string("[] [") + kFails + "]", trail.Picture());
        EXPECT_FALSE(test.connectTried);
        EXPECT_FALSE(test.timedOut);
        EXPECT_EQ(start, clock.TickCount());  // no pause: it ends at once
    }
}

TEST_F(ProxyTestTest, TheHostComesFromTheEnvironmentWhenSet) {
    EXPECT_EQ("127.0.0.1", ProxyTestHost());
    setenv("Q_PROXY_TEST_HOST", "", 1);
    EXPECT_EQ(kProxyTestHost, ProxyTestHost());
    unsetenv("Q_PROXY_TEST_HOST");
    EXPECT_EQ(kProxyTestHost, ProxyTestHost());
}

}  // namespace
