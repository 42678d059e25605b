/*
 * Implements the owned text declared in qstring.h. Every copying constructor and assignment goes
 * through SetText, which builds a new zero-terminated buffer before freeing the old one, and Clear
 * frees it. Moves hand the buffer over and leave the source null with length 0. Concat and
 * ConcatCStr join through a std::string into a new QString, while FromInt and SetInt write decimal
 * digits that ParseDecimal reads back.
 */
#include "toolkit/qstring.h"

#include <cstring>
#include <utility>

QString::QString(const char* s) {
    if (s && *s) SetText(s, -1);
}

// The tag is copied even when the source is empty; an empty source leaves text null rather than
// allocating.
QString::QString(const QString& other) : tag(other.tag) {
    if (!other.IsEmpty()) SetText(other.text, other.length);
}

QString::QString(QString&& other) noexcept
    : text(std::exchange(other.text, nullptr)),
      length(std::exchange(other.length, 0)),
      tag(other.tag) {}

QString& QString::operator=(const QString& other) {
    if (this != &other) {
        if (other.IsEmpty())
            Clear();
        else
            SetText(other.text, other.length);
        tag = other.tag;
    }
    return *this;
}

QString& QString::operator=(QString&& other) noexcept {
    if (this != &other) {
        Clear();
        text = std::exchange(other.text, nullptr);
        length = std::exchange(other.length, 0);
        tag = other.tag;
    }
    return *this;
}

void QString::Clear() {
    delete[] text;
    text = nullptr;
    length = 0;
}

void QString::SetText(const char* s, int32_t len) {
    // The source may be our own text: copy before freeing.
    char* copy = nullptr;
    int32_t copied = 0;
    if (!s || !*s || len == 0) {
        // A positive length with no source text fills with spaces, so SetText(nullptr, 3) gives "
        // " with length 3.
        if (len > 0) {
            copy = new char[static_cast<size_t>(len) + 1];
            std::memset(copy, ' ', len);
            copy[len] = 0;
            copied = len;
        }
    } else {
        // strnlen stops at an inner zero byte, so SetText("ab\0c", 4) copies 2 bytes and the
        // invariant of no zero byte inside holds.
        size_t n = len < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(len));
        if (n > INT32_MAX - 1) n = INT32_MAX - 1;  // a length must fit its signed 32 bits
        copy = new char[n + 1];
        std::memcpy(copy, s, n);
        copy[n] = 0;
        copied = static_cast<int32_t>(n);
    }
    delete[] text;
    text = copy;
    length = copied;
}

QString QString::Concat(const QString& a, const QString& b) {
    // The result is always built fresh, so its tag is 0 whichever operand supplied the text.
    if (a.IsEmpty()) return b.IsEmpty() ? QString() : QString(b.text, b.length);
    if (b.IsEmpty()) return QString(a.text, a.length);
    std::string joined;
    joined.reserve(static_cast<size_t>(a.length) + b.length);
    joined.append(a.text, a.length).append(b.text, b.length);
    return QString(joined);
}

QString QString::ConcatCStr(const QString& a, const char* s) {
    if (a.IsEmpty()) return QString(s);
    if (!s || !*s) return QString(a.text, a.length);
    std::string joined(a.View());
    joined += s;
    return QString(joined);
}

QString QString::FromInt(int64_t value) {
    // No caller passes a negative value; its magnitude is written, without a sign.
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = 0;
    // The do-while writes at least one digit, so 0 gives "0".
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    return QString(buf + i);
}

QString QString::SetInt(int32_t value) {
    // The smallest value keeps its exact digits: the magnitude is taken in 64 bits.
    int64_t v = value;
    // For -2147483648 the 64-bit negation gives 2147483648, which does not fit in 32 bits.
    QString digits = FromInt(v < 0 ? -v : v);
    return v < 0 ? Concat(QString("-"), digits) : digits;
}

int32_t ParseDecimal(const char* text) {
    if (!text) return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint32_t v = 0;  // wraps modulo 2^32, as the reader has no overflow check
    for (; *text >= '0' && *text <= '9'; ++text) v = v * 10u + static_cast<uint32_t>(*text - '0');
    // Negation is unsigned, so "-5" gives 0u-5 = 4294967291, which casts to -5, and "4294967296"
    // wraps to 0.
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
}
