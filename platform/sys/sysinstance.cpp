/*
 * Lets one running instance per program folder serve as the first, to which later starts hand a
 * record over a Unix stream socket. InstancePathsFor places a lock file and a socket in a private
 * runtime folder, naming both by a hash of the resolved program folder. InstanceLock::Claim takes
 * an flock on the lock file or, failing that, connects to the socket. The first instance's
 * InstanceServer listens there and accepts only peers of the same user. It reads each connection's
 * header of three little-endian 32-bit fields (WParam, Data, body length) and then the body, hands
 * the record to OnRecord and writes one acknowledging byte, which SendInstanceRecord waits for.
 */
#include "platform/sys/sysinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/sysclock.h"

namespace sys {

namespace {

// The one byte written back after OnRecord has run; the sender counts only this byte as success.
constexpr char kAck = 'K';
// Pause between tries in Claim while neither the lock nor the socket can be had.
constexpr uint32_t kRetryMs = 50;

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// A folder that only its owner, the current user, can enter.
bool IsPrivateFolder(const std::string& path, bool repairMode) {
    struct stat st;
    // lstat does not follow a link, so a symbolic link of that name fails the directory test; the
    // folder must also belong to the effective user.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Group and others must have no rights at all: 0700 passes, while 0755 fails unless repairMode
    // tightens it.
    if ((st.st_mode & 077) == 0) return true;
    // Our own folder with loose rights (made by hand): tightened rather than refused.
    return repairMode && chmod(path.c_str(), 0700) == 0;
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Least significant byte first, so the wire format does not depend on the host's byte order;
// PutLe32 writes the same order.
uint32_t GetLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero left by the memset, so a path as long as
    // sun_path is refused, not cut.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

using SteadyClock = std::chrono::steady_clock;

// Waits for `events` on fd until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed each round, so a poll interrupted by a signal resumes
        // with only what is left.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() < 0) return false;
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, int(std::min<int64_t>(left.count(), INT_MAX)));
        // An error or hang-up on fd also makes poll return a positive count, and the following
        // send or read then reports it.
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool PrivateRuntimeFolder(const std::string& app, std::string& folder, std::string* error) {
    // A relative or non-private XDG_RUNTIME_DIR falls through to a per-user folder under TMPDIR or
    // /tmp, e.g. app "q" for uid 1000 gives "/tmp/q-1000".
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
        std::string path = xdg;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // With repairMode false, a runtime folder with group or other rights is passed over rather
        // than changed.
        if (IsPrivateFolder(path, false)) {
            folder = path;
            return true;
        }
    }
    std::string tmp = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') tmp = t;
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    std::string path = tmp + "/" + app + "-" + std::to_string(geteuid());
    // EEXIST is accepted so a folder left by an earlier run is reused; IsPrivateFolder then
    // decides whether it may be.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    // Someone else's folder (or a link) of that name would let them see or replace the channel.
    if (!IsPrivateFolder(path, true)) {
        SetError(error, path + " is not a private folder of this user");
        return false;
    }
    folder = path;
    return true;
}

bool InstancePathsFor(const std::string& app, const std::string& programFolder,
                      InstancePaths& paths, std::string* error) {
    std::string folder;
    if (!PrivateRuntimeFolder(app, folder, error)) return false;
    std::string key = programFolder;
    // realpath makes two spellings of one folder (a link, "..") hash alike; when it fails, e.g.
    // the folder is missing, the text as given is hashed.
    if (char* real = realpath(programFolder.c_str(), nullptr)) {
        key = real;
        std::free(real);
    }
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    char hex[17];
    // The hash as 16 zero-padded lowercase hex digits; the lock and socket share this stem and
    // differ only in suffix.
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
    std::string stem = folder + "/" + app + "-" + hex;
    sockaddr_un addr;
    // Checked here, so a too-long path fails with a message before Listen or ConnectInstance would
    // fail silently.
    if (!MakeAddress(stem + ".sock", addr)) {
        SetError(error, "the channel's path is too long: " + stem + ".sock");
        return false;
    }
    paths.Folder = folder;
    paths.Lock = stem + ".lock";
    paths.Socket = stem + ".sock";
    return true;
}

bool InstancePeerAllowed(uid_t peerUid, uid_t ownUid) {
    return peerUid == ownUid;
}

// ---- InstanceServer ----

struct InstanceServer::Connection {
    int Fd = -1;
    // Header bytes gathered so far; a header may arrive over several reads.
    unsigned char Header[kInstanceHeaderSize] = {};
    size_t HeaderRead = 0;
    InstanceRecord Record;
    size_t BodyRead = 0;
    // Set only once header and body are whole; a connection that ends without it is closed without
    // OnRecord or an acknowledgement.
    bool Complete = false;
    // TickCount at accept and at each read that brought bytes, which DropIdle compares with now.
    uint32_t LastActive = 0;
};

InstanceServer::InstanceServer() = default;

InstanceServer::~InstanceServer() {
    while (!FConnections.empty()) Close(FConnections.size() - 1);
    if (FListen >= 0) {
        close(FListen);
        unlink(FPath.c_str());
    }
}

bool InstanceServer::Listen(const std::string& socketPath) {
    sockaddr_un addr;
    // A server listens once; a second Listen returns false.
    if (FListen >= 0 || !MakeAddress(socketPath, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A file left by an instance that ended without removing it; the caller holds the lock,
    // so no live instance listens there.
    unlink(socketPath.c_str());
    // The folder is private already; the mode keeps the socket so even if it is moved.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        chmod(socketPath.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        // The socket file bind may have made is removed too, leaving nothing for a later Listen to
        // trip over.
        close(fd);
        unlink(socketPath.c_str());
        return false;
    }
    FListen = fd;
    FPath = socketPath;
    return true;
}

void InstanceServer::Accept() {
    for (;;) {
        // Accepts until accept4 fails, which on the non-blocking socket means EAGAIN once the
        // backlog is empty; any other error also ends this round.
        int fd = accept4(FListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred cred{};
        socklen_t len = sizeof(cred);
        // SO_PEERCRED gives the uid of the connecting process; a refused peer is closed without a
        // byte read and counted in FRefused.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            !InstancePeerAllowed(cred.uid, OwnerUid)) {
            close(fd);
            ++FRefused;
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->Fd = fd;
        c->LastActive = TickCount();
        FConnections.push_back(std::move(c));
        // OnWatch lets the owner add the descriptor to its event loop, and OnContact reports that
        // a sender arrived.
        if (OnWatch) OnWatch(fd, true);
        if (OnContact) OnContact();
    }
}

// Returns true while the connection should stay and wait for more data (EAGAIN). It returns false
// when done: complete, closed early, failed, or announcing too long a body.
bool InstanceServer::Read(Connection& c) {
    for (;;) {
        ssize_t n;
        if (c.HeaderRead < kInstanceHeaderSize) {
            n = read(c.Fd, c.Header + c.HeaderRead, kInstanceHeaderSize - c.HeaderRead);
        } else {
            // Never more than the record announced: what follows it is not ours to read.
            size_t want = c.Record.Bytes.size() - c.BodyRead;
            if (want == 0) return false;
            n = read(c.Fd, c.Record.Bytes.data() + c.BodyRead, want);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) return false;  // the sender went before the record was whole
        c.LastActive = TickCount();
        if (c.HeaderRead < kInstanceHeaderSize) {
            c.HeaderRead += size_t(n);
            if (c.HeaderRead < kInstanceHeaderSize) continue;
            // Length sits at bytes 8–11, after WParam at 0–3 and Data at 4–7, the order
            // SendInstanceRecord writes them.
            uint32_t length = GetLe32(c.Header + 8);
            // Checked before the body buffer is sized, so an oversized length allocates nothing.
            if (length > kMaxInstanceRecord) {
                ++FRefused;
                return false;
            }
            c.Record.WParam = GetLe32(c.Header);
            c.Record.Data = GetLe32(c.Header + 4);
            c.Record.Bytes.assign(length, '\0');
        } else {
            c.BodyRead += size_t(n);
        }
        // A record with length 0 is complete as soon as its header is.
        if (c.HeaderRead == kInstanceHeaderSize && c.BodyRead == c.Record.Bytes.size()) {
            c.Complete = true;
            return false;
        }
    }
}

// Leaves the descriptor open, so Readable can still write the acknowledgement before closing it.
std::unique_ptr<InstanceServer::Connection> InstanceServer::Detach(size_t index) {
    std::unique_ptr<Connection> c = std::move(FConnections[index]);
    FConnections.erase(FConnections.begin() + std::ptrdiff_t(index));
    if (OnWatch) OnWatch(c->Fd, false);
    return c;
}

void InstanceServer::Close(size_t index) {
    close(Detach(index)->Fd);
}

void InstanceServer::Readable(int fd) {
    // fd < 0 serves everything: it accepts and reads every connection; a given fd serves only the
    // listener or the one matching connection.
    if (FListen >= 0 && (fd < 0 || fd == FListen)) Accept();
    for (size_t i = 0; i < FConnections.size();) {
        if (fd >= 0 && FConnections[i]->Fd != fd) {
            ++i;
            continue;
        }
        if (Read(*FConnections[i])) {
            ++i;
            continue;
        }
        // Out of the list before its record is handed on: the handler may run a loop that
        // reads the other connections.
        std::unique_ptr<Connection> c = Detach(i);
        if (c->Complete) {
            if (OnRecord) OnRecord(c->Record);
            // The sender waits for this before it ends.
            char ack = kAck;
            (void)!write(c->Fd, &ack, 1);
        }
        close(c->Fd);
        // A given fd matches one connection, so the scan ends; with fd < 0, i stays, since Detach
        // moved the next entry into place.
        if (fd >= 0) break;
    }
}

void InstanceServer::DropIdle(uint32_t idleMs) {
    uint32_t now = TickCount();
    for (size_t i = FConnections.size(); i-- > 0;)
        if (now - FConnections[i]->LastActive >= idleMs) Close(i);
}

// ---- the sending side ----

int ConnectInstance(const std::string& socketPath) {
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Non-blocking: a full queue of a hung instance counts as no channel, not as a wait.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // Any failure (no file, no listener, full queue) returns -1, so Claim retries the lock
        // after a pause.
        close(fd);
        return -1;
    }
    return fd;
}

bool SendInstanceRecord(int fd, const InstanceRecord& record, int timeoutMs) {
    // An oversized body is refused here, as the server would drop it after reading the header.
    if (fd < 0 || record.Bytes.size() > kMaxInstanceRecord) return false;
    std::string data;
    data.reserve(kInstanceHeaderSize + record.Bytes.size());
    PutLe32(data, record.WParam);
    PutLe32(data, record.Data);
    PutLe32(data, uint32_t(record.Bytes.size()));
    data += record.Bytes;
    // Sending and waiting for the acknowledgement share this one deadline.
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a vanished server into an EPIPE error instead of a SIGPIPE that would
        // end the process.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    for (;;) {
        char ack = 0;
        ssize_t n = read(fd, &ack, 1);
        // End of file, where the server closed without acknowledging, or any byte other than kAck
        // is a failure.
        if (n == 1) return ack == kAck;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, deadline))
            continue;
        return false;
    }
}

void CloseInstanceConnection(int fd) {
    if (fd >= 0) close(fd);
}

// ---- InstanceLock ----

InstanceLock::~InstanceLock() {
    // Closing the file frees the lock; the file stays, so that no second instance locks a
    // different file of the same name in between.
    if (FFile >= 0) close(FFile);
}

int InstanceLock::TryLock() {
    // Repeat calls by a holder report success without reopening.
    if (FFile >= 0) return 1;
    // O_NOFOLLOW refuses a symbolic link in the lock file's place; O_CREAT with 0600 makes the
    // file on first use.
    int fd = open(FPaths.Lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // errno is read before close can overwrite it; EWOULDBLOCK alone means another instance
        // holds the lock.
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? 0 : -1;
    }
    // Kept open for the object's life, since closing it releases the flock.
    FFile = fd;
    return 1;
}

// Tries the lock, then the socket, every kRetryMs until waitMs runs out, so a start that finds the
// lock held but no listener yet keeps trying. Busy means neither succeeded in time; Failed means
// the lock file could not be opened or locked.
InstanceRole InstanceLock::Claim(uint32_t waitMs, int& channel) {
    channel = -1;
    uint32_t start = TickCount();
    for (;;) {
        int locked = TryLock();
        if (locked > 0) return InstanceRole::First;
        if (locked < 0) return InstanceRole::Failed;
        channel = ConnectInstance(FPaths.Socket);
        if (channel >= 0) return InstanceRole::Second;
        uint32_t waited = TickCount() - start;
        if (waited >= waitMs) return InstanceRole::Busy;
        // The last pause is cut to what is left: waitMs 120 after 100 ms waited sleeps 20 ms, not
        // 50.
        Sleep(std::min(kRetryMs, waitMs - waited));
    }
}

}  // namespace sys
