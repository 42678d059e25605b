/*
 * Implements a test peer over IPv4 TCP with one connected socket fd_ and an optional listener
 * listen_. Fill appends non-blocking reads to buffer_, and Flush drains the out_ queue with
 * non-blocking sends. Waiting reads and sends poll in short steps and call idle between them, so a
 * job driven on the same thread keeps running. ReadFrame splits the input on 4-byte big-endian
 * length prefixes, and ReadUntil builds on it to skip frames by message id.
 */
#include "tests/support/fakepeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

namespace qtest {

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 here lets bind pick any free port.
sockaddr_in Address(const std::string& text, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, text.c_str(), &sa.sin_addr);
    return sa;
}

}  // namespace

// Binding to `from` before connecting fixes the source address the remote side sees. Calling Close
// first drops any earlier connection, the listener and any buffered bytes.
bool FakePeer::Dial(const std::string& from, const std::string& to, int port) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in local = Address(from, 0);
    sockaddr_in remote = Address(to, port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        Close();
        return false;
    }
    return true;
}

// Returns 0 if bind or listen fails. When port is 0, getsockname reads back the port the system
// chose.
int FakePeer::Listen(const std::string& address, int port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = Address(address, port);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listen_, 4) != 0)
        return 0;
    socklen_t len = sizeof sa;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

// Polls the listener in 10 ms steps, calling idle between them. The first readable poll decides
// the result from accept4.
bool FakePeer::AcceptOne(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            fd_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            return fd_ >= 0;
        }
        if (idle) idle();
    }
    return false;
}

std::string FakePeer::RemoteAddress() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Returns an empty string when not connected or when getpeername fails.
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return "";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return text;
}

// Unlike Hangup, this also closes the listener.
void FakePeer::Close() {
    if (fd_ >= 0) ::close(fd_);
    if (listen_ >= 0) ::close(listen_);
    fd_ = listen_ = -1;
    buffer_.clear();
    out_.clear();
    closed_ = false;
}

void FakePeer::Hangup() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    out_.clear();
    closed_ = false;
}

// Waits at most 10 seconds; each round runs idle, or sleeps 1 ms when there is none. Returns true
// only if the whole queue was taken.
bool FakePeer::Send(const std::string& bytes) {
    out_ += bytes;
    auto end = Clock::now() + std::chrono::seconds(10);
    bool open = Flush();
    while (open && !out_.empty() && Clock::now() < end) {
        if (idle)
            idle();  // the other side reads on this thread
        else
            ::usleep(1000);
        open = Flush();
    }
    return open && out_.empty();
}

bool FakePeer::Queue(const std::string& bytes) {
    out_ += bytes;
    return Flush();
}

// A hard send error discards the whole queue and returns false. A partial send erases only the
// bytes that went out.
bool FakePeer::Flush() {
    const int64_t n = SendNow(out_);
    if (n < 0) {
        out_.clear();
        return false;
    }
    out_.erase(0, size_t(n));
    return true;
}

int64_t FakePeer::SendNow(const std::string& bytes, size_t from) {
    if (fd_ < 0) return -1;
    if (from >= bytes.size()) return 0;
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. EAGAIN, EWOULDBLOCK and EINTR count
    // as 0 bytes taken, so callers retry later.
    ssize_t n = ::send(fd_, bytes.data() + from, bytes.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// A recv of 0 (orderly close) or a hard error sets closed_, and every later call then returns
// false. A poll timeout returns true with nothing added; each step reads at most 64 KiB.
bool FakePeer::Fill(int ms) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0) {
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closed_ = true;
            return false;
        }
        if (n > 0) buffer_.append(chunk, size_t(n));
    }
    return true;
}

// Fills in 5 ms polls until n bytes are buffered, the time runs out, or the connection closes.
// Nothing is consumed on failure.
bool FakePeer::Read(size_t n, std::string* out, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (buffer_.size() < n && Clock::now() < end) {
        if (!Fill(5)) break;
        if (buffer_.size() < n && idle) idle();
    }
    if (buffer_.size() < n) return false;
    if (out) *out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return true;
}

bool FakePeer::ReadFrame(std::string* frame, int ms) {
    auto start = Clock::now();
    std::string head;
    if (!Read(4, &head, ms)) return false;
    // The prefix is big-endian: bytes 00 00 00 05 mean a 5-byte body. The body gets whatever time
    // the header left, at least 1 ms. A zero length yields just the 4-byte frame.
    uint32_t length = (uint32_t(uint8_t(head[0])) << 24) | (uint32_t(uint8_t(head[1])) << 16) |
                      (uint32_t(uint8_t(head[2])) << 8) | uint32_t(uint8_t(head[3]));
    int left =
        ms -
        int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    std::string body;
    if (!Read(length, &body, left > 0 ? left : 1)) {
        // Putting the header back lets a later call read the same frame whole.
        buffer_.insert(0, head);
        return false;
    }
    *frame = head + body;
    return true;
}

bool FakePeer::ReadUntil(int messageId, std::string* frame, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (!ReadFrame(frame, left > 0 ? left : 1)) return false;
        // Byte 4 is the message id; a zero-length frame has none and is skipped. Any failed
        // ReadFrame ends the search.
        if (frame->size() > 4 && uint8_t((*frame)[4]) == messageId) return true;
    }
    return false;
}

// Returns closed_ once Fill fails: true after the peer closed, false if never connected. Bytes
// that arrive meanwhile are discarded each round.
bool FakePeer::WaitClosed(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (!Fill(5)) return closed_;
        buffer_.clear();
        if (idle) idle();
    }
    return false;
}

// Encodes big-endian, so 261 (0x105) becomes 00 00 01 05.
std::string FakePeer::U32(uint32_t v) {
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

// Skips any non-hex character, such as a space, and joins each pair of digits into one byte: "13
// 3e" gives 0x13 0x3e. A trailing unpaired digit is dropped.
std::string FakePeer::Hex(const std::string& hex) {
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (!std::isxdigit(uint8_t(c))) continue;
        int v = std::isdigit(uint8_t(c)) ? c - '0' : (std::tolower(uint8_t(c)) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out += char(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

}  // namespace qtest
