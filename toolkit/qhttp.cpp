/*
 * A plain HTTP/1.0 client over QSocket. HttpRequest checks the URL, splits it with SplitHttpUrl,
 * looks up and connects unless the socket already holds a live connection, and sends a request
 * built in the body stream. Reply bytes gather in a pending stream until ParseHttpHeader finds the
 * header end and classifies the status; body bytes then collect until the Content-Length is
 * reached or the server closes. Each wait step asks the progress callback, or without one counts
 * one-second waits. A 30x reply is followed once by a fresh HttpRequest call, and the outcome
 * records why a request failed.
 */
#include "toolkit/qhttp.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"
#include "toolkit/qsocket.h"
#include "toolkit/qthread.h"

namespace {

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
// Without a callback nothing else can end a wait: about five minutes of one-second waits.
constexpr int32_t kWaitsWithoutCallback = 300;

void DefaultLog(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}
// Atomic so the hook can be swapped while requests on other threads are logging.
std::atomic<HttpLogHook> g_log{&DefaultLog};

void Log(const std::string& line) {
    g_log.load()(line.c_str());
}

// Empties a stream in place, keeping its buffer and its zero terminator.
void Empty(QMemoryStream& s) {
    s.length = 0;
    if (s.data && s.capacity > 0) s.data[0] = 0;
}

// Returns the first offset of `what` within the first `length` bytes, optionally ignoring case; -1
// when absent.
int64_t Find(const uint8_t* data, int64_t length, const char* what, bool ignoreCase) {
    const int64_t n = static_cast<int64_t>(std::strlen(what));
    const char* text = reinterpret_cast<const char*>(data);
    for (int64_t i = 0; i + n <= length; ++i) {
        bool match = ignoreCase ? strncasecmp(text + i, what, static_cast<size_t>(n)) == 0
                                : std::memcmp(text + i, what, static_cast<size_t>(n)) == 0;
        if (match) return i;
    }
    return -1;
}

// The next word of at most 50 characters from position i, as "%50s" reads it.
bool NextWord(const uint8_t* text, int64_t length, int64_t& i, std::string& word) {
    word.clear();
    while (i < length && std::isspace(text[i])) ++i;
    // A zero byte ends the word as whitespace does.
    while (i < length && word.size() < 50 && text[i] && !std::isspace(text[i]))
        word += static_cast<char>(text[i++]);
    return !word.empty();
}

// The status number of a reply header ("HTTP/1.1 404 Not Found" gives 404); 0 without one.
int32_t StatusNumber(const QMemoryStream& header) {
    if (!header.data || header.length <= 0) return 0;
    int64_t at = 0;
    std::string protocol, status;
    if (!NextWord(header.data, header.length, at, protocol) ||
        !NextWord(header.data, header.length, at, status) || status.size() != 3)
        return 0;
    int32_t n = 0;
    for (char c : status) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool Callback(HttpCallback cb, const QString& text, int32_t code, QMemoryStream& a,
              QMemoryStream& b, int64_t start, void* arg) {
    return cb(text, code, a, b, sys::Now() - start, arg);
}

}  // namespace

HttpLogHook SetHttpLogHook(HttpLogHook hook) {
    // A null hook restores the default; the previous hook is returned.
    return g_log.exchange(hook ? hook : &DefaultLog);
}

bool ParseHttpHeader(QMemoryStream& pending, QMemoryStream& header, int32_t& code,
                     QString& location) {
    // The code ends as the Content-Length (or kHttpNoLength) for a 2xx "OK", -3 for 30x, -4 for
    // 40x, and -1 otherwise; false only while the header is not yet whole.
    code = -1;
    if (!pending.data || pending.length <= 0) return false;
    const uint8_t* d = pending.data;
    const int64_t len = pending.length;
    int64_t nl = -1;
    for (int64_t i = 0; i < len; ++i)
        if (d[i] == '\n') {
            nl = i;
            break;
        }
    if (nl < 0) return false;
    // The first line's ending picks the blank-line mark: "\r\n" lines need "\r\n\r\n", bare "\n"
    // lines need "\n\n".
    const bool crlf = nl > 0 && d[nl - 1] == '\r';
    const char* endMark = crlf ? "\r\n\r\n" : "\n\n";
    int64_t end = Find(d, len, endMark, false);
    if (end < 0) return false;
    // The header includes its blank line: a CRLF mark found at 40 gives 44 header bytes.
    const int64_t headerLength = end + static_cast<int64_t>(std::strlen(endMark));
    header.Free();
    header.Append(d, headerLength);

    // Lengths from the network: digits only, 64-bit with overflow caught, and below the value
    // that stands for "no length"; anything else fails the reply.
    int32_t contentLength = kHttpNoLength;
    // The leading "\n" matches the field only at a line start; 16 is the length of
    // "\nContent-Length:".
    int64_t field = Find(d, headerLength, "\nContent-Length:", true);
    if (field >= 0) {
        int64_t p = field + 16;
        int64_t lineEnd = p;
        while (lineEnd < headerLength && d[lineEnd] != '\n') ++lineEnd;
        // A malformed length returns true with code -1: the header is whole but the reply fails.
        if (lineEnd >= headerLength) return true;
        while (p < lineEnd && (d[p] == ' ' || d[p] == '\t')) ++p;
        if (p >= lineEnd || !std::isdigit(d[p])) return true;
        int64_t value = 0;
        for (; p < lineEnd && std::isdigit(d[p]); ++p) {
            value = value * 10 + (d[p] - '0');
            // Checked at each digit, so the value stops before reaching kHttpNoLength and never
            // overflows.
            if (value >= kHttpNoLength) return true;
        }
        contentLength = static_cast<int32_t>(value);
    }

    std::string protocol, status, reason;
    int64_t at = 0;
    if (!NextWord(d, headerLength, at, protocol) || !NextWord(d, headerLength, at, status) ||
        !NextWord(d, headerLength, at, reason))
        return true;
    // Only a 2xx with the reason word "OK" counts as success: "200 OK" passes, "204 No Content"
    // does not.
    if (status[0] == '2' && strcasecmp(reason.c_str(), "OK") == 0) {
        code = contentLength;
        int64_t rest = len - headerLength;
        // The header bytes are dropped from pending, so the body bytes that came with it stay at
        // its front.
        std::memmove(pending.data, pending.data + headerLength, static_cast<size_t>(rest));
        pending.length = static_cast<int32_t>(rest);
        pending.data[pending.length] = 0;
        return true;
    }
    // Only statuses starting "30" redirect; "310" would not.
    if (status.size() >= 2 && status[0] == '3' && status[1] == '0') {
        code = -3;
        int64_t f = Find(d, headerLength, "\nLocation:", true);
        if (f >= 0) {
            int64_t p = f + 10;
            while (p < headerLength && d[p] >= 1 && d[p] <= 32) ++p;
            int64_t e = p;
            while (e < headerLength && d[e] != '\r' && d[e] != '\n') ++e;
            if (e < headerLength)
                location =
                    QString(reinterpret_cast<const char*>(d + p), static_cast<int32_t>(e - p));
        }
        return true;
    }
    // Any other status leaves the code at -1.
    if (status.size() >= 2 && status[0] == '4' && status[1] == '0') code = -4;
    return true;
}

QString SplitHttpUrl(const QString& url, QString& path, QString& hostField, int32_t& port) {
    port = 0;
    path.Clear();
    hostField.Clear();
    std::string_view u = url.View();
    if (u.empty()) return QString();
    size_t start = u.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    size_t slash = u.find('/', start);
    size_t end = slash == std::string_view::npos ? u.size() : slash;
    hostField = QString(u.substr(start, end - start));
    path = slash == std::string_view::npos ? QString("/") : QString(u.substr(slash));
    size_t colon = u.find(':', start);
    size_t hostEnd = end;
    if (colon != std::string_view::npos && colon < end) {
        hostEnd = colon;
        // The port is read with its overflow caught: a port that does not fit is refused,
        // never wrapped onto another port.
        size_t p = colon + 1;
        bool negative = p < u.size() && u[p] == '-';
        if (negative) ++p;
        int64_t value = 0;
        for (; p < u.size() && u[p] >= '0' && u[p] <= '9'; ++p)
            if (value <= 65535) value = value * 10 + (u[p] - '0');
        if (value > 65535) value = 65536;
        port = static_cast<int32_t>(negative ? -value : value);
    } else {
        port = 80;
    }
    // An empty port such as "h:/" reads as 80.
    if (port == 0) port = 80;
    return QString(u.substr(start, hostEnd - start));
}

QString HttpUrlRoot(const QString& url) {
    std::string_view u = url.View();
    if (u.empty()) return QString();
    size_t scheme = u.find("://");
    std::string result;
    std::string_view rest;
    if (scheme != std::string_view::npos) {
        rest = u.substr(scheme + 3);
    } else {
        result = "http://";
        rest = u;
    }
    size_t slash = rest.find('/');
    if (slash != std::string_view::npos)
        result += u.substr(0, static_cast<size_t>(rest.data() - u.data()) + slash);
    else
        result += rest;
    result += "/";
    return QString(std::string_view(result));
}

namespace {

// Only plain http is fetched: anything else would go out unencrypted or to the wrong server.
bool SchemeAllowed(const QString& url) {
    std::string_view u = url.View();
    size_t scheme = u.find("://");
    if (scheme == std::string_view::npos) return true;
    size_t slash = u.find('/');
    if (slash < scheme) return true;  // "://" inside the path: the URL has no scheme
    // Only a four-letter scheme equal to "http" in any case passes; "https" ends at index 5 and is
    // refused.
    if (scheme == 4 && strncasecmp(u.data(), "http", 4) == 0) return true;
    Log("HTTP: refused \"" + std::string(u.substr(0, scheme)) +
        "\" URL, only http:// is fetched: " + MaskUrlQueries(u));
    return false;
}

// A redirect target: absolute as it stands, "/path" on the current server, anything else
// relative to the server root. Empty when there is no usable target.
QString RedirectTarget(const QString& url, const QString& location) {
    std::string_view loc = location.View();
    if (loc.empty()) return QString();
    if (loc.find("://") != std::string_view::npos) return location;
    std::string root = HttpUrlRoot(url).Str();  // ends with "/"
    if (loc[0] == '/') loc.remove_prefix(1);
    root += loc;
    return QString(std::string_view(root));
}

}  // namespace

bool HttpRequest(QSocket& socket, const QString& method, const QString& url, QMemoryStream& body,
                 QMemoryStream& header, HttpCallback callback, void* arg, bool redirected,
                 const char* agent, int64_t maxBody, HttpOutcome* outcome) {
    HttpOutcome none;
    // A caller without an outcome gets a local one, so every failure path can set it alike.
    HttpOutcome& why = outcome ? *outcome : none;
    why = HttpOutcome();
    auto fail = [&why](HttpFailure failure) {
        why.failure = failure;
        return false;
    };
    // Both streams are emptied at once so a failed request never leaves earlier data in them.
    Empty(body);
    Empty(header);
    if (url.IsEmpty() || method.IsEmpty()) return fail(HttpFailure::BadUrl);
    if (!SchemeAllowed(url)) return fail(HttpFailure::BadUrl);
    QString path, hostField;
    int32_t port = 0;
    QString host = SplitHttpUrl(url, path, hostField, port);
    const int64_t start = sys::Now();
    if (host.IsEmpty() || port < 1 || port > 65535) return fail(HttpFailure::BadUrl);

    // An already connected socket to a peer is reused without a new lookup or connect.
    bool ready = socket.HasHandle() && !socket.listening && socket.HasPeer() &&
                 socket.ProbeConnection() == 1;
    if (!ready) {
        // The lookup apart from the connect, so that a name not found is told from a refusal.
        bool lookupEnded = false;
        // `lookupEnded` set means the lookup callback ended the wait, reported as LookupEnded
        // instead of NoAddress.
        uint32_t address = socket.ResolveAsyncWithCallback(host.c_str(), &lookupEnded);
        if (address == 0 || address == sys::kNoAddress)
            return fail(lookupEnded ? HttpFailure::LookupEnded : HttpFailure::NoAddress);
        if (!socket.Connect(address, port, false, nullptr)) return fail(HttpFailure::Refused);
        socket.host = host;
    }
    // Code 0 tells the callback the request is still connecting; false from it gives up.
    if (callback && !Callback(callback, url, 0, body, header, start, arg))
        return fail(HttpFailure::GaveUp);

    int32_t waits = 0;
    bool gaveUp = false;
    for (;;) {
        // 0 means still connecting; any other value ends the wait, and only 1 counts as connected
        // below.
        int32_t probe = socket.ProbeConnection();
        if (probe != 0) break;
        if (callback) {
            if (!Callback(callback, url, 0, body, header, start, arg)) {
                gaveUp = true;
                break;
            }
        } else {
            if (++waits > kWaitsWithoutCallback) {
                gaveUp = true;
                break;
            }
            socket.WaitWritable(1);  // in place of a one-second sleep: wakes when it connects
        }
    }
    if (socket.ProbeConnection() != 1)
        return fail(gaveUp ? HttpFailure::GaveUp : HttpFailure::Refused);

    Empty(body);
    Empty(header);
    // The request is built in the body stream, used as a send buffer before the reply replaces it.
    auto put = [&](std::string_view s) { body.Append(s.data(), static_cast<int64_t>(s.size())); };
    put(method.View());
    put(" ");
    put(path.View());
    // HTTP/1.0 with "Connection: close": the server ends the reply by closing, which a reply
    // without a length depends on.
    put(" HTTP/1.0\r\nHost: ");
    put(hostField.View());
    put("\r\nUser-Agent: ");
    put(agent && *agent ? std::string_view(agent) : std::string_view(kDefaultAgent));
    put("\r\nAccept: */*\r\nPragma: no-cache\r\nConnection: close\r\n\r\n");
    if (socket.SendPending(body.data, body.length) < 0) return fail(HttpFailure::Closed);
    if (callback && !Callback(callback, host, 0, body, header, start, arg))
        return fail(HttpFailure::GaveUp);

    waits = 0;
    // Unsent bytes counted in sendLength are pushed here; a failed or stalled send ends the loop
    // without failing the request, and the read loop reports what came back.
    while (socket.sendLength > 0) {
        if (socket.SendPending(nullptr, -1) < 0 || socket.sendLength <= 0) break;
        if (callback) {
            if (!Callback(callback, url, 0, body, header, start, arg)) break;
        } else {
            if (++waits > kWaitsWithoutCallback) break;
            socket.WaitWritable(1);
        }
    }

    int32_t code = -1;
    QMemoryStream pending;
    QString location;
    Empty(body);
    Empty(header);
    bool complete = false;  // the server closed the connection in order
    bool failed = false;    // given up, cut off, or past a limit
    waits = 0;
    for (;;) {
        // A negative result ends the connection; peerClosed tells an orderly close apart, which a
        // reply without a length needs.
        int32_t r = socket.Receive(-1);
        if (r < 0) {
            complete = socket.peerClosed;
            break;
        }
        // r counts only peer bytes: a proxy reply still being read answers 0.
        if (r > 0 && socket.receiveLength > 0) {
            // A code below 0 means the header is not yet whole: bytes gather in pending and the
            // header is parsed again from the start each time.
            if (code < 0) {
                pending.Append(socket.receiveData, socket.receiveLength);
                location.Clear();
                // An unfinished header that grows past kHttpMaxHeader fails the reply.
                if (!ParseHttpHeader(pending, header, code, location)) {
                    code = -1;
                    if (pending.length > kHttpMaxHeader) {
                        failed = true;
                        why.failure = HttpFailure::BadReply;
                        break;
                    }
                } else if (header.length > kHttpMaxHeader) {
                    code = -1;
                    failed = true;
                    why.failure = HttpFailure::BadReply;
                    break;
                } else if (code > 0) {
                    why.status = StatusNumber(header);
                    // A declared length past maxBody is refused before any body is kept.
                    if (code != kHttpNoLength && code > maxBody) {
                        Log("HTTP: reply of " + std::to_string(code) +
                            " bytes is over the limit: " + MaskUrlQueries(url.View()));
                        failed = true;
                        why.failure = HttpFailure::BadReply;
                        break;
                    }
                    body.Append(pending.data, pending.length);
                    Empty(pending);
                    if (code == kHttpNoLength && body.length > maxBody) {
                        failed = true;
                        why.failure = HttpFailure::BadReply;
                        break;
                    }
                    if (callback && !Callback(callback, url, code, pending, header, start, arg)) {
                        failed = true;
                        why.failure = HttpFailure::GaveUp;
                        break;
                    }
                    // The whole body may already have come with the header.
                    if (body.length >= code) break;
                } else {
                    why.status = StatusNumber(header);
                    QString target;
                    if (code == -3) target = RedirectTarget(url, location);
                    if (callback && !Callback(callback, code == -3 ? target : url, code, body,
                                              pending, start, arg)) {
                        failed = true;
                        why.failure = HttpFailure::GaveUp;
                        break;
                    }
                    // A redirect without a usable target, or a second one, ends here.
                    if (redirected || code != -3 || target.IsEmpty()) break;
                    Empty(body);
                    Empty(header);
                    socket.Close();
                    // The redirect is a fresh request on the closed socket, with `redirected` set
                    // so a second redirect stops.
                    return HttpRequest(socket, method, target, body, header, callback, arg, true,
                                       agent, maxBody, outcome);
                }
            } else {
                // Checked before appending, so the last chunk may take the body past `code`; the
                // success test below uses >=.
                if (body.length >= code) break;
                body.Append(socket.receiveData, socket.receiveLength);
                if (code == kHttpNoLength && body.length > maxBody) {
                    failed = true;
                    why.failure = HttpFailure::BadReply;
                    break;
                }
            }
            socket.ConsumeReceived(-1);
        }
        if (callback) {
            if (!Callback(callback, url, code, body, pending, start, arg)) {
                failed = true;
                why.failure = HttpFailure::GaveUp;
                break;
            }
        } else {
            if (++waits > kWaitsWithoutCallback) {
                failed = true;
                why.failure = HttpFailure::GaveUp;
                break;
            }
            socket.WaitReadable(1);  // in place of a one-second sleep: wakes when data comes
        }
    }
    socket.ConsumeReceived(-1);
    // Without a length the body's size becomes the code only after an orderly close.
    if (code == kHttpNoLength) {
        // Without a length only a reply that the server ended in order is whole.
        if (failed || !complete) return fail(failed ? why.failure : HttpFailure::BadReply);
        code = body.length;
    }
    if (code > 0 && body.length >= code) return true;
    if (failed) return false;
    // What ended the reply: a status that is no success, a body cut short, or nothing at all.
    if (why.status > 0 && code <= 0)
        return fail(why.status / 100 == 2 ? HttpFailure::BadReply : HttpFailure::HttpStatus);
    // Some reply bytes came but not a whole reply: BadReply; nothing at all: Closed.
    if (code > 0 || header.length > 0 || pending.length > 0) return fail(HttpFailure::BadReply);
    return fail(HttpFailure::Closed);
}

bool HttpGet(const QString& url, QMemoryStream& body, QMemoryStream& header, HttpCallback callback,
             void* callbackArgument, KeepWaitingCallback lookupCallback, void* lookupArgument,
             int64_t maxBody) {
    // Each call uses a fresh socket, with lookups polling the given callback, and the default
    // agent.
    QSocket socket;
    socket.SetLookupCallback(lookupCallback, lookupArgument);
    return HttpRequest(socket, "GET", url, body, header, callback, callbackArgument, false, nullptr,
                       maxBody);
}
