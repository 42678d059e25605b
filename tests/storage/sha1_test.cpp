/*
 * Checks the SHA-1 code against published test vectors, once with each compression engine the
 * processor supports. Each run also feeds the same input in uneven chunks to check that data
 * crossing block boundaries is buffered correctly. It also checks that a processor-specific engine
 * and the portable engine give the same digest, that null arguments and calls after a finished
 * digest get the right result codes, and that the automatic engine choice follows what the
 * processor reports. Every test that changes the engine goes back to Auto afterwards, so no later
 * test inherits the choice.
 */
#include "storage/sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes lower-case hex with the high nibble of each byte first; the default of 20 bytes is one
// SHA-1 digest, giving 40 characters.
std::string Hex(const uint8_t* d, size_t n = 20) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// Runs a test body once with each compression the processor offers.
class Sha1Engines : public ::testing::TestWithParam<Sha1Engine> {
  protected:
    void SetUp() override {
        // Sha1UseEngine returns false when the processor lacks the engine, so that run is skipped
        // instead of silently hashing with another engine.
        if (!Sha1UseEngine(GetParam()))
            GTEST_SKIP()
                << "this processor has no SHA extensions; only the portable code runs here";
    }
    // Goes back to automatic selection so the engine picked here does not leak into the tests that
    // run after this one.
    void TearDown() override { Sha1UseEngine(Sha1Engine::Auto); }
};

// The input is message repeated repeat times, which keeps the million-byte vector small in source;
// digest is the expected lower-case hex.
struct Vector {
    std::string message;
    int repeat;
    const char* digest;
};

// FIPS 180-1 / RFC 3174 vectors, plus lengths around the padding boundaries.
const Vector kVectors[] = {
    {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"0123456701234567012345670123456701234567012345670123456701234567", 10,
     "dea356a2cddd90c7a7ecedc5ebb563934f460452"},  // RFC 3174 test 4
    {std::string(55, 'x'), 1,
     "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},  // padding fits the block
    {std::string(56, 'x'), 1,
     "901305367c259952f4e7af8323f480d59f81335b"},  // padding needs a second block
    {std::string(64, 'x'), 1, "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},  // one whole block
};

TEST_P(Sha1Engines, KnownVectorsFedInOneCallAndInPieces) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.message.substr(0, 20) + " x" + std::to_string(v.repeat));
        std::string whole;
        for (int i = 0; i < v.repeat; ++i) whole += v.message;
        uint8_t digest[20];
        Sha1Context ctx;
        ASSERT_EQ(Sha1Reset(&ctx), shaSuccess);
        ASSERT_EQ(Sha1Input(&ctx, reinterpret_cast<const uint8_t*>(whole.data()), whole.size()),
                  shaSuccess);
        ASSERT_EQ(Sha1Result(&ctx, digest), shaSuccess);
        EXPECT_EQ(Hex(digest), v.digest);

        // Odd-sized pieces cross every block boundary in a different place.
        Sha1Reset(&ctx);
        // Chunk sizes run 1, 14, 27, 40, …, 92, 105, then 21, 34, …, because step % 97 + 13 stays
        // within 13..109, so chunks are both shorter and longer than a 64-byte block.
        for (size_t at = 0, step = 1; at < whole.size(); at += step, step = step % 97 + 13)
            Sha1Input(&ctx, reinterpret_cast<const uint8_t*>(whole.data()) + at,
                      std::min(step, whole.size() - at));
        Sha1Result(&ctx, digest);
        EXPECT_EQ(Hex(digest), v.digest);
    }
}

TEST_P(Sha1Engines, BothEnginesAgreeOnManyBlocks) {
    std::vector<uint8_t> data(1 << 16);
    uint32_t x = 12345;
    // A fixed linear congruential sequence, keeping bits 16..23, gives the same 65536 bytes (1024
    // blocks) on every run.
    for (auto& b : data) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    uint8_t mine[20];
    // Hashed first with the engine this run's SetUp chose; with the Portable parameter this
    // compares the portable engine with itself.
    Sha1Digest(data.data(), data.size(), mine);
    Sha1UseEngine(Sha1Engine::Portable);
    uint8_t portable[20];
    Sha1Digest(data.data(), data.size(), portable);
    EXPECT_EQ(Hex(mine), Hex(portable));
}

// The empty prefix and the name function give the runs readable suffixes, Portable and
// ShaExtensions.
INSTANTIATE_TEST_SUITE_P(, Sha1Engines,
                         ::testing::Values(Sha1Engine::Portable, Sha1Engine::ShaExtensions),
                         [](const auto& info) {
                             return info.param == Sha1Engine::Portable ? "Portable"
                                                                       : "ShaExtensions";
                         });

TEST(Sha1, ResultCodes) {
    uint8_t digest[20], again[20];
    const uint8_t byte = 'a';
    Sha1Context ctx;
    EXPECT_EQ(Sha1Reset(nullptr), shaNull);
    Sha1Reset(&ctx);
    EXPECT_EQ(Sha1Input(&ctx, nullptr, 1), shaNull);
    EXPECT_EQ(Sha1Input(nullptr, &byte, 1), shaNull);
    // A null pointer with zero length is accepted, since no bytes are read.
    EXPECT_EQ(Sha1Input(&ctx, nullptr, 0), shaSuccess);  // nothing to add is always fine
    EXPECT_EQ(Sha1Result(&ctx, nullptr), shaNull);
    Sha1Input(&ctx, &byte, 1);
    EXPECT_EQ(Sha1Result(&ctx, digest), shaSuccess);
    EXPECT_EQ(Sha1Result(&ctx, again), shaSuccess);  // the same digest again
    EXPECT_EQ(Hex(digest), Hex(again));
    EXPECT_EQ(Hex(digest), "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8");
    // Once a digest has been produced the context is final: more input is refused, and from then
    // on Result fails as well, unlike the repeated Result above.
    EXPECT_EQ(Sha1Input(&ctx, &byte, 1), shaStateError);  // input after the digest
    EXPECT_EQ(Sha1Input(&ctx, &byte, 1), shaStateError);
    EXPECT_EQ(Sha1Result(&ctx, digest), shaStateError);  // and every later call
}

TEST(Sha1, EngineChoice) {
    EXPECT_TRUE(Sha1UseEngine(Sha1Engine::Portable));
    EXPECT_EQ(Sha1ActiveEngine(), Sha1Engine::Portable);
    // Requesting the extensions succeeds exactly when the processor reports them.
    EXPECT_EQ(Sha1UseEngine(Sha1Engine::ShaExtensions), Sha1HasShaExtensions());
    Sha1UseEngine(Sha1Engine::Auto);
    EXPECT_EQ(Sha1ActiveEngine(),
              Sha1HasShaExtensions() ? Sha1Engine::ShaExtensions : Sha1Engine::Portable);
}

}  // namespace
