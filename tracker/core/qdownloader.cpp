#include "tracker/core/qdownloader.h"

#include <strings.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"
#include "toolkit/qsocket.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qtorrentjob.h"
#include "tracker/core/qtracker.h"

namespace {

std::atomic<uint32_t> g_serial{0};

int32_t NextSerial() {
    uint32_t s = ++g_serial;
    if (s == 0) s = ++g_serial;  // a serial of 0 means "stopped"
    return static_cast<int32_t>(s);
}

void AppendText(QMemoryStream& out, std::string_view s) {
    if (!s.empty()) out.Append(s.data(), static_cast<int64_t>(s.size()));
}

QString Dotted(uint32_t address) {
    if (address == 0xFFFFFFFFu) address = 0;
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return QString(buf);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

constexpr const char kAnnounceHead[] =
    "HTTP/1.0 200 OK\r\n"
    "Server: BitTorrent/Quorlavin\r\n"
    "Content-Type: text/plain\r\n"
    "Pragma: no-cache\r\n"
    "Connection: close\r\n\r\n";
constexpr const char kQueryHead[] =
    "HTTP/1.0 200 OK\r\nServer: BitTorrent/Quorlavin\r\n"
    "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
// A request line is at most 1024 bytes before its line feed: a small slice a pass keeps an idle
// connection from holding the socket's full default buffer.
constexpr int32_t kRequestSlice = 4096;
// The most room the reply buffer keeps between replies.
constexpr size_t kKeptReplyRoom = 256 * 1024;
constexpr const char kReply402[] = "HTTP/1.0 402 BadRequest\r\nConnection: close\r\n\r\n";
constexpr const char kReply404[] = "HTTP/1.0 404 NotFound\r\nConnection: close\r\n\r\n";

void AppendNumber(std::string& out, int64_t v) {
    char number[24];
    out.append(number, std::to_chars(number, number + sizeof number, v).ptr);
}

void FailureReply(std::string& reply, const char* reason) {
    reply.clear();
    reply += kAnnounceHead;
    reply += "d14:failure reason";
    AppendNumber(reply, static_cast<int64_t>(std::strlen(reason)));
    reply += ':';
    reply += reason;
    reply += 'e';
}

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// "port" and "numwant": an optional '-' and the digits up to the first other character. A value
// past the 32-bit range stays past it instead of wrapping, so 4294967297 is no port 1.
int32_t ParseSaturated(const char* text) {
    bool negative = *text == '-';
    if (negative) ++text;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (v <= INT32_MAX) v = v * 10 + (*text - '0');
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(negative ? -v : v);
}

// An address other peers will be given as it stands: printable ASCII without blanks only, so
// that no control byte or escape sequence reaches them or a console.
bool PrintableAddress(const char* text) {
    for (; *text; ++text)
        if (*text <= 0x20 || *text >= 0x7F) return false;
    return true;
}

// The query format is an operator's text used as a printf format with three integers: only
// integer conversions (and "%%") may appear in it, at most three, or a stray "%s" or "%n" would
// read or write through garbage. A format that breaks this falls back to the default.
bool SafeQueryFormat(const char* f) {
    int conversions = 0;
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (!*p || !std::strchr("diuxXo", *p)) return false;
        if (++conversions > 3) return false;
    }
    return true;
}

}  // namespace

bool SplitRequestLine(const char* line, const char* end, char* method, char* path, char* version) {
    const char* p = line;
    if (const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p)))
        end = static_cast<const char*>(zero);
    char* const words[3] = {method, path, version};
    constexpr size_t kWidths[3] = {120, 1000, 120};
    for (int k = 0; k < 3; ++k) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) return false;
        size_t n = 0;
        while (p < end && !IsBlank(*p) && n < kWidths[k]) words[k][n++] = *p++;
        words[k][n] = 0;
    }
    return true;
}

int32_t UrlUnescape(uint8_t* destination, int32_t capacity, const char* source, int32_t length) {
    if (!destination || capacity == 0 || !source || !*source || length == 0) return 0;
    size_t n = length < 0 ? std::strlen(source) : static_cast<size_t>(length);
    int32_t written = 0;
    size_t i = 0;
    while ((capacity < 0 || written < capacity) && i < n) {
        if (source[i] == '%') {
            if (n - i < 3) break;
            destination[written++] =
                static_cast<uint8_t>(HexValue(source[i + 1]) * 16 + HexValue(source[i + 2]));
            i += 3;
        } else {
            destination[written++] = static_cast<uint8_t>(source[i++]);
        }
    }
    return written;
}

QDownloader::QDownloader(QSocket* socket, QTracker* tracker)
    : Socket(socket), Time(sys::Now()), Serial(NextSerial()), Tracker(tracker) {}

QDownloader::~QDownloader() {
    DropSocket();
}

void QDownloader::DropSocket() {
    if (Socket && Socket->handle >= 0 && Tracker) {
        if (Watch != 0) Tracker->Unwatch(Socket->handle);
        Watch = 0;
        Tracker->Closer.Post(Socket->handle);
        Socket->handle = -1;
    }
    delete Socket;
    Socket = nullptr;
}

QString QDownloader::RemoteText() const {
    uint32_t address = 0;
    int32_t port = 0;
    if (Socket && Socket->peerAddress != 0 && Socket->peerAddress != 0xFFFFFFFFu) {
        address = Socket->peerAddress;
        port = Socket->peerPort;
    }
    QString text = Dotted(address);
    return QString::Concat(QString::ConcatCStr(text, " : "), QString::SetInt(port));
}

bool QDownloader::Finish() {
    // Joins only when no entry took the announce over meanwhile (the address is still ours).
    if (!Ip.IsEmpty() && Job && Job->UpdatePeer(this) && !Ip.IsEmpty()) {
        DropSocket();
        if (FirstAnnounce) {
            Job->Changed = true;
            FirstAnnounce = false;
            if (ConsoleOutput())
                LogQStr(QString::Concat(QString("[Client OK]: "), LogSafe(PeerIdText)));
        }
        Job->AddPeer(this);
        if (Tracker) Tracker->NotePeerJoined();
        return true;
    }
    if (Socket) {
        if (ConsoleOutput()) LogQStr(QString::Concat(QString("[Socket Deleted]: "), RemoteText()));
        DropSocket();
    }
    Job = nullptr;
    Port = 0;
    return false;
}

void QDownloader::Close(bool deleteSelf) {
    if (Socket) {
        if (ConsoleOutput()) {
            if (PeerIdText.IsEmpty() || InfoHashText.IsEmpty())
                LogQStr(QString::Concat(QString("[Client Closed]: "), RemoteText()));
            else
                LogQStr(QString::Concat(QString("[Client Deleted]: "), LogSafe(PeerIdText)));
        }
        DropSocket();
    }
    InfoHashText.Clear();
    PeerIdText.Clear();
    Ip.Clear();
    if (deleteSelf) delete this;
}

void QDownloader::Forget() {
    Job = nullptr;
    Ip.Clear();
}

void QDownloader::CloseConnection() {
    // Never joins: a record whose reply did not leave completely is not a peer of its job.
    if (Socket) {
        if (ConsoleOutput()) LogQStr(QString::Concat(QString("[Socket Deleted]: "), RemoteText()));
        DropSocket();
    }
    Job = nullptr;
    Serial = 0;
    Port = 0;
    Ip.Clear();
}

int QDownloader::SendReply(const void* data, int32_t length) {
    if (!Socket) return 0;
    if (DeferSend) {
        // Leaves with the pass's other replies; until then the reply is still leaving.
        if (!Socket->QueueSend(data, length)) return 0;
        SendDeferred = true;
        return 1;
    }
    if (Socket->SendPending(data, length) < 0) return 0;
    if (Socket->sendLength > 0) return 1;
    return Finish() ? 1 : 0;
}

bool QDownloader::HandleRequest(int64_t now) {
    if (!Socket) return IsEntry();
    const int32_t timeout = Tracker ? Tracker->SocketTimeout : 20;

    if (Socket->sendLength > 0) {
        if (Socket->SendPending(nullptr, 0) < 0) {
            CloseConnection();
        } else if (Socket->sendLength > 0) {
            if (now - Time > timeout) CloseConnection();
        } else if (!Finish()) {
            CloseConnection();
        }
        return IsEntry();
    }

    int32_t before = Socket->receiveLength;
    int32_t got = ReadAhead;
    if (got == kNoReadAhead) {
        got = ReadRequest();
    } else {
        before = ReadAheadFrom;
        ReadAhead = kNoReadAhead;
    }
    if (got < 0) {
        CloseConnection();
        return false;
    }
    if (Socket->receiveLength == before) {
        if (now - Time > timeout) CloseConnection();
        return false;
    }
    const char* data = reinterpret_cast<const char*>(Socket->receiveData);
    const char* lf = static_cast<const char*>(
        std::memchr(data, '\n', static_cast<size_t>(Socket->receiveLength)));
    if (!lf) {
        if (Socket->receiveLength > 1024) CloseConnection();
        return false;
    }

    char method[128], path[1024], version[128];
    if (!SplitRequestLine(data, lf, method, path, version)) {
        CloseConnection();
        return false;
    }

    const char* errorReply = nullptr;
    int result = 0;
    if (strcasecmp(method, "GET") != 0) {
        errorReply = kReply402;
    } else {
        char* p = path;
        if (p[0] != '/') {
            char* slash = strncasecmp(p, "http://", 7) == 0 ? std::strchr(p + 7, '/') : nullptr;
            if (!slash) {
                CloseConnection();
                return false;
            }
            p = slash;
        }
        char* query = std::strchr(p, '?');
        if (query) *query++ = 0;
        QTracker* t = Tracker;
        if (t && !t->AnnouncePath.IsEmpty() && strcasecmp(p, t->AnnouncePath.c_str()) == 0)
            result = HandleAnnounce(query);
        else if (t && !t->QueryPath.IsEmpty() && !t->QueryFormat.IsEmpty() &&
                 strcasecmp(p, t->QueryPath.c_str()) == 0)
            result = HandleQuery(query);
        else
            errorReply = kReply404;
    }

    if (errorReply) {
        if (Socket->SendPending(errorReply, static_cast<int32_t>(std::strlen(errorReply))) < 0 ||
            Socket->sendLength == 0)
            CloseConnection();
        return false;
    }
    if (result == 0) CloseConnection();
    return IsEntry();
}

int QDownloader::HandleAnnounce(char* query) {
    if (!Socket) return 0;
    // Built in the thread's own buffer, which keeps its room from one reply to the next.
    thread_local std::string reply;
    AnswerAnnounce(query, Socket->peerAddress, reply);
    const int sent = SendReply(reply.data(), static_cast<int32_t>(reply.size()));
    // A reply of a huge swarm does not keep its room for good.
    if (reply.capacity() > kKeptReplyRoom) std::string().swap(reply);
    return sent;
}

int QDownloader::HandleQuery(char* query) {
    if (!Socket || !query || !*query) return 0;
    QMemoryStream reply;
    AnswerQuery(query, reply);
    return SendReply(reply.data, reply.length);
}

int32_t QDownloader::ReadRequest() {
    // The socket's Receive, but for its end: a connection that ends before it sent a byte is
    // reset (so that its client keeps no TIME_WAIT port for it), and the close of either kind
    // is the closer's, after the replies of the pass have left.
    QSocket* s = Socket;
    if (s->handle < 0 || !s->ReserveReceive(kRequestSlice)) return -1;
    int r = sys::Net().Receive(s->handle, s->receiveData + s->receiveLength, kRequestSlice);
    if (r > 0) {
        s->receiveLength += r;
        s->bytesReceived += static_cast<uint64_t>(r);
        s->receiveData[s->receiveLength] = 0;
        return s->receiveLength;
    }
    if (r == sys::kSocketWouldBlock) return s->receiveLength;
    if (r == 0) s->peerClosed = true;
    if (Watch != 0 && Tracker) Tracker->Unwatch(s->handle);
    Watch = 0;
    const bool silent = r == 0 && s->resetIfSilent && s->bytesReceived == 0;
    if (Tracker)
        Tracker->Closer.Post(s->handle, silent);
    else if (silent)
        sys::Net().Reset(s->handle);
    else
        sys::Net().Close(s->handle);
    s->handle = -1;
    return -1;
}

void QDownloader::ReadRequestAhead() {
    if (!Socket || Socket->sendLength > 0) return;
    ReadAheadFrom = Socket->receiveLength;
    ReadAhead = ReadRequest();
}

void QDownloader::SendDeferredReply() {
    DeferredResult = Socket ? Socket->SendPending(nullptr, 0) : -1;
}

bool QDownloader::EndDeferredReply() {
    if (!SendDeferred) return IsEntry();
    SendDeferred = false;
    if (DeferredResult < 0 || (Socket->sendLength == 0 && !Finish())) CloseConnection();
    return IsEntry();
}

bool QDownloader::AnswerAnnounce(char* query, uint32_t remoteAddress, QMemoryStream& reply) {
    std::string text;
    const bool joins = AnswerAnnounce(query, remoteAddress, text);
    reply.Free();
    AppendText(reply, text);
    return joins;
}

bool QDownloader::AnswerAnnounce(char* query, uint32_t remoteAddress, std::string& reply) {
    reply.clear();
    bool seenHash = false, seenId = false, seenPort = false, seenIp = false, stopped = false;
    int32_t numwant = -1;  // absent, or negative: the configured number
    const char* failure = nullptr;

    for (char* pos = query; pos && *pos && !failure;) {
        char* eq = std::strchr(pos, '=');
        if (!eq) break;
        char* next = std::strchr(eq + 1, '&');
        if (next) *next++ = 0;
        *eq = 0;
        const char* key = pos;
        const char* value = eq + 1;
        if (strcasecmp(key, "info_hash") == 0) {
            if (!seenHash) {
                InfoHashText = QString(value);
                if (UrlUnescape(InfoHash, 20, value, -1) != 20) failure = "invalid info_hash";
                seenHash = true;
            }
        } else if (strcasecmp(key, "peer_id") == 0) {
            if (!seenId) {
                PeerIdText = QString(value);
                if (UrlUnescape(PeerId, 20, value, -1) != 20) failure = "invalid peer_id";
                seenId = true;
            }
        } else if (strcasecmp(key, "port") == 0) {
            Port = ParseSaturated(value);
            if (Port < 1 || Port > 65535) failure = "invalid port";
            seenPort = true;
        } else if (strcasecmp(key, "ip") == 0) {
            if (!seenIp) {
                size_t n = std::strlen(value);
                if (n < 1 || n > 28)
                    failure = "invalid ip";
                else if (PrintableAddress(value))
                    Ip = QString(value);  // otherwise the connection's address stands in
                seenIp = true;
            }
        } else if (strcasecmp(key, "uploaded") == 0) {
            Uploaded = ParseUInt64(value);
        } else if (strcasecmp(key, "downloaded") == 0) {
            Downloaded = ParseUInt64(value);
        } else if (strcasecmp(key, "left") == 0) {
            Left = ParseUInt64(value);
        } else if (strcasecmp(key, "numwant") == 0) {
            numwant = ParseSaturated(value);
        } else if (strcasecmp(key, "event") == 0) {
            // Only a stop stops: no event, "empty", "started" and "completed" all refresh.
            stopped = strcasecmp(value, "stopped") == 0;
        }
        pos = next;
    }

    if (Ip.IsEmpty()) Ip = Dotted(remoteAddress);
    if (!failure && !seenHash) failure = "missing info_hash";
    if (!failure && !seenId) failure = "missing peer_id";
    if (!failure && !seenPort) failure = "missing port";
    if (!failure && !Tracker) failure = "tracker unavailable";
    if (!failure && !Tracker->FindJob(InfoHash, false) && !Tracker->RoomForJob())
        failure = "tracker is full";
    if (failure) {
        Forget();
        FailureReply(reply, failure);
        return false;
    }

    if (stopped) Serial = 0;
    bool entered = Tracker->Announce(this) && Job;
    if (Serial == 0) {
        // A stop is answered like any announce, with nobody to contact.
        Forget();
        reply += kAnnounceHead;
        reply += "d10:done peersi0e8:intervali";
        AppendNumber(reply, Tracker->Interval < 1 ? 1800 : Tracker->Interval);
        reply += "e9:num peersi0e5:peerslee";
        return false;
    }
    if (!entered) {
        Forget();
        FailureReply(reply, "stale announce");
        return false;
    }
    if (!Ip.IsEmpty() && !Tracker->RoomForPeer()) {
        Forget();
        FailureReply(reply, "tracker is full");
        return false;
    }

    // An explicit "numwant=0" lists nobody; the configured number below 1 means everybody.
    bool listNone = numwant == 0;
    int32_t wanted = numwant > 0 ? numwant : Tracker->MaxGive;
    // A big job gives its list as kept bytes; any other is selected and written here.
    int32_t count = 0;
    int32_t seeds = 0;
    std::string_view first, second;
    StlList peers;
    const bool kept = !listNone && Job->KeptPeerList(wanted, this, first, second, count, seeds);
    if (!listNone && !kept) {
        if (!Job->SelectPeers(peers, seeds, wanted, this)) {
            Forget();
            FailureReply(reply, "no peers");
            return false;
        }
        count = peers.count;
    }
    // Room for every listed peer up front: a reply of thousands of peers is built without
    // growing its buffer again and again.
    reply.reserve(static_cast<size_t>(count) * 80 + 2048);
    reply += kAnnounceHead;
    reply += "d10:done peersi";
    AppendNumber(reply, seeds);
    reply += "e8:intervali";
    AppendNumber(reply, Tracker->Interval < 1 ? 1800 : Tracker->Interval);
    reply += "e9:num peersi";
    AppendNumber(reply, count);
    reply += "e5:peersl";
    if (kept) {
        reply += first;
        reply += second;
    }
    for (int32_t i = 0; i < peers.count; ++i) AppendPeer(*peers.At<QPeerEntry>(i), reply, false);
    reply += "ee";
    return true;
}

void QDownloader::AnswerQuery(char* query, QMemoryStream& reply) {
    reply.Free();
    uint8_t hash[20];
    char* eq = query ? std::strchr(query, '=') : nullptr;
    if (eq) *eq = 0;
    if (!eq || strcasecmp(query, "info_hash") != 0 || UrlUnescape(hash, 20, eq + 1, -1) != 20 ||
        !Tracker) {
        AppendText(reply, kReply404);
        return;
    }
    int32_t peers = 0, seeds = 0;
    Tracker->QueryCounts(hash, peers, seeds);
    const char* format = Tracker->QueryFormat.c_str();
    if (!SafeQueryFormat(format)) format = "%d %d %d";
    char text[1024];
    int n = std::snprintf(text, sizeof text, format, peers, seeds, 0);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
    AppendText(reply, kQueryHead);
    reply.Append(text, n);
}
