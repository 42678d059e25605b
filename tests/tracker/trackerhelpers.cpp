/*
 * Helpers shared by the tracker tests. They build announce records by hand and pass them through
 * the service, render a job's peer table and the console as text, and provide a small blocking
 * loopback TCP client. ServiceTest ties these together: SetUp empties the console and points the
 * service at a free loopback port and at the sandbox. Start then launches the service and waits
 * for its started line in the collected log, and TearDown stops it.
 */
#include "tests/tracker/trackerhelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "toolkit/qutility.h"
#include "toolkit/stllist.h"
#include "tracker/core/consolelog.h"

namespace trk {

std::string Bytes20(char c) {
    return std::string(20, c);
}

std::string HexOf(char c) {
    char buf[3];
    // Masks through unsigned char so a byte such as 0xFF gives "FF" rather than a sign-extended
    // value. The two digits are then repeated 20 times, once per byte.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
    std::string s;
    for (int i = 0; i < 20; ++i) s += buf;
    return s;
}
const uint8_t* U8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

QDownloader* MakePeer(QTracker& t, const std::string& ip, int32_t port, char id, uint64_t left,
                      char hash) {
    // Allocated here and owned by the caller; Join deletes it.
    auto* r = new QDownloader(nullptr, &t);
    std::memset(r->InfoHash, hash, 20);
    // The text form of the hash is derived from the bytes just written, so the two always agree.
    r->InfoHashText = UrlEncode(r->InfoHash, 20);
    std::memset(r->PeerId, id, 20);
    r->PeerIdText = QString(std::string_view(std::string(20, id)));
    r->Ip = QString(std::string_view(ip));
    r->Port = port;
    r->Left = left;
    return r;
}

bool Join(QTracker& t, QDownloader* record) {
    // Short-circuiting calls Finish only when Announce succeeded and attached a job. The record is
    // deleted whatever the outcome.
    bool joined = t.Announce(record) && record->Job && record->Finish();
    delete record;
    return joined;
}

std::string Rows(const QTorrentJob* job) {
    std::string out;
    for (const QPeerEntry& r : job->Peers) {
        out += r.Ip().Str() + ":" + std::to_string(r.Port) + " " +
               std::string(1, static_cast<char>(r.PeerId[0]));
        out += r.Left == 0 ? " seed" : " left";
        if (!r.IsEntry()) out += " (stopped)";
        out += "\n";
    }
    return out;
}

std::string Drain() {
    QStringList memo;
    while (!FlushConsole(memo)) usleep(1000);
    std::string out;
    for (int32_t i = 0; i < memo.Count(); ++i) out += memo.Get(i)->Str() + "\n";
    return out;
}

uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

Client::Client(int port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set only when positive; 0 keeps the system's default receive buffer.
    if (receiveBuffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // A 5-second send timeout, so a Send to a server that stops reading fails instead of hanging
    // the test.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a failed connect fd_ becomes -1, so Connected is false and Send and ReadAll return at
    // once.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

bool Client::Send(const std::string& bytes) {
    if (fd_ < 0) return false;
    // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE. A partial send counts as
    // failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string Client::ReadAll(double seconds, bool* closed) {
    std::string out;
    if (closed) *closed = false;
    if (fd_ < 0) return out;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        // The remaining time is recomputed each round, so poll never waits past the deadline; it
        // is clamped to 0 once the deadline has passed.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        end - std::chrono::steady_clock::now())
                                        .count());
        // A poll that times out or is interrupted just loops back to the deadline check.
        if (::poll(&p, 1, left > 0 ? left : 0) <= 0) continue;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // recv returns 0 on an orderly close; an error is treated the same way, as closed.
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void Client::Reset() {
    if (fd_ < 0) return;
    // Linger on with a zero timeout makes close send a reset instead of a normal shutdown.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd_);
    fd_ = -1;
}

std::string Request(int port, const std::string& request, double seconds) {
    Client c(port);
    if (!c.Connected() || !c.Send(request)) return "<no connection>";
    bool closed = false;
    std::string reply = c.ReadAll(seconds, &closed);
    // The marker lets a test comparing replies see that the server kept the connection open.
    if (!closed) reply += "<still open>";
    return reply;
}

void ServiceTest::SetUp() {
    SetConsoleOutput(true);
    // Discards console lines left over from earlier tests so they cannot satisfy WaitFor.
    Drain();
    port = qtest::FreeLoopbackPort();
    t.ListenAddress = "127.0.0.1";
    t.Port = port;
    t.SavePath = QString(std::string_view(box.Dir()));
}

bool ServiceTest::WaitFor(const std::string& text, int times, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        log += Drain();
        int seen = 0;
        // Searching again from at + 1 also counts overlapping occurrences.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++seen;
        if (seen >= times) return true;
        // The deadline is checked after counting, so lines drained at the last moment still count.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ServiceTest::Start() {
    ASSERT_TRUE(t.Start(nullptr));
    ASSERT_TRUE(WaitFor("[Socket Service]: Started!")) << log;
}

}  // namespace trk
