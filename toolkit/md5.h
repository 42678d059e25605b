// The MD5 digest (RFC 1321).
#pragma once
#include <cstdint>

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits, low word first
    uint8_t buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const uint8_t* input, uint32_t length);
// Writes the 16-byte digest and clears the context.
void MD5Final(uint8_t digest[16], MD5Context* context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);
void MD5Encode(uint8_t* output, const uint32_t* input, uint32_t length);
void MD5Decode(uint32_t* output, const uint8_t* input, uint32_t length);
// One-shot digest of `length` bytes into the 16 bytes at `out`.
void MD5Digest(uint8_t* out, const uint8_t* bytes, uint32_t length);
