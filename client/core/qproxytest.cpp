#include "client/core/qproxytest.h"

#include <cstdlib>

#include "client/core/msgtable.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qsocket.h"

std::string ProxyTestHost() {
    const char* host = std::getenv("Q_PROXY_TEST_HOST");
    return host && *host ? std::string(host) : std::string(kProxyTestHost);
}

std::string ProxyTestRequest(const std::string& host) {
    return "GET / HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: Quorlavin/HTTP-PROXY\r\n\r\n";
}

bool QProxyTest::Run(const QProxyFields& fields) {
    connectTried = connectResult = tunnelReady = timedOut = false;
    const std::string target = host.empty() ? ProxyTestHost() : host;
    Show(std::string());
    Process();

    QProxy record = ReadProxyFields(fields);
    // The test is about the proxy in the boxes, so it goes through it even when unticked.
    record.enabled = true;

    QSocket socket;
    const uint32_t start = sys::TickCount();
    if (record.address != 0 && record.address != 0xFFFFFFFFu && record.port != 0) {
        connectTried = true;
        connectResult = socket.ConnectHost(target.c_str(), port, false, &record);
    }
    if (socket.HasHandle() && socket.HasPeer() && socket.WaitWritable(0)) {
        socket.UpdateLocalAddress();
        Show("Connected");
    }
    // Held back by the socket until the proxy has answered the tunnel request.
    const std::string request = ProxyTestRequest(target);
    socket.SendPending(request.data(), static_cast<int32_t>(request.size()));

    for (;;) {
        if (socket.SendPending(nullptr, -1) < 0) break;
        // Negative: the peer closed, the socket failed, or the proxy refused the tunnel.
        if (socket.Receive(-1) < 0) break;
        if (static_cast<uint32_t>(sys::TickCount() - start) > limitMs) {
            timedOut = true;
            break;
        }
        if (socket.tunnelReady) Show("OK! Sending Command...");
        Process();
        sys::Sleep(10);
    }

    tunnelReady = socket.tunnelReady;
    const bool works = connectResult && tunnelReady;
    Show(MessageText(works ? miPROXYOK : miPROXYFAILED));
    return works;
}
