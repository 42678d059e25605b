// The job's network identity (handshake template, peer id, listener), its candidate peers and
// the accepting of incoming connections.
#include <strings.h>

#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"
#include "platform/sys/systhread.h"
#include "toolkit/md5.h"

namespace {

constexpr char kProtocol[] = "BitTorrent protocol";

// Uses the engine's bind address unless it is zero or sys::kNoAddress; otherwise it uses the local
// host address.
uint32_t ListenAddress() {
    uint32_t a = Engine().BindAddress.load();
    if (a != 0 && a != sys::kNoAddress) return a;
    return QSocket::LocalHostAddress();
}

bool ListenerUp(const QSocket& s) {
    return s.HasHandle() && s.localAddress != 0 && s.listening;
}

}  // namespace

QString UIntToQString(uint32_t value) {
    return QString(std::string_view(std::to_string(value)));
}

// A listening socket with a known local address gives its dotted text directly. Any other socket
// must be connected: a zero-wait writable test refreshes its local address first. The result is
// empty otherwise. Twenty bytes hold the longest dotted address and its terminator.
QString LocalAddressText(QSocket& socket) {
    if (!socket.HasHandle()) return QString();
    if (!(socket.listening && socket.localAddress != 0)) {
        if (!socket.connected) {
            if (!socket.WaitWritable(0)) return QString();
            socket.UpdateLocalAddress();
        }
        if (!socket.connected) return QString();
    }
    char dotted[20];
    return QString(FormatDottedAddress(dotted, socket.localAddress));
}

// True only when every part of a parsed torrent is present, with piece hashes and info hash of at
// least 20 bytes each.
bool QWorkThread::StorageLoaded() const {
    return storage.total != 0 && storage.pieceLength > 0 && storage.pieces &&
           storage.pieceCount > 0 && storage.files && storage.fileCount > 0 &&
           storage.pieceHashes.length >= 20 && storage.infoHash.length >= 20;
}

bool QWorkThread::StartNetwork() {
    if (!StorageLoaded()) return false;
    // The handshake is built once per thread. A first byte of 19 marks it as built, and
    // AcceptIncoming clears that byte to force a new peer id. The layout is: length byte, 19-byte
    // protocol name, 8 zero reserved bytes at 20, the info hash at 28, and a 20-byte peer id at
    // 48. The peer id is two zero bytes, 'Q', 'V', then a 16-byte MD5 digest.
    if (handshake[0] != 19) {
        handshake[0] = 19;
        std::memcpy(handshake + 1, kProtocol, 19);
        std::memset(handshake + 20, 0, 8);
        std::memcpy(handshake + 28, storage.infoHash.data, 20);
        handshake[48] = 0;
        handshake[49] = 0;
        handshake[50] = 'Q';
        handshake[51] = 'V';
        // The digest mixes the announce URL, thread id, object address, tick count and local
        // address. Jobs and restarts therefore get different peer ids.
        std::string seed = storage.announce.Str();
        seed += std::to_string(static_cast<int32_t>(sys::CurrentThreadId()));
        seed += std::to_string(static_cast<int32_t>(reinterpret_cast<intptr_t>(this)));
        seed += std::to_string(static_cast<int32_t>(sys::TickCount()));
        seed += std::to_string(QSocket::LocalHostAddress());
        MD5Digest(handshake + 52, reinterpret_cast<const uint8_t*>(seed.data()),
                  static_cast<uint32_t>(seed.size()));
        handshake[68] = 0;
    }
    // The listener is closed and reopened on every call. This lets AcceptIncoming recover a
    // listener that dropped.
    listenSocket.Close();
    {
        uint32_t bind = Engine().BindAddress.load();
        peerBindAddress = bind != sys::kNoAddress ? bind : 0;
    }
    // With upload disabled there is no listener and the port shows 0. The call still succeeds, so
    // outgoing connections and announces go on.
    if (Engine().DisableUpload.load()) {
        status.LocalAddress = EngineText("DISABLEUPLOAD");
        status.ListenPort = 0;
        return true;
    }
    int32_t port = Engine().DefaultPort.load();
    bool up = false;
    // Tries up to 256 consecutive ports starting at the default port. A port outside 1..65533
    // restarts at 16881, so a default of 0 tries 16881, 16882 and so on.
    for (int32_t i = 0; i < 256 && !up; ++i, ++port) {
        if (port < 1 || port > 65533) port = 16881;
        listenSocket.Listen(port, ListenAddress());
        up = ListenerUp(listenSocket);
    }
    if (!up) return false;
    status.LocalAddress = LocalAddressText(listenSocket);
    status.ListenPort = listenSocket.localPort;
    return true;
}

// Only the length byte, the protocol name and the info hash are compared. The reserved bytes and
// the remote peer id are not checked.
bool QWorkThread::MatchHandshake(const uint8_t* data, int32_t length) const {
    return data && length >= 68 && data[0] == 19 && std::memcmp(data + 1, kProtocol, 19) == 0 &&
           std::memcmp(data + 28, handshake + 28, 20) == 0;
}

bool QWorkThread::IsOwnPeerId(const uint8_t* id) const {
    return id && std::memcmp(id, handshake + 48, 20) == 0;
}

bool QWorkThread::AddCandidate(const QPeerId& c) {
    if (c.address == 0x0100007Fu || c.addressText == "127.0.0.1") return false;
    // A candidate on our own listening port whose address is ours, or equals the port-mapped
    // address (compared case-insensitively), is this job itself.
    if (ListenerUp(listenSocket) && c.port == listenSocket.localPort) {
        if (c.address == listenSocket.localAddress) return false;
        if (Engine().PortMapEx.load()) {
            QString mapped = PortMapAddress();
            if (!mapped.IsEmpty() && c.addressText.length == mapped.length &&
                strncasecmp(c.addressText.c_str(), mapped.c_str(), size_t(mapped.length)) == 0)
                return false;
        }
    }
    if (IsOwnPeerId(c.peerId)) return false;
    // A duplicate address and port returns true without adding, the same result as a new candidate
    // that was added.
    for (int32_t i = 0; i < candidates.count; ++i) {
        auto* known = candidates.At<QPeerId>(i);
        if (known && known->address == c.address && known->port == c.port) return true;
    }
    // Outside input is bounded: past this many a tracker's peers are not kept.
    if (candidates.count >= kMaxCandidates) return false;
    // A new candidate starts in state 1 with no back-off, and its peer id is terminated at byte
    // 20. Only usable candidates raise ValidCandidates, which CheckAndAnnounce uses when no
    // tracker is due.
    auto* copy = new QPeerId;
    std::memcpy(copy->peerId, c.peerId, 20);
    copy->peerId[20] = 0;
    copy->addressText = c.addressText;
    copy->port = c.port;
    copy->address = c.address;
    copy->state = 1;
    copy->backOff = 0;
    candidates.Add(copy);
    if (copy->Usable()) status.ValidCandidates += 1;
    return true;
}

void QWorkThread::SetCandidateState(const QPeerId& record, int32_t value) {
    for (int32_t i = 0; i < candidates.count; ++i) {
        auto* c = candidates.At<QPeerId>(i);
        if (c && c->address == record.address && c->port == record.port) {
            c->state = value;
            return;
        }
    }
}

void QWorkThread::MarkCandidateClosed(const QPeerId& record, QPeer* peer) {
    int32_t at = -1;
    for (int32_t i = 0; i < candidates.count && at < 0; ++i) {
        auto* c = candidates.At<QPeerId>(i);
        if (c && c->address == record.address && c->port == record.port) at = i;
    }
    // Nothing changes when the record is not among the candidates or when no peer is given.
    if (at < 0 || !peer) return;
    // A connection past its handshake counts only when its remote has had nothing for us for
    // more than 150 seconds; unfinished handshakes and closed connections always count.
    if (peer->Valid() && peer->state != psHandshake &&
        !(peer->nothingToFetch && int64_t(sys::Now()) - peer->nothingSince > 150))
        return;
    auto* c = candidates.At<QPeerId>(at);
    // The candidate is set to state 0 and moved to the front, keeping the order of the rest. Its
    // back-off grows by 148 once the job is complete, otherwise by 20. For example, the one at
    // index 3 shifts entries 0..2 up by one.
    c->state = 0;
    c->backOff += IsComplete() ? 148 : 20;
    std::memmove(candidates.items + 1, candidates.items, sizeof(void*) * size_t(at));
    candidates.items[0] = c;
}

// Incoming peers have no candidate entry to hold. Hold is told whether the peer exchanged any
// data.
void QWorkThread::HoldCandidate(const QPeer& peer) {
    if (peer.incoming) return;
    for (int32_t i = 0; i < candidates.count; ++i) {
        auto* c = candidates.At<QPeerId>(i);
        if (c && c->address == peer.id.address && c->port == peer.id.port) {
            c->Hold(peer.exchanged != 0, sys::Now());
            return;
        }
    }
}

// Matches only valid peers of the same direction, by address and the full 20-byte peer id.
bool QWorkThread::FindPeerById(const uint8_t* id, uint32_t address, uint8_t incoming) {
    if (!id) return false;
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (p && p->Valid() && (p->incoming != 0) == (incoming != 0) && p->id.address == address &&
            std::memcmp(p->id.peerId, id, 20) == 0)
            return true;
    }
    return false;
}

bool QWorkThread::FindPeerByAddress(uint32_t address, int32_t port, uint8_t incoming) {
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (p && p->Valid() && (p->incoming != 0) == (incoming != 0) && p->id.address == address &&
            p->id.port == port)
            return true;
    }
    return false;
}

int32_t QWorkThread::CountOutgoingPeers() {
    int32_t n = 0;
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (p && p->Valid() && !p->incoming) ++n;
    }
    return n;
}

int32_t QWorkThread::CountIncomingPeers() {
    int32_t n = 0;
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (p && p->Valid() && p->incoming) ++n;
    }
    return n;
}

// The socket is attached as incoming and our handshake is sent before the peer joins the list and
// gets a serial. The result is whether the attach succeeded, not whether the handshake went out.
// The caller therefore frees the socket only when the peer never took it.
bool QWorkThread::AcceptPeer(QSocket* socket) {
    if (!socket) return false;
    auto* peer = new QPeer(this);
    bool attached = peer->Attach(socket, 1);
    if (attached && peer->SendHandshake()) {
        peer->serial = ++peerSerial;
        peers.Add(peer);
        if (Engine().LogLevel.load() >= 3) {
            QString line =
                QString::ConcatCStr(EngineText("EVRACCEPT"), socket->PeerAddressText().c_str());
            line = QString::ConcatCStr(
                QString::ConcatCStr(line, "."),
                std::to_string(socket->HasHandle() ? socket->peerPort : 0).c_str());
            WriteLog(line, lkInformation, false, 3);
        }
    } else {
        delete peer;  // and the socket with it
    }
    return attached;
}

// Accepts at most one connection per call and returns the number of incoming peers. The limit is
// MaxUpload when it exceeds MaxDownload, otherwise MaxDownload plus two: 0 and 10 give 12, and 18
// and 10 give 18.
int32_t QWorkThread::AcceptIncoming() {
    if (Engine().DisableUpload.load()) return 0;
    const int32_t limit =
        limits.MaxUpload > limits.MaxDownload ? limits.MaxUpload : limits.MaxDownload + 2;
    int32_t count = CountIncomingPeers();
    QSocket* s = listenSocket.Accept();
    if (!s) {
        // With no pending connection and a dropped listener, the peer id is rebuilt and listening
        // restarts. Every tracker is reset so the new port is announced.
        if (!ListenerUp(listenSocket)) {
            handshake[0] = 0;
            if (StartNetwork()) {
                ApplyAnnounceList();
                storage.trackers.ResetState();
                trackers.ResetState();
            }
        }
        return count;
    }
    // A connection past the limit, or from a banned address, is closed and freed without a peer.
    if (count >= limit || IsBanned(s->peerAddress)) {
        s->Close();
        delete s;
        return count;
    }
    if (AcceptPeer(s))
        ++count;
    else {
        s->Close();
        delete s;
    }
    return count;
}
