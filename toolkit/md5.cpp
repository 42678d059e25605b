/*
 * Computes the MD5 digest of a byte stream. MD5Init loads the fixed starting state and zeroes the
 * bit count, MD5Update collects bytes in the 64-byte buffer and runs MD5Transform on each complete
 * block, and MD5Final pads the message, appends the bit count, writes the state out and wipes the
 * context. MD5Encode and MD5Decode convert between 32-bit words and bytes, low byte first, and
 * MD5Digest chains the three calls for one buffer.
 */
#include "toolkit/md5.h"

#include <cstring>

namespace {

constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (~x & z);
}
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return (x & z) | (y & ~z);
}
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}
// Every amount in kShift lies between 4 and 23, so neither shift reaches 32.
constexpr uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The per-step shift amounts and sine-derived constants of the four rounds.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// A single 0x80 byte followed by zeros; MD5Final takes as many of these bytes as the message
// needs.
const uint8_t kPadding[64] = {0x80};

}  // namespace

void MD5Init(MD5Context* c) {
    c->count[0] = c->count[1] = 0;
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
}

// `length` counts output bytes, taken four at a time; each word goes out low byte first, so
// 0x67452301 becomes the bytes 01 23 45 67.
void MD5Encode(uint8_t* output, const uint32_t* input, uint32_t length) {
    for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<uint8_t>(input[i]);
        output[j + 1] = static_cast<uint8_t>(input[i] >> 8);
        output[j + 2] = static_cast<uint8_t>(input[i] >> 16);
        output[j + 3] = static_cast<uint8_t>(input[i] >> 24);
    }
}

void MD5Decode(uint32_t* output, const uint8_t* input, uint32_t length) {
    for (uint32_t i = 0, j = 0; j < length; ++i, j += 4)
        output[i] = static_cast<uint32_t>(input[j]) | (static_cast<uint32_t>(input[j + 1]) << 8) |
                    (static_cast<uint32_t>(input[j + 2]) << 16) |
                    (static_cast<uint32_t>(input[j + 3]) << 24);
}

void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    MD5Decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each round has its own mixing function and message word order; at step 17, g = (5 * 17 + 1)
    // % 16 = 6.
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = F(b, c, d);
            g = i;
        } else if (i < 32) {
            f = G(b, c, d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = H(b, c, d);
            g = (3 * i + 5) % 16;
        } else {
            f = I(b, c, d);
            g = (7 * i) % 16;
        }
        // The registers rotate one place per step, so only b takes the newly mixed value.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
}

void MD5Update(MD5Context* c, const uint8_t* input, uint32_t length) {
    // The bytes already buffered, modulo 64: after 70 bytes count[0] is 560 and the index is 6.
    uint32_t index = (c->count[0] >> 3) & 0x3F;
    // The bit count spans two words: a low word that wraps ends up smaller than what was added,
    // which carries one into the high word, and the bits of `length` shifted out above 32 are
    // added there as well.
    if ((c->count[0] += length << 3) < (length << 3)) c->count[1]++;
    c->count[1] += length >> 29;
    uint32_t partLen = 64 - index;
    uint32_t i = 0;
    if (length >= partLen) {
        std::memcpy(&c->buffer[index], input, partLen);
        MD5Transform(c->state, c->buffer);
        // Full blocks are hashed straight from the input; only the tail is copied into the buffer.
        for (i = partLen; i + 63 < length; i += 64) MD5Transform(c->state, &input[i]);
        index = 0;
    }
    if (length > i) std::memcpy(&c->buffer[index], &input[i], length - i);
}

void MD5Final(uint8_t digest[16], MD5Context* c) {
    uint8_t bits[8];
    // The count is captured before padding, because the padding's own Update calls raise it.
    MD5Encode(bits, c->count, 8);
    uint32_t index = (c->count[0] >> 3) & 0x3f;
    // Padding brings the length to 56 bytes modulo 64, leaving room for the 8 count bytes: index
    // 10 takes 46 bytes, and index 60 takes 60 bytes to reach 120.
    uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(c, kPadding, padLen);
    MD5Update(c, bits, 8);
    MD5Encode(digest, c->state, 16);
    std::memset(c, 0, sizeof *c);
}

void MD5Digest(uint8_t* out, const uint8_t* bytes, uint32_t length) {
    MD5Context c;
    MD5Init(&c);
    if (bytes && length) MD5Update(&c, bytes, length);
    MD5Final(out, &c);
}
