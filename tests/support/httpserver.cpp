#include "tests/support/httpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace qtest {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

bool WaitFd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 makes the system choose a port, which getsockname reads back into port_.
    sockaddr_in sa = Loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener_, 16);
    socklen_t len = sizeof sa;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    // The thread starts last, once handler_, the listener and port_ are set.
    thread_ = std::thread([this] { Run(); });
}

// The listener is closed only after the join, so Run never polls a closed descriptor.
ScriptedHttpServer::~ScriptedHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedHttpServer::Requests() {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
}

// Connections are served one after another on this thread, so a paused or held script delays the
// next accept.
void ScriptedHttpServer::Run() {
    while (!stop_) {
        if (!WaitFd(listener_, POLLIN, 20)) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) Serve(fd);
    }
}

// Reading stops at the end of the headers, at 64 KiB, after 5 s, on a stop, or when recv fails or
// reports a close. Bytes after the blank line are kept only if they came in the same reads, and
// even an empty or partial request is recorded.
void ScriptedHttpServer::Serve(int fd) {
    std::string request;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
           std::chrono::steady_clock::now() < deadline) {
        if (!WaitFd(fd, POLLIN, 20)) continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        requests_.push_back(request);
    }
    HttpScript script = handler_(request);
    for (size_t i = 0; i < script.chunks.size() && !stop_; ++i) {
        if (i > 0 && script.pauseMs > 0) {
            // Pause in small steps so that a stop is not held up.
            for (int waited = 0; waited < script.pauseMs && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string& c = script.chunks[i];
        // A failed send, for instance when the client has gone, ends the chunk loop early.
        if (::send(fd, c.data(), c.size(), MSG_NOSIGNAL) < 0) break;
    }
    // Reads and drops whatever the client still sends, until it closes or recv fails.
    if (script.end == HttpScript::kHold)
        while (!stop_) {  // until the client goes away or the server stops
            if (!WaitFd(fd, POLLIN, 20)) continue;
            char b[256];
            if (::recv(fd, b, sizeof b, MSG_DONTWAIT) <= 0) break;
        }
    if (script.end == HttpScript::kReset) {
        linger l{1, 0};  // close with RST instead of FIN
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd);
}

// The port is released before returning, so another socket may take it before the caller binds it.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Retries every 20 ms. Each probe connection is closed at once, so the server under test sees an
// empty connection.
bool WaitForPort(int port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ConnectLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace qtest
