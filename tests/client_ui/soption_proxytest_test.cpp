// The preferences dialog's "Test" button: the boxes as the proxy test reads them, the label's
// last text and the cursor, against a hand-written proxy on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/core/msgtable.h"
#include "client/ui/soption.h"
#include "tests/client_ui/clientuitest.h"
#include "toolkit/qsocket.h"

namespace cltui {
namespace {

// Takes one connection, records what arrives up to the first empty line, answers `reply`,
// then records the rest until the other side has sent its own empty line, and closes.
class OneShotProxy {
  public:
    std::string request, tunnelled;

    explicit OneShotProxy(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listener_, 1);
        socklen_t len = sizeof sa;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneShotProxy() {
        Join();
        ::close(listener_);
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int port = 0;

  private:
    static void ReadHead(int fd, std::string& into, std::chrono::steady_clock::time_point end) {
        char buf[512];
        while (into.find("\r\n\r\n") == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            into.append(buf, static_cast<size_t>(n));
        }
    }
    void Serve() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        ReadHead(fd, request, end);
        ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ReadHead(fd, tunnelled, end);
        ::close(fd);
    }
    std::string reply_;
    int listener_ = -1;
    std::thread thread_;
};

struct ProxyButtonTest : MainWindowTest {
    std::unique_ptr<TfrmOption> dialog;
    QProxy savedProxy;
    void SetUp() override {
        MainWindowTest::SetUp();
        ResetMessageTable();
        Make();
        savedProxy = QSocket::GetProxySettings();
        SetEnv("Q_PROXY_TEST_HOST", "127.0.0.1");
        dialog = std::make_unique<TfrmOption>(nullptr);
    }
    void TearDown() override {
        dialog.reset();
        QSocket::SetProxySettings(savedProxy);
        Screen()->SetCursor(crDefault);
        MainWindowTest::TearDown();
    }
    // Fills the boxes, presses the button and gives the label's text.
    std::string Press(const std::string& server, int port, const char* user, const char* password,
                      bool ticked) {
        dialog->edProxyServer->SetText(server);
        dialog->edProxyPort->SetText(std::to_string(port));
        dialog->edProxyUser->SetText(user);
        dialog->edProxyPass->SetText(password);
        dialog->cbProxy->SetChecked(ticked);
        Screen()->SetCursor(crHandPoint);
        dialog->btTest->Click();
        EXPECT_EQ(crDefault, Screen()->Cursor());  // the default, not what it was before
        return dialog->edProxyStatus->Caption();
    }
};

TEST_F(ProxyButtonTest, TheBoxesAreTestedUntickedWithTheirLoginAndNothingIsStored) {
    OneShotProxy proxy("HTTP/1.0 200 Connection established\r\n\r\n");
    EXPECT_EQ("The proxy works fine.", Press("127.0.0.1", proxy.port, " user ", " secret ", false));
    proxy.Join();
    // The user name trimmed, the password as typed; the test host on port 80.
    EXPECT_EQ(
        "CONNECT 127.0.0.1:80 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjogc2VjcmV0IA==\r\n"
        "\r\n",
        proxy.request);
    EXPECT_EQ("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Quorlavin/HTTP-PROXY\r\n\r\n",
              proxy.tunnelled);
    EXPECT_EQ(savedProxy.address, QSocket::GetProxySettings().address);
    EXPECT_EQ(savedProxy.port, QSocket::GetProxySettings().port);
}

TEST_F(ProxyButtonTest, ARefusedTunnelAndAnEmptyServerBoxFail) {
    OneShotProxy proxy("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
    EXPECT_EQ("The proxy doesn't work or timeout!", Press("127.0.0.1", proxy.port, "", "", true));
    proxy.Join();
    EXPECT_EQ("CONNECT 127.0.0.1:80 HTTP/1.0\r\n\r\n", proxy.request);
    EXPECT_EQ("", proxy.tunnelled);
    EXPECT_EQ("The proxy doesn't work or timeout!", Press("", 8080, "", "", true));
}

}  // namespace
}  // namespace cltui
