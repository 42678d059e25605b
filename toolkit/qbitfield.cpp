/*
 * Manages the piece bit field: Allocate and Assign replace the owned byte array, SetFirst and
 * FirstBitsSet build and check a field whose first n bits are set (most significant bit first in
 * each byte), Or merges another field into this one, and Count sums the set bits. A move hands the
 * array over and leaves the source empty, so only one object ever frees it.
 */
#include "toolkit/qbitfield.h"

#include <bit>
#include <cstring>
#include <utility>

// The new object starts empty, so the Free inside the move assignment releases nothing.
QBitField::QBitField(QBitField&& other) noexcept {
    *this = std::move(other);
}

QBitField& QBitField::operator=(QBitField&& other) noexcept {
    if (this != &other) {
        // Own bytes are released before the other's are taken; the exchanges leave the other
        // empty, so its destructor frees nothing.
        Free();
        bytes = std::exchange(other.bytes, nullptr);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

void QBitField::Free() {
    if (size > 0) delete[] bytes;
    bytes = nullptr;
    size = 0;
}

void QBitField::Allocate(int32_t n) {
    Free();
    if (n < 1) return;
    // Rounded up to whole bytes in 64-bit arithmetic so n near the int32 limit does not overflow:
    // n = 10 gives (10 + 7) / 8 = 2 bytes.
    size = int32_t((int64_t(n) + 7) / 8);
    bytes = new uint8_t[size_t(size)]();
}

void QBitField::Assign(const uint8_t* data, int32_t length) {
    Free();
    if (!data || length < 1) return;
    bytes = new uint8_t[size_t(length)];
    std::memcpy(bytes, data, size_t(length));
    size = length;
}

void QBitField::SetFirst(int32_t n) {
    if (IsEmpty()) return;
    std::memset(bytes, 0, size_t(size));
    // The count of whole 0xFF bytes is clamped to 0..size. Example: n = 11, size 2: full = 1, byte
    // 0 becomes 0xFF, then 11 % 8 = 3 makes byte 1 = 0xE0 (0xFF << 5 cut to eight bits).
    const int32_t full = n / 8 < size ? (n < 0 ? 0 : n / 8) : size;
    std::memset(bytes, 0xFF, size_t(full));
    if (full < size && n % 8 > 0) bytes[full] = uint8_t(0xFF << (8 - n % 8));
}

QBitField& QBitField::Or(const QBitField& other) {
    if (IsEmpty()) {
        Free();
        if (!other.IsEmpty()) {
            bytes = new uint8_t[static_cast<size_t>(other.size) + 2]();  // two spare bytes behind
            std::memcpy(bytes, other.bytes, static_cast<size_t>(other.size));
            size = other.size;
        }
    } else if (!other.IsEmpty()) {
        // Only the overlapping bytes merge; bits of a longer `other` past this size are dropped.
        int32_t n = size < other.size ? size : other.size;
        for (int32_t i = 0; i < n; ++i) bytes[i] |= other.bytes[i];
    }
    return *this;
}

int32_t QBitField::Count() const {
    if (IsEmpty()) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < size; ++i)
        if (bytes[i]) n += std::popcount(bytes[i]);
    return n;
}

bool QBitField::FirstBitsSet(int32_t n) const {
    if (IsEmpty() || n < 1) return false;
    // Example: n = 11 with bytes {0xFF, 0xE0} passes; byte 1 must equal 0xE0 exactly, so a set
    // spare bit such as 0xE1 fails.
    int32_t full = n / 8;
    if (full > size) full = size;
    for (int32_t i = 0; i < full; ++i)
        if (bytes[i] != 0xFF) return false;
    int32_t r = n % 8;
    if (r == 0) return true;
    // The remaining bits would lie past the end of the field, so they cannot be set.
    if (full >= size) return false;
    return bytes[full] == uint8_t(0xFF << (8 - r));
}
