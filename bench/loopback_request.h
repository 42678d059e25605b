// One HTTP request of the tracker benches over a new connection to 127.0.0.1, its reply read
// until the server closes. Bounded: every send and receive waits at most `seconds`, and the
// reply at most 16 MiB.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// True when the request went out and the server closed in order after its reply.
inline bool LoopbackRequest(int port, const std::string& request, int seconds, std::string& reply) {
    reply.clear();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    char buf[16384];
    while (ok && reply.size() < (16u << 20)) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}
