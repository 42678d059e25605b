// The proxy test of the preferences dialog, without its window: a tunnel through the proxy
// that stands in the dialog's boxes to a public web host, one plain request through it, and
// whether the proxy took the tunnel within the time limit. Nothing of it is stored.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "client/core/qoptionrules.h"

// The web host asked for through the tunnel: a public host that answers HTTP on port 80.
inline constexpr const char kProxyTestHost[] = "www.example.com";
// The test host: the environment variable Q_PROXY_TEST_HOST when it is set and not empty
// (a host on this machine for tests), else kProxyTestHost.
std::string ProxyTestHost();
// The request sent through the tunnel to `host`.
std::string ProxyTestRequest(const std::string& host);

class QProxyTest {
  public:
    static constexpr uint32_t kLimitMs = 16000;

    std::string host;   // empty: ProxyTestHost() at the start of the run
    int32_t port = 80;  // the web host's port
    uint32_t limitMs = kLimitMs;
    // Sets the status label; called with every text the label shows, the repeated ones too.
    std::function<void(const std::string& text)> ShowStatus;
    // Lets the window process its pending messages: once after the label is cleared, and on
    // every pass of the wait.
    std::function<void()> ProcessMessages;

    // What the last run did.
    bool connectTried = false;   // the proxy record was usable, so a connection was attempted
    bool connectResult = false;  // the connection to the proxy was made and took the request
    bool tunnelReady = false;    // the proxy accepted the tunnel
    bool timedOut = false;       // the wait ended at the time limit

    // Runs the test on the proxy the boxes describe, whatever their "Use HTTP Proxy" tick says;
    // true when the proxy accepted the tunnel. The label ends on the PROXYOK or PROXYFAILED
    // text. Blocks for the name lookups and the connection; the wait itself polls every 10 ms.
    bool Run(const QProxyFields& fields);

  private:
    void Show(const std::string& text) {
        if (ShowStatus) ShowStatus(text);
    }
    void Process() {
        if (ProcessMessages) ProcessMessages();
    }
};
