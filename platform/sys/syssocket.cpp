/*
 * Implements the real network backend as thin wrappers over Linux socket calls, and keeps the
 * process-wide pointer that decides which backend Net() hands out. Each transfer call retries on
 * EINTR and turns errno into kSocketWouldBlock or kSocketError, so callers never read errno
 * themselves. Addresses pass through untouched in network order, while ports are converted at the
 * boundary. Poll and WaitReady map the poll and epoll flag words onto the kPoll* flags, with
 * hang-ups and errors also waking writers.
 */
#include "platform/sys/syssocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

// kMaxListenBacklog stands in for SOMAXCONN, so the build stops if it would be shorter than the
// system's own constant.
static_assert(sys::kMaxListenBacklog >= SOMAXCONN,
              "a listener may ask for the system's longest queue");

namespace sys {
namespace {

// The default backend lives as long as the program, so Net() always has something to fall back to.
NetBackend g_real;
// Net() loads this on every call, so a swap takes effect from the next call on; a caller that kept
// the returned reference keeps using the old backend.
std::atomic<NetBackend*> g_backend{&g_real};

// Zeroing clears the sin_zero padding; the address is stored as given (already network order) and
// only the port goes through htons.
sockaddr_in MakeAddress(uint32_t address, int port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

// EINPROGRESS is included so that a non-blocking connect still under way reads as
// kSocketWouldBlock, just like a send that would block.
bool WouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS;
}

}  // namespace

NetBackend& RealNet() {
    return g_real;
}
NetBackend& Net() {
    return *g_backend.load();
}
NetBackend* SetNetBackend(NetBackend* backend) {
    // Null puts g_real back, and the previous pointer is returned so a test can reinstall it when
    // its scope ends.
    return g_backend.exchange(backend ? backend : &g_real);
}

int NetBackend::OpenTcp() {
    // SOCK_NONBLOCK replaces a separate FIONBIO step, and SOCK_CLOEXEC keeps the socket out of
    // programs started with exec.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd < 0 ? kNoSocket : fd;
}

void NetBackend::Close(int handle) {
    // Negative handles such as kNoSocket are ignored, so closing a socket that was never opened
    // does nothing.
    if (handle >= 0) ::close(handle);
}

void NetBackend::Reset(int handle) {
    if (handle < 0) return;
    // With linger on and a zero time the following close aborts the connection with a reset and
    // drops any unsent data.
    linger l{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(handle);
}

int NetBackend::Connect(int handle, uint32_t address, int port) {
    sockaddr_in sa = MakeAddress(address, port);
    // 0 only when the connection completes at once; otherwise the outcome shows later as write
    // readiness in Poll and is then read with PendingError.
    if (::connect(handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    return WouldBlock(errno) ? kSocketWouldBlock : kSocketError;
}

bool NetBackend::BindListen(int handle, uint32_t address, int port, int backlog) {
    int on = 1;
    ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = MakeAddress(address, port);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    return ::listen(handle, backlog) == 0;
}

bool NetBackend::SetNoDelay(int handle) {
    int on = 1;
    return ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool NetBackend::SetQuickAck(int handle) {
    int on = 1;
    return ::setsockopt(handle, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on) == 0;
}

bool NetBackend::BindLocal(int handle, uint32_t address) {
    // Port 0 lets the system pick an ephemeral port, which LocalName can read back after connect.
    sockaddr_in sa = MakeAddress(address, 0);
    return ::bind(handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

int NetBackend::Accept(int handle, uint32_t* address, int* port) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int fd;
    // The new socket is made non-blocking and close-on-exec in the same call, and a signal
    // arriving during the call just retries it.
    do {
        fd =
            ::accept4(handle, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A connection that went away before it was taken is not the listener's failure.
        if (WouldBlock(errno) || errno == ECONNABORTED) return kSocketWouldBlock;
        return kSocketError;
    }
    // Both outputs are optional and are written only when a connection was taken.
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return fd;
}

int NetBackend::Send(int handle, const void* data, int length) {
    ssize_t n;
    do {
        // Retrying on EINTR keeps a signal, such as the stop signals caught elsewhere in the
        // process, from being reported as a failed send.
        n = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<int>(n);
    return WouldBlock(errno) ? kSocketWouldBlock : kSocketError;
}

int NetBackend::SendLast(int handle, const void* data, int length) {
    ssize_t n;
    do {
        n = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_MORE);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<int>(n);
    return WouldBlock(errno) ? kSocketWouldBlock : kSocketError;
}

int NetBackend::Receive(int handle, void* buffer, int length) {
    ssize_t n;
    do {
        n = ::recv(handle, buffer, static_cast<size_t>(length), 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<int>(n);
    return WouldBlock(errno) ? kSocketWouldBlock : kSocketError;
}

bool NetBackend::LocalName(int handle, uint32_t* address, int* port) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    // Only IPv4 names are reported, since the outputs hold an IPv4 address.
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        sa.sin_family != AF_INET)
        return false;
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return true;
}

int NetBackend::PendingError(int handle) {
    int err = 0;
    socklen_t len = sizeof err;
    // When getsockopt itself fails its errno is returned, or EBADF if errno is 0, so a failure
    // never reads as 0, no error.
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno ? errno : EBADF;
    return err;
}

int NetBackend::Poll(PollEntry* entries, int count, int timeoutMs) {
    // Returning early avoids calling poll with no descriptors, which would simply sleep for the
    // whole time-out.
    if (count <= 0) return 0;
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        fds[i].fd = entries[i].handle;
        fds[i].events = static_cast<short>(((entries[i].wanted & kPollRead) ? POLLIN : 0) |
                                           ((entries[i].wanted & kPollWrite) ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    int n;
    do {
        // Every negative time-out becomes -1, poll's wait without limit.
        n = ::poll(fds.data(), static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        // On time-out or failure every entry's ready is cleared, so no flags from an earlier call
        // remain.
        short r = n > 0 ? fds[i].revents : 0;
        uint16_t ready = 0;
        // A hang-up counts as readable so the reader calls Receive and sees the 0 or error that
        // explains it.
        if (r & (POLLIN | POLLHUP)) ready |= kPollRead;
        if (r & POLLOUT) ready |= kPollWrite;
        if (r & (POLLERR | POLLNVAL)) ready |= kPollError;
        // A hang-up or error also wakes a writer, as select reports a failed connect writable.
        if ((r & (POLLERR | POLLHUP)) && (entries[i].wanted & kPollWrite)) ready |= kPollWrite;
        entries[i].ready = ready;
    }
    // A positive n is poll's count of entries with any revents, not a count of the kPoll flags
    // set.
    return n < 0 ? -1 : n;
}

int NetBackend::OpenReadySet() {
    int fd = ::epoll_create1(EPOLL_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

bool NetBackend::WatchReady(int set, ReadyOp op, int handle, uint16_t wanted, bool once,
                            uint64_t tag) {
    epoll_event e;
    std::memset(&e, 0, sizeof e);
    e.events = ((wanted & kPollRead) ? EPOLLIN : 0u) | ((wanted & kPollWrite) ? EPOLLOUT : 0u) |
               (once ? static_cast<uint32_t>(EPOLLONESHOT) : 0u);
    // The tag comes back unchanged in ReadyEvent, so a caller can store an index or pointer that
    // identifies the connection.
    e.data.u64 = tag;
    const int how = op == ReadyOp::kAdd      ? EPOLL_CTL_ADD
                    : op == ReadyOp::kChange ? EPOLL_CTL_MOD
                                             : EPOLL_CTL_DEL;
    return ::epoll_ctl(set, how, handle, &e) == 0;
}

int NetBackend::WaitReady(int set, ReadyEvent* events, int max, int timeoutMs) {
    if (max <= 0) return 0;
    // At most 256 events are taken per wait; handles beyond that stay ready and are reported by a
    // later call.
    epoll_event got[256];
    if (max > 256) max = 256;
    int n;
    do {
        n = ::epoll_wait(set, got, max, timeoutMs < 0 ? -1 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < n; ++i) {
        const uint32_t r = got[i].events;
        uint16_t ready = 0;
        if (r & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) ready |= kPollRead;
        if (r & EPOLLOUT) ready |= kPollWrite;
        // Unlike Poll, an error or hang-up here sets kPollWrite even when only kPollRead was
        // watched; a read-only watch that hangs up gets kPollRead|kPollWrite.
        if (r & EPOLLERR) ready |= kPollError | kPollWrite;
        if (r & EPOLLHUP) ready |= kPollWrite;
        events[i].tag = got[i].data.u64;
        events[i].ready = ready;
    }
    // On failure nothing was written to events.
    return n < 0 ? -1 : n;
}

uint32_t NetBackend::LookupIPv4(const char* name) {
    // A null or empty name returns kNoAddress without asking the resolver.
    if (!name || !*name) return kNoAddress;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // SOCK_STREAM keeps getaddrinfo from listing each address once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return kNoAddress;
    uint32_t result = kNoAddress;
    // The first IPv4 entry in resolver order wins; the value is copied out before the list is
    // freed.
    for (addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr) {
            result = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            break;
        }
    ::freeaddrinfo(list);
    return result;
}

int NetBackend::InterfaceAddresses(uint32_t* out, int max) {
    ifaddrs* list = nullptr;
    // No output buffer, a non-positive max and a getifaddrs failure all give 0, the same as no
    // interfaces.
    if (!out || max <= 0 || ::getifaddrs(&list) != 0) return 0;
    int n = 0;
    for (ifaddrs* a = list; a && n < max; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP))
            out[n++] = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    ::freeifaddrs(list);
    return n;
}

uint32_t ParseDottedAddress(const char* text) {
    if (!text) return kNoAddress;
    // inet_addr answers INADDR_NONE for text it cannot parse, the same all-ones value as
    // kNoAddress.
    return static_cast<uint32_t>(::inet_addr(text));
}

}  // namespace sys
