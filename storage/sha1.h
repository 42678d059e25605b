// SHA-1 (FIPS 180-1) with the reset / input / result interface and result codes of RFC 3174.
// Whole 64-byte blocks go straight from the caller's bytes to the compression; on processors
// with the SHA extensions the compression runs on them (chosen once at run time).
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
    shaSuccess = 0,
    shaNull = 1,        // a null argument, or a message of 2^64 bits or more
    shaStateError = 3,  // input after the digest was taken
};

struct Sha1Context {
    uint32_t intermediateHash[5];
    uint32_t lengthLow;  // message length in bits
    uint32_t lengthHigh;
    int16_t messageBlockIndex;
    uint8_t messageBlock[64];
    int32_t computed;
    int32_t corrupted;
};

int Sha1Reset(Sha1Context* context);
int Sha1Input(Sha1Context* context, const uint8_t* bytes, size_t count);
int Sha1Result(Sha1Context* context, uint8_t digest[20]);

// One call for a whole buffer.
void Sha1Digest(const void* bytes, size_t count, uint8_t digest[20]);

// The compression in use. Auto picks the SHA extensions when the processor has them.
enum class Sha1Engine { Auto, Portable, ShaExtensions };
bool Sha1HasShaExtensions();
// Chooses the compression (tests and benchmarks run both); false, with nothing changed, when
// the processor lacks the extensions asked for.
bool Sha1UseEngine(Sha1Engine engine);
Sha1Engine Sha1ActiveEngine();
