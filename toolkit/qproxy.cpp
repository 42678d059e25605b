#include "toolkit/qproxy.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "toolkit/qsocket.h"
#include "toolkit/qtmutex.h"

namespace {

// A CONNECT reply carries no real body; a longer one is not a proxy talking.
constexpr int64_t kMaxProxyReplyBody = 65536;
// A reply header that has not ended by then never will.
constexpr int32_t kMaxProxyReplyHeader = 65536;

struct ProxyGlobals {
    QTMutex lock;  // ProxySettingsLock
    QProxy record;
};

ProxyGlobals& Globals() {
    static ProxyGlobals g;
    return g;
}

// Made before main, as the other program-wide records of the socket unit.
[[maybe_unused]] ProxyGlobals& g_made = Globals();

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int64_t FindBytes(const char* text, int64_t length, const char* what, bool ignoreCase) {
    const int64_t n = static_cast<int64_t>(std::strlen(what));
    for (int64_t i = 0; i + n <= length; ++i) {
        bool match = ignoreCase ? strncasecmp(text + i, what, static_cast<size_t>(n)) == 0
                                : std::memcmp(text + i, what, static_cast<size_t>(n)) == 0;
        if (match) return i;
    }
    return -1;
}

}  // namespace

QString Base64Encode(const uint8_t* bytes, int32_t length) {
    if (!bytes || length <= 0) return QString();
    std::string out;
    out.reserve(static_cast<size_t>(length + 2) / 3 * 4);
    for (int32_t i = 0; i < length; i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        int32_t left = length - i;
        if (left > 1) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (left > 2) v |= bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[v & 63] : '=';
    }
    return QString(std::string_view(out));
}

QString Base64Encode(const char* text) {
    if (!text) return QString();
    return Base64Encode(reinterpret_cast<const uint8_t*>(text),
                        static_cast<int32_t>(std::strlen(text)));
}

QProxy QSocket::GetProxySettings() {
    ProxyGlobals& g = Globals();
    QLockGuard guard(g.lock);
    return g.record;
}

void QSocket::SetProxySettings(const QProxy& record) {
    ProxyGlobals& g = Globals();
    QLockGuard guard(g.lock);
    if (&record != &g.record) g.record = record;
}

QString QSocket::ProxyAuthHeader(const QProxy& record) {
    std::string pair = record.user.Str() + ":" + record.password.Str();
    QString encoded = Base64Encode(pair.c_str());
    std::string line = "Proxy-Authorization: Basic " + encoded.Str() + "\r\n\r\n";
    return QString(std::string_view(line));
}

QString QSocket::BuildConnectRequest(const QProxy& record) {
    if (!record.InUse()) return QString();
    std::string text = record.method.IsEmpty() ? std::string("CONNECT") : record.method.Str();
    text += " ";
    text += record.target.Str();
    text += record.user.IsEmpty() ? std::string("\r\n") : ProxyAuthHeader(record).Str();
    return QString(std::string_view(text));
}

int32_t QSocket::ParseProxyReply(const QProxy& record, const char* text, int32_t length) {
    if (!record.InUse()) return 0;
    if (!text || length <= 0) return -1;
    int64_t headerLength;
    int64_t at = FindBytes(text, length, "\r\n\r\n", false);
    if (at >= 0) {
        headerLength = at + 4;
    } else {
        at = FindBytes(text, length, "\n\n", false);
        if (at < 0) return length > kMaxProxyReplyHeader ? -1 : -2;
        headerLength = at + 2;
    }
    // The status line as three words of at most 50 characters each; the second must begin "20".
    char words[3][51];
    int found = 0;
    int64_t i = 0;
    while (found < 3) {
        while (i < headerLength && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= headerLength) break;
        int w = 0;
        while (i < headerLength && w < 50 && text[i] &&
               !std::isspace(static_cast<unsigned char>(text[i])))
            words[found][w++] = text[i++];
        words[found][w] = 0;
        if (w == 0) break;  // a zero byte ends the text
        ++found;
    }
    if (found < 2 || words[1][0] != '2' || words[1][1] != '0') return -1;
    int64_t field = FindBytes(text, headerLength, "\nContent-Length:", true);
    if (field < 0) return static_cast<int32_t>(headerLength);
    int64_t p = field + 16;
    while (p < headerLength && !std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
    int64_t value = 0;
    for (; p < headerLength && std::isdigit(static_cast<unsigned char>(text[p])); ++p) {
        value = value * 10 + (text[p] - '0');
        if (value > kMaxProxyReplyBody) return -1;  // an absurd body refuses the tunnel
    }
    // Only what arrived with the reply can be dropped with it.
    int64_t buffered = length - headerLength;
    if (value > buffered) value = buffered;
    return static_cast<int32_t>(headerLength + value);
}

// Asks the proxy for the tunnel: waits (bounded) until the connection takes the request, then
// sends all of it. The answer is read later by Receive.
bool QSocket::SendTunnelRequest() {
    QString request = BuildConnectRequest(proxy);
    if (request.IsEmpty()) return false;
    if (!WaitWritable(proxy.timeout < 0 ? 10 : proxy.timeout)) return false;
    if (!QueueSend(request.text, request.length)) return false;
    return SendAll();
}
