/*
 * Converts text to UTF-8. A string that passes IsUtf8 is returned unchanged; any other is
 * re-encoded byte by byte as Windows-1252, each byte's character written as one to three UTF-8
 * bytes. One bad sequence anywhere sends the whole string down the byte path.
 */
#include "platform/sys/syscodepage.h"

#include <cstdint>

namespace {

bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra = c < 0x80         ? 0
                       : (c >> 5) == 6  ? 1
                       : (c >> 4) == 14 ? 2
                       : (c >> 3) == 30 ? 3
                                        : 9;
        // The lead byte fixes how many continuation bytes follow, and 9 marks a byte that cannot
        // lead. 0xC0 and 0xC1 could only encode values below 0x80. The last term fails when the
        // sequence runs past the end, and for ASCII it can never hold.
        if (extra == 9 || (extra == 1 && c < 0xC2) || i + extra >= text.size() + (extra ? 0 : 1))
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The characters of 0x80..0x9F in Windows-1252; 0 where the code page leaves a hole.
constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// cp comes from one byte or the char16_t table, so it stays below 0x10000 and three bytes are
// enough: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string LegacyTextToUtf8(std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // A hole of the code page keeps its byte's value, as the system's conversion does.
        uint32_t cp = c >= 0x80 && c < 0xA0 && kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : c;
        AppendUtf8(out, cp);
    }
    return out;
}
