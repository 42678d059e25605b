/*
 * Formats the version word, local times and durations as text, and percent-encodes bytes. The
 * local-time conversion is serialised through one process-wide recursive lock, which
 * FormatDateTime also holds around its call.
 */
#include "toolkit/qutility.h"

#include <atomic>
#include <cstdio>

#include "platform/sys/sysclock.h"

namespace {

// Starts at the program's own version and can be raised at run time; FormatVersionLong reads it,
// while FormatVersionTag does not.
std::atomic<uint32_t> g_versionWord{kProgramVersion};

std::string VersionText(const char* format, uint32_t v) {
    char buf[64];
    // Each byte of the word is printed, the high byte first: 0x010200E4 gives 1.2.0.228.
    std::snprintf(buf, sizeof buf, format, (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                  v & 0xFF);
    return buf;
}

}  // namespace

uint32_t GlobalVersionWord() {
    return g_versionWord.load();
}
void SetGlobalVersionWord(uint32_t version) {
    g_versionWord.store(version);
}

std::string FormatVersionLong() {
    return VersionText("Ver: %u.%u.%u.%u", GlobalVersionWord());
}
std::string FormatVersionTag() {
    return VersionText("v%u.%u.%u.%u", kProgramVersion);
}
QString FormatVersionString() {
    return QString(FormatVersionTag());
}

QTMutex& TimeLock() {
    static QTMutex lock;
    return lock;
}

bool SafeLocalTime(int64_t time, std::tm* out) {
    if (!out) return false;
    QLockGuard g(TimeLock());
    return sys::LocalTime(time, out);
}

QString FormatDateTime(int64_t time) {
    // Taking the lock here and again inside SafeLocalTime works only because QTMutex is recursive;
    // the second Lock just raises the depth.
    QLockGuard g(TimeLock());
    std::tm t;
    if (!SafeLocalTime(time, &t)) return QString();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return QString(buf);
}

QString FormatDateTimeCompact(int64_t time) {
    std::tm t;
    if (!SafeLocalTime(time, &t)) return QString();
    char buf[64];
    // tm_year counts from 1900, so modulo 100 gives the two-digit year: 104 becomes 04.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return QString(buf);
}

QString FormatDuration(int64_t seconds) {
    if (seconds < 1) return QString();
    int64_t hours = seconds / 3600;
    char buf[64];
    // For 3725 seconds, hours are 1, minutes are (3725-3600)/60 = 2 and seconds are 3725%60 = 5,
    // giving 01:02:05; the hours are not capped at two digits.
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>((seconds - hours * 3600) / 60),
                  static_cast<long long>(seconds % 60));
    return QString(buf);
}

QString UrlEncode(const uint8_t* bytes, int32_t length) {
    if (!bytes || length < 1) return QString();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<size_t>(length) * 3);
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return QString(out);
}
