// The single-instance check and the hand-over channel, in place of the named mutex, the window
// search and WM_COPYDATA: a lock file that the first instance holds for its life, and a local
// stream socket beside it on which the first instance receives what later starts hand over.
// Both live in a folder of the user's own (mode 0700): $XDG_RUNTIME_DIR, or one made under the
// system's temporary folder. Their names are derived from the program folder, so two program
// folders are two instances.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// One hand-over, in place of WM_COPYDATA's wParam and COPYDATASTRUCT: the receiver gets
// exactly the bytes announced (Bytes holds cbData bytes, whatever they are).
struct InstanceRecord {
    uint32_t WParam = 0;
    uint32_t Data = 0;  // dwData
    std::string Bytes;  // lpData, cbData = Bytes.size()
};

// A record announcing more than this is refused before any of its data is read.
constexpr uint32_t kMaxInstanceRecord = 1u << 20;
// The length of the header every record starts with: wParam, dwData and cbData, each as
// 32-bit little-endian.
constexpr size_t kInstanceHeaderSize = 12;

struct InstancePaths {
    std::string Folder;  // the private folder, without a trailing "/"
    std::string Lock;    // the lock file
    std::string Socket;  // the channel
};

// The private folder for the current user: $XDG_RUNTIME_DIR when set, else
// <TMPDIR or /tmp>/<app>-<uid>, made with mode 0700. A folder that exists must be a real folder
// (not a link) owned by the user with no access for others; false with a reason otherwise.
bool PrivateRuntimeFolder(const std::string& app, std::string& folder, std::string* error);
// The lock and channel of `app` for one program folder: <folder>/<app>-<16 hex digits of a hash
// of the program folder's canonical path>.lock and .sock. False with a reason when the folder
// cannot be had or the socket's path would be too long for an AF_UNIX address.
bool InstancePathsFor(const std::string& app, const std::string& programFolder,
                      InstancePaths& paths, std::string* error);

// Whether a peer with this uid may hand over to a process running as `ownUid`.
bool InstancePeerAllowed(uid_t peerUid, uid_t ownUid);

// The receiving side, owned by the first instance. Records are read without blocking: the
// program watches ListenHandle and every handle OnWatch names, and calls Readable when one has
// bytes, so that a slow or stalled sender never holds the user-interface thread.
class InstanceServer {
  public:
    InstanceServer();
    ~InstanceServer();  // closes every connection and the socket, and removes the socket file
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Binds and listens on `socketPath` (a stale file of that name is replaced: the caller holds
    // the lock). The socket gets mode 0600. False when it cannot.
    bool Listen(const std::string& socketPath);
    int ListenHandle() const { return FListen; }
    // The uid a peer must have (the process's effective uid unless a test sets another).
    uid_t OwnerUid = geteuid();

    // A connection of the owner's uid came (the running window comes to the front).
    std::function<void()> OnContact;
    // A whole record arrived; the sender is told when this returns.
    std::function<void(const InstanceRecord&)> OnRecord;
    // A connection's handle is to be watched (true) or no longer (false).
    std::function<void(int fd, bool watch)> OnWatch;

    // Accepts what waits on the listening socket and reads what the connections have; each call
    // reads only what is there. `fd`: the handle that became readable (-1: look at all).
    void Readable(int fd = -1);
    // Connections that sent nothing for `idleMs` are dropped (called now and then).
    void DropIdle(uint32_t idleMs);
    int ConnectionCount() const { return int(FConnections.size()); }
    // Connections refused: another uid, or a record above the limit.
    int Refused() const { return FRefused; }

  private:
    struct Connection;
    void Accept();
    // False when the connection is done (closed, refused or answered).
    bool Read(Connection& c);
    std::unique_ptr<Connection> Detach(size_t index);
    void Close(size_t index);
    int FListen = -1;
    std::string FPath;
    std::vector<std::unique_ptr<Connection>> FConnections;
    int FRefused = 0;
};

// The sending side: connects to the running instance's channel. -1 when nothing listens there.
int ConnectInstance(const std::string& socketPath);
// Sends one record on a connection from ConnectInstance and waits up to `timeoutMs` for the
// receiver to have handled it. False when it could not be sent or was not confirmed.
bool SendInstanceRecord(int fd, const InstanceRecord& record, int timeoutMs);
void CloseInstanceConnection(int fd);

enum class InstanceRole {
    First,   // the lock is ours: go on starting
    Second,  // another instance runs and its channel answered: hand over and end
    Busy,    // the lock stayed held with no channel for the whole wait: end with an error
    Failed,  // the lock file could not be opened
};

// The single-instance lock, held from Claim to destruction. The first instance's server goes
// before its lock, so that the socket file it removes is never a later instance's.
class InstanceLock {
  public:
    explicit InstanceLock(InstancePaths paths) : FPaths(std::move(paths)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    const InstancePaths& Paths() const { return FPaths; }
    // Takes the lock when it is free. When another process holds it, looks for its channel;
    // while there is none (the other instance is still starting, or ending) it tries both again
    // every 50 ms for up to `waitMs` (through the clock's sleep). With Second, `channel` is the
    // connected handle for SendInstanceRecord.
    InstanceRole Claim(uint32_t waitMs, int& channel);
    bool Held() const { return FFile >= 0; }

  private:
    // 1: taken; 0: another holds it; -1: the file cannot be opened or locked.
    int TryLock();
    InstancePaths FPaths;
    int FFile = -1;
};

}  // namespace sys
