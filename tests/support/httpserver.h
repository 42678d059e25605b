// A scripted HTTP server on 127.0.0.1 for tests: each connection's request is read up to its
// empty line, handed to the test's handler, and answered as the returned script says (chunks,
// pauses, and how the connection ends). Plain POSIX sockets, independent of the code tested.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

struct HttpScript {
    enum End { kClose, kReset, kHold };
    std::vector<std::string> chunks;  // written in order
    int pauseMs = 0;                  // between chunks
    End end = kClose;                 // kHold keeps the connection open until the server stops
};

class ScriptedHttpServer {
  public:
    using Handler = std::function<HttpScript(const std::string& request)>;
    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer();  // stops the thread and closes every connection
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:<port><path>"
    std::vector<std::string> Requests();             // every request seen, in order

  private:
    void Run();
    void Serve(int fd);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A loopback port that was free a moment ago.
int FreeLoopbackPort();
// Waits (at most timeoutMs) until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs);
// A raw client connection to 127.0.0.1:port (blocking), or -1.
int ConnectLoopback(int port);

}  // namespace qtest
