/*
 * Computes SHA-1. The context functions buffer partial 64-byte blocks, pass whole blocks to a
 * compression routine and pad the message when the result is taken. The routine is the portable
 * one or, on x86 processors that report the SHA extensions, the hardware one. It is picked on
 * first use from gEngine and cached in gBlocks, and Sha1UseEngine replaces both. kHasShaExtensions
 * is detected once at static initialization.
 */
#include "storage/sha1.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define Q_SHA1_X86 1
#endif

namespace {

using BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);

// n is only ever 1, 5 or 30 here.
inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
inline uint32_t LoadBE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The FIPS 180-1 compression, unrolled, with the 16-word rolling schedule.
void BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBE(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
// The schedule is a ring of 16 words. Word i is made from words i-3, i-8, i-14 and i-16, which sit
// at slots (i+13)&15, (i+8)&15, (i+2)&15 and i&15. For i = 16 that is w[13]^w[8]^w[2]^w[0],
// written back into w[0].
#define Q_W(i) \
    (w[(i)&15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// Rounds 0-15 use the loaded words directly, and rounds 16-19 use scheduled ones. (x&(y^z))^z is
// the choice function (x&y)|(~x&z) with one operation fewer.
#define Q_R0(v, x, y, z, u, i) \
    u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999 + Rol(v, 5), x = Rol(x, 30)
#define Q_R1(v, x, y, z, u, i) \
    u += ((x & (y ^ z)) ^ z) + Q_W(i) + 0x5A827999 + Rol(v, 5), x = Rol(x, 30)
#define Q_R2(v, x, y, z, u, i) u += (x ^ y ^ z) + Q_W(i) + 0x6ED9EBA1 + Rol(v, 5), x = Rol(x, 30)
// ((x|y)&z)|(x&y) is the majority of x, y and z.
#define Q_R3(v, x, y, z, u, i) \
    u += (((x | y) & z) | (x & y)) + Q_W(i) + 0x8F1BBCDC + Rol(v, 5), x = Rol(x, 30)
#define Q_R4(v, x, y, z, u, i) u += (x ^ y ^ z) + Q_W(i) + 0xCA62C1D6 + Rol(v, 5), x = Rol(x, 30)
// Each round shifts the roles of a..e by one, so five rounds bring them back to the start and no
// variables need to be swapped.
#define Q_FIVE(R, i)         \
    R(a, b, c, d, e, i + 0); \
    R(e, a, b, c, d, i + 1); \
    R(d, e, a, b, c, i + 2); \
    R(c, d, e, a, b, i + 3); \
    R(b, c, d, e, a, i + 4)
        Q_FIVE(Q_R0, 0);
        Q_FIVE(Q_R0, 5);
        Q_FIVE(Q_R0, 10);
        // Round 15 stands alone because round 16 must switch to scheduled words. The roles keep
        // turning across the switch, and round 20 starts with a in first place again.
        Q_R0(a, b, c, d, e, 15);
        Q_R1(e, a, b, c, d, 16);
        Q_R1(d, e, a, b, c, 17);
        Q_R1(c, d, e, a, b, 18);
        Q_R1(b, c, d, e, a, 19);
        Q_FIVE(Q_R2, 20);
        Q_FIVE(Q_R2, 25);
        Q_FIVE(Q_R2, 30);
        Q_FIVE(Q_R2, 35);
        Q_FIVE(Q_R3, 40);
        Q_FIVE(Q_R3, 45);
        Q_FIVE(Q_R3, 50);
        Q_FIVE(Q_R3, 55);
        Q_FIVE(Q_R4, 60);
        Q_FIVE(Q_R4, 65);
        Q_FIVE(Q_R4, 70);
        Q_FIVE(Q_R4, 75);
#undef Q_FIVE
#undef Q_R0
#undef Q_R1
#undef Q_R2
#undef Q_R3
#undef Q_R4
#undef Q_W
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#ifdef Q_SHA1_X86
// The same compression on the SHA extensions: four rounds an instruction, the message schedule
// on sha1msg1 / sha1msg2.
__attribute__((target("sha,sse4.1,ssse3"))) void BlocksShaExtensions(uint32_t state[5],
                                                                     const uint8_t* data,
                                                                     size_t blocks) {
    // The mask reverses all 16 bytes of a load. Each word becomes its big-endian value, and the
    // four words come in reversed order, first word in the top lane, as the SHA instructions
    // expect.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // Shuffle 0x1B reverses the four state words so that a sits in the top lane; e is likewise
    // placed in the top lane of e0.
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        // The state before the block is kept for the final addition.
        const __m128i abcdSave = abcd, eSave = e0;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), mask);
            // w[g & 3] holds the words of rounds 4g .. 4g+3.
#define Q_SCHED(g)                                                                       \
    w[(g)&3] = _mm_sha1msg2_epu32(                                                       \
        _mm_xor_si128(_mm_sha1msg1_epu32(w[(g)&3], w[((g) + 1) & 3]), w[((g) + 2) & 3]), \
        w[((g) + 3) & 3])
#define Q_ROUNDS(g, f)                                   \
    do {                                                 \
        __m128i e = _mm_sha1nexte_epu32(prev, w[(g)&3]); \
        prev = abcd;                                     \
        abcd = _mm_sha1rnds4_epu32(abcd, e, f);          \
    } while (0)
#define Q_NEXT(g, f) \
    Q_SCHED(g);      \
    Q_ROUNDS(g, f)
        // The first group adds e to its words directly. Each later group gets its E from
        // sha1nexte, which rotates the a of the group before (held in prev) by 30 and adds the
        // words.
        __m128i prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w[0]), 0);
        Q_ROUNDS(1, 0);
        Q_ROUNDS(2, 0);
        Q_ROUNDS(3, 0);
        // w is a ring of four registers. Q_SCHED(g) builds group g from groups g-4 .. g-1. The
        // last argument picks the function and constant: 0 for rounds 0-19, then 1, 2 and 3 for
        // each further 20 rounds, so 20 groups of four give all 80 rounds.
        Q_NEXT(4, 0);
        Q_NEXT(5, 1);
        Q_NEXT(6, 1);
        Q_NEXT(7, 1);
        Q_NEXT(8, 1);
        Q_NEXT(9, 1);
        Q_NEXT(10, 2);
        Q_NEXT(11, 2);
        Q_NEXT(12, 2);
        Q_NEXT(13, 2);
        Q_NEXT(14, 2);
        Q_NEXT(15, 3);
        Q_NEXT(16, 3);
        Q_NEXT(17, 3);
        Q_NEXT(18, 3);
        Q_NEXT(19, 3);
#undef Q_NEXT
#undef Q_ROUNDS
#undef Q_SCHED
        // The block's final e comes from the last prev, rotated, plus the saved e.
        e0 = _mm_sha1nexte_epu32(prev, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    // e is read back from the top lane, where it was placed.
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// Leaf 1 must report SSE4.1 and SSSE3, and leaf 7 subleaf 0 must report the SHA extensions in EBX
// bit 29.
bool DetectShaExtensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 29)) != 0;
}
#else
bool DetectShaExtensions() {
    return false;
}
#endif

const bool kHasShaExtensions = DetectShaExtensions();

// Auto and ShaExtensions both take the extensions when they are present; Portable, or no
// extensions, gives the portable routine.
BlocksFn EngineFunction(Sha1Engine engine) {
#ifdef Q_SHA1_X86
    if (engine != Sha1Engine::Portable && kHasShaExtensions) return BlocksShaExtensions;
#endif
    return BlocksPortable;
}

std::atomic<BlocksFn> gBlocks{nullptr};
std::atomic<Sha1Engine> gEngine{Sha1Engine::Auto};

// The first call resolves the routine from gEngine and caches it; Sha1UseEngine overwrites the
// cache.
inline BlocksFn Blocks() {
    BlocksFn f = gBlocks.load(std::memory_order_relaxed);
    if (!f) {
        f = EngineFunction(gEngine.load());
        gBlocks.store(f, std::memory_order_relaxed);
    }
    return f;
}

// Adds `count` bytes to the bit length; false when it passes 2^64 - 1 bits.
bool AddLength(Sha1Context* ctx, size_t count) {
    uint64_t bits = uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow;
    if (uint64_t(count) > (UINT64_MAX >> 3)) return false;
    uint64_t add = uint64_t(count) << 3;
    if (bits > UINT64_MAX - add) return false;
    bits += add;
    ctx->lengthLow = uint32_t(bits);
    ctx->lengthHigh = uint32_t(bits >> 32);
    return true;
}

// The 0x80 byte ends the message. When more than 56 bytes are then in use there is no room for the
// 8-byte length, so that block is zero-filled and compressed, and the length goes into a fresh
// one. With 60 bytes buffered, i becomes 61 and two blocks are compressed; with 55 bytes, i
// becomes 56 and one block is enough.
void Sha1Pad(Sha1Context* ctx) {
    BlocksFn blocks = Blocks();
    int i = ctx->messageBlockIndex;
    ctx->messageBlock[i++] = 0x80;
    if (i > 56) {
        std::memset(ctx->messageBlock + i, 0, size_t(64 - i));
        blocks(ctx->intermediateHash, ctx->messageBlock, 1);
        i = 0;
    }
    std::memset(ctx->messageBlock + i, 0, size_t(56 - i));
    for (int k = 0; k < 4; ++k) {
        ctx->messageBlock[56 + k] = uint8_t(ctx->lengthHigh >> (24 - 8 * k));
        ctx->messageBlock[60 + k] = uint8_t(ctx->lengthLow >> (24 - 8 * k));
    }
    blocks(ctx->intermediateHash, ctx->messageBlock, 1);
    ctx->messageBlockIndex = 0;
}

}  // namespace

int Sha1Reset(Sha1Context* ctx) {
    if (!ctx) return shaNull;
    // These are the initial hash values of the standard.
    ctx->intermediateHash[0] = 0x67452301;
    ctx->intermediateHash[1] = 0xEFCDAB89;
    ctx->intermediateHash[2] = 0x98BADCFE;
    ctx->intermediateHash[3] = 0x10325476;
    ctx->intermediateHash[4] = 0xC3D2E1F0;
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->messageBlockIndex = 0;
    ctx->computed = 0;
    ctx->corrupted = 0;
    return shaSuccess;
}

int Sha1Input(Sha1Context* ctx, const uint8_t* bytes, size_t count) {
    if (count == 0) return shaSuccess;
    if (!ctx || !bytes) return shaNull;
    // Input after the digest also sets `corrupted`, so every later call fails as well.
    if (ctx->computed) return ctx->corrupted = shaStateError;
    if (ctx->corrupted) return ctx->corrupted;
    // The length is counted before any bytes are taken, so overflowing input changes nothing but
    // `corrupted`.
    if (!AddLength(ctx, count)) return ctx->corrupted = shaNull;
    BlocksFn blocks = Blocks();
    // A partly filled block is topped up first; when the input cannot fill it, the call ends
    // there.
    if (ctx->messageBlockIndex > 0) {
        size_t take = 64 - size_t(ctx->messageBlockIndex);
        if (take > count) take = count;
        std::memcpy(ctx->messageBlock + ctx->messageBlockIndex, bytes, take);
        ctx->messageBlockIndex = int16_t(ctx->messageBlockIndex + take);
        bytes += take;
        count -= take;
        if (ctx->messageBlockIndex < 64) return shaSuccess;
        blocks(ctx->intermediateHash, ctx->messageBlock, 1);
        ctx->messageBlockIndex = 0;
    }
    // Whole blocks go to the compression straight from the caller's bytes, without a copy.
    if (size_t whole = count / 64) {
        blocks(ctx->intermediateHash, bytes, whole);
        bytes += whole * 64;
        count -= whole * 64;
    }
    // The block index is 0 at this point, so the remainder is copied to the start of the block.
    if (count) {
        std::memcpy(ctx->messageBlock, bytes, count);
        ctx->messageBlockIndex = int16_t(count);
    }
    return shaSuccess;
}

int Sha1Result(Sha1Context* ctx, uint8_t digest[20]) {
    if (!ctx || !digest) return shaNull;
    if (ctx->corrupted) return ctx->corrupted;
    // Padding happens once; later calls give the same digest from intermediateHash.
    if (!ctx->computed) {
        Sha1Pad(ctx);
        std::memset(ctx->messageBlock, 0, sizeof ctx->messageBlock);
        ctx->lengthLow = ctx->lengthHigh = 0;
        ctx->computed = 1;
    }
    for (int i = 0; i < 20; ++i)
        digest[i] = uint8_t(ctx->intermediateHash[i >> 2] >> (8 * (3 - (i & 3))));
    return shaSuccess;
}

void Sha1Digest(const void* bytes, size_t count, uint8_t digest[20]) {
    Sha1Context ctx;
    Sha1Reset(&ctx);
    Sha1Input(&ctx, static_cast<const uint8_t*>(bytes), count);
    Sha1Result(&ctx, digest);
}

bool Sha1HasShaExtensions() {
    return kHasShaExtensions;
}

bool Sha1UseEngine(Sha1Engine engine) {
    // gEngine and gBlocks are both set here, so the next Blocks call needs no lookup.
    if (engine == Sha1Engine::ShaExtensions && !kHasShaExtensions) return false;
    gEngine.store(engine);
    gBlocks.store(EngineFunction(engine));
    return true;
}

Sha1Engine Sha1ActiveEngine() {
    // Comparing the cached routine with the portable one also resolves it, when it was not
    // resolved yet.
    return Blocks() == BlocksPortable ? Sha1Engine::Portable : Sha1Engine::ShaExtensions;
}
