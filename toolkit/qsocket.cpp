/*
 * Wraps one TCP handle of sys::Net() with send and receive buffers taken from the memory pool, an
 * optional HTTP proxy tunnel, and a poll-based selector over many sockets. Connect copies the
 * proxy record and connects to the proxy instead of the target; it queues the CONNECT text and
 * clears the target line, so later SendPending calls hold data back until Receive has seen the
 * proxy's answer through CheckProxyReply, which then flushes the held bytes. QMultiSelector is
 * filled by AddRead and AddReadWrite, polled by Select, and emptied by Clear; each socket added in
 * a round is stamped with that round's number.
 */
#include "toolkit/qsocket.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"
#include "toolkit/qmemorypool.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007Fu;  // 127.0.0.1 in network byte order
constexpr int32_t kMaxBuffer = 0x7FFFFFFF - 1;

// Grows a pool block so that `n` more bytes fit behind `length`; keeps a zero byte after the
// data and at the capacity.
bool ReserveBlock(uint8_t*& data, int32_t& length, int32_t& capacity, int32_t n) {
    if (n < 0) n = 0;
    if (data && capacity - length >= n) return true;
    // Growth is measured from the capacity, not the length: capacity 4096, length 4000 and n 200
    // give 5320, and the pool is asked for 5321 bytes so a zero fits at index 5320.
    int64_t grown = static_cast<int64_t>(capacity) + n + 1024;
    if (grown > kMaxBuffer) return false;  // a buffer that would pass 32 bits
    auto* block = MemPoolGet(grown + 1);
    if (!block) return false;
    if (data && length > 0) std::memcpy(block, data, static_cast<size_t>(length));
    if (data) MemPoolRelease(data);
    data = block;
    capacity = static_cast<int32_t>(grown);
    data[capacity] = 0;
    data[length] = 0;
    return true;
}

// Moves the first `length` bytes into a pool block of newCapacity plus one; when the pool has
// none, the old, larger block is kept.
void Reblock(uint8_t*& data, int32_t length, int32_t& capacity, int32_t newCapacity) {
    auto* block = MemPoolGet(static_cast<int64_t>(newCapacity) + 1);
    if (!block) return;  // the old block stays, the rest already at its front
    std::memcpy(block, data, static_cast<size_t>(length));
    MemPoolRelease(data);
    data = block;
    capacity = newCapacity;
    data[capacity] = 0;
}

// Drops the first n bytes (n < 0: all). The count is clamped to what is held.
void ConsumeBlock(uint8_t*& data, int32_t& length, int32_t& capacity, int32_t n) {
    if (!data || length <= 0 || n == 0) return;
    if (n < 0 || n > length) n = length;
    int32_t rest = length - n;
    if (rest == 0) {
        if (capacity > 0) MemPoolRelease(data);
        data = nullptr;
        length = 0;
        capacity = 0;
        return;
    }
    std::memmove(data, data + n, static_cast<size_t>(rest));
    length = rest;
    // A mostly empty buffer shrinks. With capacity 50000 and 100 bytes left, the ratio 500 exceeds
    // 10, giving a capacity of 1024. With capacity 5000000 and 2000000 left, the ratio is only 2,
    // but 3000000 spare bytes pass the second limit, giving 2200000.
    if (capacity > 2048 && capacity / rest > 10)
        Reblock(data, rest, capacity, rest < 1024 ? 1024 : rest + 1024);
    else if (capacity - rest > 2101248 && rest < 21012480)
        Reblock(data, rest, capacity, rest + rest / 10);
    data[length] = 0;
}

// Seconds turn into milliseconds, capped at 2000000000 for anything above 2000000 seconds. A value
// of -2 waits without limit only on a blocking socket and returns at once otherwise; every other
// negative value waits without limit.
int TimeoutMs(int32_t seconds, bool blocking) {
    if (seconds >= 0) return seconds > 2000000 ? 2000000000 : seconds * 1000;
    if (seconds == -2) return blocking ? -1 : 0;
    return -1;
}

}  // namespace

QSocket::~QSocket() {
    Close();
}

// Closes only the system handle; both buffers and the peer fields stay, so a caller can still read
// what was received before the close.
void QSocket::CloseHandle() {
    if (handle >= 0) sys::Net().Close(handle);
    handle = -1;
    selectRound = 0;
}

// Forgets the buffers without releasing them, so Close releases them first. The proxy record other
// than its target, the bind address and the lookup callback are left as they are.
void QSocket::ResetFields() {
    tunnelReady = false;
    host.Clear();
    peerAddress = 0;
    peerPort = 0;
    localAddress = 0;
    localPort = 0;
    handle = -1;
    sendData = receiveData = nullptr;
    sendLength = receiveLength = sendCapacity = receiveCapacity = 0;
    writableHint = connected = listening = blocking = peerClosed = resetIfSilent = false;
    selectRound = 0;
    bytesSent = bytesReceived = 0;
    connectTime = 0;
    proxy.target.Clear();
}

bool QSocket::SetNoDelay() {
    return handle >= 0 && sys::Net().SetNoDelay(handle);
}

bool QSocket::SetQuickAck() {
    return handle >= 0 && sys::Net().SetQuickAck(handle);
}

void QSocket::Close() {
    CloseHandle();
    if (sendData && sendCapacity > 0) MemPoolRelease(sendData);
    if (receiveData && receiveCapacity > 0) MemPoolRelease(receiveData);
    ResetFields();
}

// An existing handle is reused, with only the blocking flag replaced.
bool QSocket::Create(bool blockingWait) {
    if (handle < 0) {
        handle = sys::Net().OpenTcp();  // already non-blocking
        if (handle < 0) {
            handle = -1;
            return false;
        }
    }
    blocking = blockingWait;
    return true;
}

// Marks the socket connected and stamps the connect time even when the local name cannot be read.
bool QSocket::UpdateLocalAddress() {
    if (handle < 0) return false;
    connected = true;
    connectTime = sys::Now();
    uint32_t a;
    int p;
    if (sys::Net().LocalName(handle, &a, &p)) {
        localAddress = a;
        localPort = p;
    }
    return true;
}

QString QSocket::PeerAddressText() const {
    if (handle < 0 || !HasPeer()) return QString();
    char buffer[20];
    return QString(FormatDottedAddress(buffer, peerAddress));
}

const char* FormatDottedAddress(char* buffer, uint32_t address) {
    if (!buffer) return "";
    // The address bytes are printed in memory order, so a network-order address reads as a.b.c.d;
    // the buffer must hold at least 16 bytes.
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(buffer, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buffer;
}

uint32_t QSocket::ResolveHost(const char* name) {
    if (!name || !*name) return sys::kNoAddress;
    // A name that starts with a digit but does not parse as a dotted address still goes on to the
    // lookup.
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        uint32_t a = sys::ParseDottedAddress(name);
        if (a != sys::kNoAddress) return a;
    }
    // getaddrinfo is reentrant, so lookups need no lock of their own and run side by side.
    return sys::Net().LookupIPv4(name);
}

uint32_t LocalHostAddress(int32_t index) {
    uint32_t all[64];
    int n = sys::Net().InterfaceAddresses(all, 64);
    uint32_t list[64];
    int count = 0;
    for (int i = 0; i < n; ++i)
        if ((all[i] & 0xFF) != 127 && all[i] != 0) list[count++] = all[i];
    if (count == 0) return kLoopback;
    if (index < 0) index = 65535;
    uint32_t result = sys::kNoAddress;
    // Past the end of the list the last address is kept. With two addresses, index 5 returns the
    // second, index 0 the first, and a negative index also returns the last.
    for (int i = 0; i < count && index >= 0; ++i, --index) result = list[i];
    return result;
}

// Both programs bind to the same address: the first one that is not loopback.
uint32_t QSocket::LocalHostAddress() {
    return ::LocalHostAddress(0);
}

void QSocket::SetLookupCallback(KeepWaitingCallback callback, void* argument) {
    lookupCallback = callback;
    lookupArgument = argument;
}

uint32_t QSocket::ResolveAsyncWithCallback(const char* name, bool* gaveUp) {
    return static_cast<uint32_t>(::ResolveHost(name, lookupCallback, lookupArgument, gaveUp));
}

uint32_t QSocket::ResolveAsync(const char* name) {
    return static_cast<uint32_t>(::ResolveHost(name, nullptr, nullptr));
}

bool QSocket::Connect(uint32_t address, int32_t port, bool blockingWait, const QProxy* record) {
    Close();
    if (address == 0 || address == sys::kNoAddress || port < 1 || port > 65535) return false;
    peerAddress = address;
    peerPort = port;
    if (!Create(blockingWait)) {
        Close();
        return false;
    }
    // The record is copied, so settings changed while a connect runs do not affect it.
    proxy = record ? *record : GetProxySettings();
    bool tunnel = proxy.InUse();
    // Without a proxy the tunnel counts as ready from the start; with one it stays not ready until
    // CheckProxyReply accepts the answer.
    tunnelReady = !tunnel;
    uint32_t toAddress = address;
    int32_t toPort = port;
    if (tunnel) {
        toAddress = proxy.address;
        toPort = proxy.port;
        if (proxy.target.IsEmpty()) {
            char dotted[20];
            char line[64];
            std::snprintf(line, sizeof line, "%s:%d HTTP/1.0\r\n",
                          FormatDottedAddress(dotted, address), static_cast<int>(port));
            proxy.target = QString(line);
        }
    }
    if (bindAddress != 0 && bindAddress != sys::kNoAddress)
        sys::Net().BindLocal(handle, bindAddress);  // failure: the system picks the address
    bool ok = false;
    int r = sys::Net().Connect(handle, toAddress, toPort);
    if (r == 0) {
        ok = UpdateLocalAddress();
    } else if (r == sys::kSocketWouldBlock) {
        if (blocking) {
            ok = WaitWritable(-1) && sys::Net().PendingError(handle) == 0 && UpdateLocalAddress();
            if (!ok) Close();
        } else {
            // A non-blocking connect returns true while still in progress; ProbeConnection later
            // tells whether it succeeded.
            ok = true;
        }
    } else {
        Close();
    }
    // The tunnel request is sent while the target line is still set, so SendPending sends it at
    // once instead of holding it back.
    if (ok && tunnel) ok = SendTunnelRequest();
    // An empty target from here on is what makes SendPending hold data back until the proxy's
    // answer arrives.
    proxy.target.Clear();
    return ok;
}

bool QSocket::ConnectHost(const char* name, int32_t port, bool blockingWait, const QProxy* record) {
    uint32_t a = ResolveAsyncWithCallback(name);
    QString keep(name);  // Connect closes first, which empties `host`
    if (!Connect(a, port, blockingWait, record)) return false;
    host = keep;
    return true;
}

bool QSocket::Listen(int32_t port, uint32_t address) {
    Close();
    if (port < 1 || port > 65535 || address == 0 || address == sys::kNoAddress) return false;
    localAddress = address;
    localPort = port;
    if (!Create(false)) {
        Close();
        return false;
    }
    if (sys::Net().BindListen(handle, address, port, 4))
        listening = true;
    else
        Close();
    return listening;
}

QSocket* QSocket::Accept() {
    // A listener without a blocking wait polls without waiting, so null here often means only that
    // no connection is waiting.
    if (handle < 0 || localAddress == 0 || !listening || !WaitReadable(-2)) return nullptr;
    uint32_t a = 0;
    int p = 0;
    int fd = sys::Net().Accept(handle, &a, &p);
    // A would-block result leaves the listener open; any other failure closes its handle.
    if (fd == sys::kSocketWouldBlock) return nullptr;
    if (fd < 0) {
        CloseHandle();
        return nullptr;
    }
    // The new socket is allocated with new and handed to the caller, who must delete it.
    auto* s = new QSocket;
    s->handle = fd;
    s->peerAddress = a;
    s->peerPort = p;
    s->connected = true;
    s->localAddress = localAddress;
    s->localPort = localPort;
    char dotted[20];
    s->host = QString(FormatDottedAddress(dotted, a));
    s->connectTime = sys::Now();
    return s;
}

bool QSocket::WaitReadable(int32_t seconds) {
    if (handle < 0) return false;
    if (!listening && !HasPeer()) return false;
    sys::PollEntry e{handle, sys::kPollRead, 0};
    return sys::Net().Poll(&e, 1, TimeoutMs(seconds, blocking)) > 0 && e.ready != 0;
}

bool QSocket::WaitWritable(int32_t seconds) {
    if (handle < 0 || !HasPeer()) return false;
    // The hint is set by SendAll and CheckProxyReply right after they learn the socket is
    // writable; it lets one call skip a poll and is used up by that call.
    if (writableHint) {
        writableHint = false;
        return true;
    }
    sys::PollEntry e{handle, sys::kPollWrite, 0};
    return sys::Net().Poll(&e, 1, TimeoutMs(seconds, blocking)) > 0 && e.ready != 0;
}

// Returns 1 connected, 0 still connecting, -1 the connect failed, with the handle then closed.
int32_t QSocket::ProbeConnection() {
    if (handle < 0 || listening || !HasPeer()) return 0;
    if (connected) return 1;
    if (!WaitWritable(0)) return 0;
    // Writable also means "the connect failed": the pending error tells which.
    if (sys::Net().PendingError(handle) != 0) {
        CloseHandle();
        return -1;
    }
    UpdateLocalAddress();
    return 1;
}

bool QSocket::ReserveSend(int32_t n) {
    return ReserveBlock(sendData, sendLength, sendCapacity, n);
}

bool QSocket::ReserveReceive(int32_t n) {
    return ReserveBlock(receiveData, receiveLength, receiveCapacity, n < 1 ? kReadSlice : n);
}

void QSocket::ConsumeSent(int32_t n) {
    ConsumeBlock(sendData, sendLength, sendCapacity, n);
}
void QSocket::ConsumeReceived(int32_t n) {
    ConsumeBlock(receiveData, receiveLength, receiveCapacity, n);
}

// Null data or a length below 1 queues nothing but still returns true, so callers can use it only
// to check the connection.
bool QSocket::QueueSend(const void* data, int32_t length) {
    if (handle < 0 || !HasPeer()) return false;
    if (data && length > 0) {
        if (!ReserveSend(length)) return false;
        std::memcpy(sendData + sendLength, data, static_cast<size_t>(length));
        sendLength += length;
        sendData[sendLength] = 0;
    }
    return true;
}

int32_t QSocket::SendPending(const void* data, int32_t length) {
    if (!QueueSend(data, length)) return -1;
    // Outside Connect, data waits in the queue while the tunnel is not up. The return value counts
    // the queued bytes that the proxy reply's flush sent during Receive.
    if (!tunnelReady && proxy.InUse() && proxy.target.IsEmpty()) {
        // The tunnel is not up yet: hold the data back and look for the proxy's answer.
        int32_t before = sendLength;
        if (Receive(-1) < 0) return -1;
        return before > sendLength ? before - sendLength : 0;
    }
    if (sendLength < 1) return 0;
    int32_t probe = ProbeConnection();
    if (probe < 0) return -1;
    if (probe == 0) return 0;
    // Only the first `length` bytes of the queue go out first, and those are the oldest: with 100
    // bytes queued earlier and 50 appended now, the 100 older bytes are not all sent.
    int32_t n = (length >= 1 && length <= sendLength) ? length : sendLength;
    int r = closesAfterSend ? sys::Net().SendLast(handle, sendData, n)
                            : sys::Net().Send(handle, sendData, n);
    if (r == sys::kSocketWouldBlock) r = 0;
    if (r < 0) {
        CloseHandle();
        return -1;
    }
    int32_t count = r;
    bytesSent += static_cast<uint64_t>(r);
    // A blocking socket keeps sending until the whole queue is gone or the wait fails; a
    // non-blocking one returns after a single send.
    if (blocking) {
        while (count < sendLength && WaitWritable(-2)) {
            r = sys::Net().Send(handle, sendData + count, sendLength - count);
            if (r == sys::kSocketWouldBlock) r = 0;
            if (r < 0) {
                CloseHandle();
                return -1;
            }
            count += r;
            bytesSent += static_cast<uint64_t>(r);
        }
    }
    if (count > 0) ConsumeSent(count);
    return count;
}

bool QSocket::SendAll() {
    if (handle < 0 || !HasPeer()) return false;
    for (;;) {
        if (handle < 0 || sendLength < 1) return handle >= 0;
        if (!WaitWritable(-1)) break;
        // The poll above has just reported the socket writable, so the hint keeps ProbeConnection
        // from polling again.
        writableHint = true;
        if (SendPending(nullptr, -1) < 0) break;
    }
    // Any failure closes the handle and returns false; true means the queue emptied with the
    // handle still open.
    CloseHandle();
    return false;
}

// Returns the total bytes buffered and not yet consumed, 0 when nothing came or the proxy answer
// is still incomplete, and -1 once the connection is closed or failed.
int32_t QSocket::Receive(int32_t max) {
    if (handle < 0 || !HasPeer()) return -1;
    int32_t probe = ProbeConnection();
    if (probe < 0) return -1;
    if (probe == 0) return 0;
    if (max < 1) max = kReadSlice;
    if (!ReserveReceive(max)) return -1;
    if (blocking && !WaitReadable(-2)) return 0;
    int r = sys::Net().Receive(handle, receiveData + receiveLength, max);
    if (r == 0 || (r < 0 && r != sys::kSocketWouldBlock)) {
        if (r == 0) peerClosed = true;
        // A peer that closes before sending a single byte is dropped with the abortive reset when
        // resetIfSilent is set; the handle is forgotten so CloseHandle does not close it a second
        // time.
        if (r == 0 && resetIfSilent && bytesReceived == 0) {
            sys::Net().Reset(handle);
            handle = -1;
        }
        CloseHandle();
        return -1;
    }
    if (r > 0) {
        receiveLength += r;
        bytesReceived += static_cast<uint64_t>(r);
        receiveData[receiveLength] = 0;
        if (!tunnelReady) {
            int32_t k = CheckProxyReply();
            if (k < 0) return -1;
        }
    }
    // Until the tunnel is up, bytes from the proxy are buffered but reported as 0, so callers
    // never read the proxy's answer as data.
    if (!tunnelReady && proxy.InUse()) return 0;  // the proxy's reply is not complete yet
    return receiveLength;
}

// 1 the tunnel is up (or there is none), 0 the reply is incomplete, -1 refused or failed.
int32_t QSocket::CheckProxyReply() {
    // A positive k is the length of the reply's header plus any body bytes that came with it.
    int32_t k = ParseProxyReply(proxy, reinterpret_cast<const char*>(receiveData), receiveLength);
    if (k == -2) return 0;
    if (k < 0) {
        // Nothing may go through a proxy that refused the tunnel.
        CloseHandle();
        return -1;
    }
    tunnelReady = true;
    bool connectMethod = proxy.method.IsEmpty() || strcasecmp(proxy.method.c_str(), "CONNECT") == 0;
    // Only a CONNECT-style reply is taken off the buffer; for other methods the reply stays for
    // the caller to read.
    if (k > 0 && proxy.InUse() && connectMethod) ConsumeReceived(k);
    // Data held back by SendPending goes out now that the tunnel is up.
    if (sendLength > 0 && proxy.InUse()) {
        writableHint = true;
        if (SendPending(nullptr, -1) < 0) return -1;
    }
    return 1;
}

bool QSelectSet::Contains(int h) const {
    for (int32_t i = 0; i < count; ++i)
        if (handles[i] == h) return true;
    return false;
}

namespace {

// The handle is only appended, so adding the same socket twice stores its handle twice.
void AddToSet(QSelectSet& set, int h) {
    // A full set skips the handle; the socket simply waits for a later round.
    if (set.count < QSelectSet::kCapacity) set.handles[set.count++] = h;
}

}  // namespace

void QMultiSelector::AddRead(QSocket& s) {
    if (s.handle >= 0 && (s.listening || s.HasPeer())) {
        AddToSet(readSet, s.handle);
        AddToSet(errorSet, s.handle);
        // The socket is stamped with the current round so a caller can tell which sockets took
        // part in this selection; sockets that cannot be added get round 0.
        s.selectRound = round;
        count += 1;
        maxHandle = std::max(maxHandle, static_cast<uint32_t>(s.handle));
    } else {
        s.selectRound = 0;
    }
}

void QMultiSelector::AddReadWrite(QSocket& s) {
    if (s.handle >= 0 && !s.listening && s.HasPeer()) {
        AddToSet(readSet, s.handle);
        AddToSet(writeSet, s.handle);
        AddToSet(errorSet, s.handle);
        s.selectRound = round;
        // The count adds one for each kind of wait, read and write, so SelectMs with a count of 0
        // returns at once without polling.
        count += 2;
        maxHandle = std::max(maxHandle, static_cast<uint32_t>(s.handle));
    } else {
        s.selectRound = 0;
    }
}

// A negative number of seconds waits without limit, independent of any socket's blocking flag.
bool QMultiSelector::Select(int32_t seconds) {
    return SelectMs(seconds < 0 ? -1 : TimeoutMs(seconds, false));
}

bool QMultiSelector::SelectMs(int32_t ms) {
    if (count == 0) return false;
    // poll takes one entry a handle; the three sets are merged and split again afterwards.
    sys::PollEntry entries[3 * QSelectSet::kCapacity];
    int n = 0;
    auto entryFor = [&](int h) -> sys::PollEntry& {
        for (int i = 0; i < n; ++i)
            if (entries[i].handle == h) return entries[i];
        entries[n] = sys::PollEntry{h, 0, 0};
        return entries[n++];
    };
    for (int32_t i = 0; i < readSet.count; ++i)
        entryFor(readSet.handles[i]).wanted |= sys::kPollRead;
    for (int32_t i = 0; i < writeSet.count; ++i)
        entryFor(writeSet.handles[i]).wanted |= sys::kPollWrite;
    // Error-set handles join with no wanted flags added, so only the error readiness that poll
    // reports for them can keep them in the error set.
    for (int32_t i = 0; i < errorSet.count; ++i) entryFor(errorSet.handles[i]);
    int r = sys::Net().Poll(entries, n, ms < 0 ? -1 : ms);
    QSelectSet* sets[3] = {&readSet, &writeSet, &errorSet};
    const uint16_t flags[3] = {sys::kPollRead, sys::kPollWrite, sys::kPollError};
    for (int s = 0; s < 3; ++s) {
        QSelectSet& set = *sets[s];
        int32_t kept = 0;
        for (int32_t i = 0; i < set.count; ++i) {
            int h = set.handles[i];
            // When poll times out or fails, r is not positive and every set is emptied; otherwise
            // each set keeps only handles with its own kind of readiness.
            if (r > 0 && (entryFor(h).ready & flags[s])) set.handles[kept++] = h;
        }
        set.count = kept;
    }
    return r > 0;
}

void QMultiSelector::Clear() {
    // Raising the round makes stamps from earlier rounds no longer match.
    ++round;
    count = 0;
    maxHandle = 0;
    readSet.count = writeSet.count = errorSet.count = 0;
}
