// The HTTP/1.0 GET client: one URL into a memory stream, with a keep-going callback between
// its short waits so that the caller can serve other work and give up when it wants.
#pragma once
#include <cstdint>

#include "toolkit/qhost.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"

class QSocket;

// The content length given to the callback for a reply that names none.
constexpr int32_t kHttpNoLength = 2147483647;
// A reply header longer than this is not read any further.
constexpr int32_t kHttpMaxHeader = 65536;
// The body limit when the caller names none; torrent downloads and announces pass their own.
constexpr int64_t kHttpDefaultMaxBody = 32LL * 1024 * 1024;

// (text, code, first stream, second stream, elapsed seconds, argument) -> go on.
using HttpCallback = bool (*)(const QString& text, int32_t code, QMemoryStream& first,
                              QMemoryStream& second, int64_t elapsed, void* arg);

bool HttpGet(const QString& url, QMemoryStream& body, QMemoryStream& header, HttpCallback callback,
             void* callbackArgument, KeepWaitingCallback lookupCallback, void* lookupArgument,
             int64_t maxBody = kHttpDefaultMaxBody);

// Why a request brought no whole reply, for the caller's log.
enum class HttpFailure {
    None,
    BadUrl,       // not an http URL, or no host or port in it
    NoAddress,    // the host name was not found
    LookupEnded,  // the lookup callback ended the wait for the host name's address
    Refused,      // the connection was refused or could not be made
    Closed,       // the server closed the connection before a reply
    GaveUp,       // the callback (or, without one, the wait limit) ended the wait
    HttpStatus,   // the server answered with a status other than 2xx "OK" (`status`)
    BadReply,     // the reply was cut off, too large, or its header unreadable
};
struct HttpOutcome {
    HttpFailure failure = HttpFailure::None;
    int32_t status = 0;  // the status number of the reply's header, once one came
};

// `outcome`, when given, says why the request failed (or None when it succeeded).
bool HttpRequest(QSocket& socket, const QString& method, const QString& url, QMemoryStream& body,
                 QMemoryStream& header, HttpCallback callback, void* callbackArgument,
                 bool redirected, const char* agent, int64_t maxBody = kHttpDefaultMaxBody,
                 HttpOutcome* outcome = nullptr);

// False while the header in `pending` is incomplete; else true with `code`: the content length
// (kHttpNoLength without one) for a 2xx "OK" reply, whose header is then taken off `pending`;
// -3 a redirect (with `location`), -4 a 40x reply, -1 anything else or a bad length.
bool ParseHttpHeader(QMemoryStream& pending, QMemoryStream& header, int32_t& code,
                     QString& location);

// The host of a URL; fills the path (with query), the host field as written, and the port
// (80 by default; 65536 for a port that does not fit, so that it is refused).
QString SplitHttpUrl(const QString& url, QString& path, QString& hostField, int32_t& port);
// Scheme, host and port of a URL followed by "/".
QString HttpUrlRoot(const QString& url);

// Where the client's log lines go (a refused URL); the default writes to standard error.
using HttpLogHook = void (*)(const char* line);
HttpLogHook SetHttpLogHook(HttpLogHook hook);
