// TCP sockets, readiness waits, name lookup and local addresses, in place of WinSock 1.1.
// Every call goes through a network backend that defaults to the real one; a test may install a
// backend of its own (derived from NetBackend, overriding only what it fakes) for its scope.
#pragma once
#include <cstdint>

namespace sys {

// Results of the transfer calls besides a count: the call would block (WSAEWOULDBLOCK), or
// failed for good.
constexpr int kSocketWouldBlock = -2;
constexpr int kSocketError = -1;
// No socket. Descriptor 0 is a valid socket on this system.
constexpr int kNoSocket = -1;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
// in place of SOMAXCONN: the longest listener queue a listener may ask for (the system caps it
// further at net.core.somaxconn).
constexpr int kMaxListenBacklog = 4096;

// Readiness flags of Poll.
enum : uint16_t { kPollRead = 1, kPollWrite = 2, kPollError = 4 };

struct PollEntry {
    int handle;
    uint16_t wanted;  // kPollRead and/or kPollWrite; errors are always reported
    uint16_t ready;   // set by Poll: kPollRead / kPollWrite / kPollError
};

// What a readiness set reports: the tag its handle was watched with, and kPoll* flags.
struct ReadyEvent {
    uint64_t tag;
    uint16_t ready;
};
enum class ReadyOp { kAdd, kChange, kRemove };

// The real network: each member is one system call, as the socket class expects it. Addresses
// are IPv4 in network byte order, ports in host order.
class NetBackend {
  public:
    virtual ~NetBackend() = default;
    // in place of socket + ioctlsocket(FIONBIO): a non-blocking TCP socket, or kNoSocket.
    virtual int OpenTcp();
    virtual void Close(int handle);
    // in place of closesocket after SO_LINGER {on, 0}: the connection ends with a reset instead
    // of an orderly close, so that the other side keeps no TIME_WAIT state for it.
    virtual void Reset(int handle);
    // 0 connected, kSocketWouldBlock in progress (EINPROGRESS), kSocketError.
    virtual int Connect(int handle, uint32_t address, int port);
    // bind with SO_REUSEADDR, then listen.
    virtual bool BindListen(int handle, uint32_t address, int port, int backlog);
    // bind to a local address with any port, before an outgoing connect.
    virtual bool BindLocal(int handle, uint32_t address);
    // in place of accept: accept4 with SOCK_NONBLOCK, since Linux does not hand the listener's
    // mode to the accepted socket. The new handle, kSocketWouldBlock or kSocketError.
    virtual int Accept(int handle, uint32_t* address, int* port);
    // Bytes sent (MSG_NOSIGNAL: a closed peer is an error, never a signal), or the codes above.
    virtual int Send(int handle, const void* data, int length);
    // As Send, for the last bytes of a connection that is closed in order right after them:
    // they are held back (MSG_MORE) until the close, whose FIN then leaves in the same segment,
    // so the other side is woken once for the data and its end instead of twice. Bytes whose
    // close is late still leave by themselves after a retransmission time-out.
    virtual int SendLast(int handle, const void* data, int length);
    // Bytes read, 0 when the peer closed in order, or the codes above.
    virtual int Receive(int handle, void* buffer, int length);
    virtual bool LocalName(int handle, uint32_t* address, int* port);
    // The pending error of the socket (SO_ERROR; a failed non-blocking connect shows here), 0
    // when there is none.
    virtual int PendingError(int handle);
    // in place of select: poll(2), which has no limit on descriptor values. timeoutMs < 0 waits
    // without limit. The number of ready entries, 0 on time-out, -1 on failure.
    virtual int Poll(PollEntry* entries, int count, int timeoutMs);
    // in place of a poll(2) set rebuilt for every wait, for a server that waits on many
    // connections: a readiness set the system keeps (epoll). A handle, or kNoSocket; Close
    // ends it.
    virtual int OpenReadySet();
    // Adds, changes or removes a handle of the set (epoll_ctl). `wanted` is kPollRead and/or
    // kPollWrite, watched as poll watches them (level, not edge); with `once` the handle is
    // reported once and then left out until it is changed again (EPOLLONESHOT). A closed
    // handle leaves every set by itself.
    virtual bool WatchReady(int set, ReadyOp op, int handle, uint16_t wanted, bool once,
                            uint64_t tag);
    // Waits as Poll does (epoll_wait): the number of events written (at most `max`), 0 on
    // time-out, -1 on failure.
    virtual int WaitReady(int set, ReadyEvent* events, int max, int timeoutMs);
    // Sends small writes at once instead of holding them for an acknowledgement (TCP_NODELAY).
    virtual bool SetNoDelay(int handle);
    // Acknowledges what has arrived at once instead of holding the ACK back for a reply to
    // ride on (TCP_QUICKACK). The system clears it again as it sees fit, so a reader that has
    // nothing to send re-arms it after each read.
    virtual bool SetQuickAck(int handle);
    // in place of gethostbyname: the first IPv4 address of a name, or kNoAddress.
    virtual uint32_t LookupIPv4(const char* name);
    // The IPv4 addresses of the host's interfaces that are up, in interface order; returns how
    // many were written (at most max).
    virtual int InterfaceAddresses(uint32_t* out, int max);
};

NetBackend& RealNet();
// Installs a backend; null restores the real one. Returns the previous.
NetBackend* SetNetBackend(NetBackend* backend);
NetBackend& Net();

// in place of inet_addr: a dotted address (also the short forms inet_addr takes), or kNoAddress.
uint32_t ParseDottedAddress(const char* text);

}  // namespace sys
