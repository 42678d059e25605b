// The non-blocking TCP socket with its own send and receive buffers from the memory pool, its
// HTTP proxy tunnel, and the selector that waits on many sockets at once.
#pragma once
#include <cstdint>

#include "toolkit/qhost.h"
#include "toolkit/qproxy.h"
#include "toolkit/qstring.h"

class QSocket {
  public:
    static constexpr int32_t kReadSlice = 71680;  // bytes read by one Receive unless asked

    QProxy proxy;  // the settings the last Connect used
    bool tunnelReady = false;
    QString host;
    uint32_t peerAddress = 0;
    int32_t peerPort = 0;
    uint32_t localAddress = 0;
    int32_t localPort = 0;
    int handle = -1;  // -1 = none; descriptor 0 is a valid socket here
    uint8_t* sendData = nullptr;
    uint8_t* receiveData = nullptr;
    int32_t sendLength = 0;
    int32_t receiveLength = 0;
    int32_t sendCapacity = 0;
    int32_t receiveCapacity = 0;
    bool writableHint = false;
    bool connected = false;
    bool listening = false;
    bool blocking = false;
    // Set when the peer closed the connection in order (a read of 0 bytes), as opposed to an
    // error or a reset; lets a reader without a length tell a whole reply from a cut one.
    bool peerClosed = false;
    // A peer that closes before it sent a single byte is reset instead of closed in order: it
    // asked nothing and reads nothing, and its side then holds no TIME_WAIT port (a client that
    // opens and drops connections at a high rate would otherwise run out of local ports).
    bool resetIfSilent = false;
    // The connection is closed in order as soon as what is queued has left (a reply that ends
    // with the connection): its bytes are sent held for the close, to leave with the FIN.
    bool closesAfterSend = false;
    int32_t selectRound = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    int64_t connectTime = 0;  // seconds since 1970
    KeepWaitingCallback lookupCallback = nullptr;
    void* lookupArgument = nullptr;
    // The local address outgoing connections of this socket speak from (0: the system's
    // choice). A configuration: Close keeps it. An address the host cannot bind is ignored.
    uint32_t bindAddress = 0;

    QSocket() = default;
    ~QSocket();
    QSocket(const QSocket&) = delete;
    QSocket& operator=(const QSocket&) = delete;

    void Close();
    bool Create(bool blocking);
    bool UpdateLocalAddress();
    QString PeerAddressText() const;
    bool HasHandle() const { return handle >= 0; }
    // Small writes leave at once (peer connections: a message's tail must not wait for an
    // acknowledgement that the remote delays).
    bool SetNoDelay();
    // The data read so far is acknowledged at once (a downloading peer connection: a remote
    // that holds back its last small segment until our ACK must not wait for a delayed one).
    bool SetQuickAck();
    bool HasPeer() const { return peerAddress != 0 && peerAddress != 0xFFFFFFFFu && peerPort > 0; }

    // A dotted quad directly, any other name by the system's lookup; -1 on failure.
    static uint32_t ResolveHost(const char* name);
    // The address the engine binds its listener to: the first non-loopback IPv4 address.
    static uint32_t LocalHostAddress();
    void SetLookupCallback(KeepWaitingCallback callback, void* argument);
    // `gaveUp`, when given: as ResolveHost of the resolver pool sets it.
    uint32_t ResolveAsyncWithCallback(const char* name, bool* gaveUp = nullptr);
    static uint32_t ResolveAsync(const char* name);

    bool Connect(uint32_t address, int32_t port, bool blocking, const QProxy* proxy);
    bool ConnectHost(const char* name, int32_t port, bool blocking, const QProxy* proxy);
    bool Listen(int32_t port, uint32_t address);
    QSocket* Accept();

    bool WaitReadable(int32_t seconds);
    bool WaitWritable(int32_t seconds);
    // The connection probe: 1 connected, 0 not yet, -1 the connect failed (handle closed).
    int32_t ProbeConnection();

    bool QueueSend(const void* data, int32_t length);
    int32_t SendPending(const void* data, int32_t length);
    bool SendAll();
    int32_t Receive(int32_t max);
    void ConsumeSent(int32_t n);
    void ConsumeReceived(int32_t n);
    // Room for n more bytes. False only when the buffer could not grow (the size would pass
    // 32 bits, or the pool had no block).
    bool ReserveSend(int32_t n);
    bool ReserveReceive(int32_t n);

    // The program-wide proxy record.
    static QProxy GetProxySettings();
    static void SetProxySettings(const QProxy& record);
    static QString BuildConnectRequest(const QProxy& record);
    static QString ProxyAuthHeader(const QProxy& record);
    // Bytes at the front of `text` that belong to the proxy's reply (0 without a proxy), -2
    // while incomplete, -1 when refused. `length` bounds the reply to what was received.
    static int32_t ParseProxyReply(const QProxy& record, const char* text, int32_t length);

  private:
    void CloseHandle();
    void ResetFields();
    bool SendTunnelRequest();
    int32_t CheckProxyReply();
};

// Writes the dotted form of a network-order address into buffer (16 bytes at least).
const char* FormatDottedAddress(char* buffer, uint32_t address);
// The host's IPv4 interface addresses other than loopback: index 0 the first, k the (k+1)-th or
// the last, a negative index the last; 127.0.0.1 when the host has none.
uint32_t LocalHostAddress(int32_t index);

struct QSelectSet {
    static constexpr int32_t kCapacity = 256;
    int32_t count = 0;
    int handles[kCapacity];
    bool Contains(int h) const;
};

// Waits on many sockets at once for one transfer round.
class QMultiSelector {
  public:
    int32_t round = 0;
    int32_t count = 0;
    uint32_t maxHandle = 0;
    QSelectSet readSet;
    QSelectSet writeSet;
    QSelectSet errorSet;

    void AddRead(QSocket& socket);
    void AddReadWrite(QSocket& socket);
    // Waits at most `seconds` (< 0: no limit); true when a handle is ready. The sets then hold
    // only the ready handles.
    bool Select(int32_t seconds);
    // The same wait in milliseconds (< 0: no limit).
    bool SelectMs(int32_t ms);
    // Raises the round and empties the sets.
    void Clear();

    bool IsReadable(const QSocket& s) const { return s.handle >= 0 && readSet.Contains(s.handle); }
    bool IsWritable(const QSocket& s) const { return s.handle >= 0 && writeSet.Contains(s.handle); }
    bool HasError(const QSocket& s) const { return s.handle >= 0 && errorSet.Contains(s.handle); }
};
