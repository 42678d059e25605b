/*
 * Checks the digest, formatting and time helpers against fixed expected texts. MD5 is tested in
 * one call per input and again through an init, update and final sequence fed in uneven pieces.
 * The date test sets TZ so results do not depend on the machine's zone, and it restores TZ
 * afterwards.
 */
#include "toolkit/qutility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "toolkit/md5.h"

namespace {

std::string Hex(const uint8_t* b, int n) {
    // Each byte becomes two lowercase hex digits, high nibble first, matching the form of the
    // expected digests.
    static const char h[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += h[b[i] >> 4];
        s += h[b[i] & 15];
    }
    return s;
}

TEST(MD5, Rfc1321Suite) {
    struct Case {
        const char* input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        uint8_t d[16];
        // strlen gives length zero for the empty input, so the first case hashes no bytes.
        MD5Digest(d, reinterpret_cast<const uint8_t*>(c.input), std::strlen(c.input));
        EXPECT_EQ(Hex(d, 16), c.digest) << c.input;
    }
    // Fed in uneven pieces, the digest is the same.
    const char* text =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    MD5Context ctx;
    MD5Init(&ctx);
    // Steps grow 1, 3, 7, 15, 31, so the pieces start at offsets 0, 1, 4, 11, 26 and 57. The min
    // cuts the last piece to 23 bytes, which ends exactly at 80, and pieces straddle the 64-byte
    // block boundary.
    for (size_t i = 0, step = 1; i < 80; i += step, step = step * 2 + 1)
        MD5Update(&ctx, reinterpret_cast<const uint8_t*>(text) + i, std::min<size_t>(step, 80 - i));
    uint8_t d[16];
    MD5Final(d, &ctx);
    EXPECT_EQ(Hex(d, 16), "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Formatting, VersionDurationAndUrlEncode) {
    EXPECT_EQ(FormatVersionTag(), "v1.2.0.228");
    EXPECT_EQ(FormatVersionString(), "v1.2.0.228");
    EXPECT_EQ(FormatVersionLong(), "Ver: 1.2.0.228");
    // Only the long form reads the global word, while the tag keeps the built-in constant. The
    // word is reset to kProgramVersion so later tests see the default.
    SetGlobalVersionWord(0x01030005);
    EXPECT_EQ(FormatVersionLong(), "Ver: 1.3.0.5");  // the global word, not the constant
    EXPECT_EQ(FormatVersionTag(), "v1.2.0.228");
    SetGlobalVersionWord(kProgramVersion);

    struct Dur {
        int64_t seconds;
        const char* text;
    };
    const Dur durations[] = {
        {3725, "01:02:05"}, {0, ""}, {-5, ""}, {360000, "100:00:00"}, {59, "00:00:59"}};
    // 3725 seconds is one hour, two minutes and five seconds. Zero and negative durations give an
    // empty text, and hours grow past two digits.
    for (const auto& d : durations) EXPECT_EQ(FormatDuration(d.seconds).Str(), d.text);

    const uint8_t bytes[] = {'a', ' ', 'B', 0xFF, '/', 0x00, 0xAB, '9'};
    // Letters and digits pass through unchanged. Every other byte, the zero byte included, becomes
    // % followed by two lowercase hex digits.
    EXPECT_EQ(UrlEncode(bytes, sizeof bytes), "a%20B%ff%2f%00%ab9");
    EXPECT_TRUE(UrlEncode(bytes, 0).IsEmpty());
    EXPECT_TRUE(UrlEncode(nullptr, 3).IsEmpty());
}

TEST(Formatting, DateTextsInAFixedZone) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ after setenv, and without it the old zone could still
    // apply.
    tzset();
    const int64_t t = 1073207103;  // 2004-01-04 09:05:03 UTC
    EXPECT_EQ(FormatDateTime(t), "2004-01-04 09:05:03");
    EXPECT_EQ(FormatDateTimeCompact(t), "040104090503");
    std::tm tm;
    EXPECT_TRUE(SafeLocalTime(t, &tm));
    EXPECT_EQ(tm.tm_wday, 0);  // a Sunday
    // A null output pointer is refused with false.
    EXPECT_FALSE(SafeLocalTime(t, nullptr));
    setenv("TZ", "JST-9", 1);  // UTC+9, no daylight saving
    tzset();
    EXPECT_EQ(FormatDateTime(t), "2004-01-04 18:05:03");
    // Puts back the saved TZ, or removes it if it was unset, so the zone change does not leak into
    // other tests.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
