// The bit field of a torrent's pieces: bit i in byte i / 8 under the mask 0x80 >> (i % 8).
#pragma once
#include <cstdint>

class QBitField {
  public:
    uint8_t* bytes = nullptr;
    int32_t size = 0;  // bytes; the array is owned only when size is above 0

    QBitField() = default;
    QBitField(const QBitField&) = delete;
    QBitField& operator=(const QBitField&) = delete;
    QBitField(QBitField&& other) noexcept;
    QBitField& operator=(QBitField&& other) noexcept;
    ~QBitField() { Free(); }

    bool IsEmpty() const { return !bytes || size < 1; }
    // Replaces the field with room for n bits, all clear (whole bytes); n below 1 empties it.
    void Allocate(int32_t n);
    // Replaces the field with a copy of `length` bytes; a length below 1 empties it.
    void Assign(const uint8_t* data, int32_t length);
    // Bit i; false for a bit outside the field.
    bool Get(int32_t i) const {
        return i >= 0 && bytes && i / 8 < size && (bytes[i / 8] & (0x80 >> (i % 8))) != 0;
    }
    // Sets or clears bit i; a bit outside the field is left alone.
    void Set(int32_t i, bool on) {
        if (i < 0 || !bytes || i / 8 >= size) return;
        const uint8_t mask = uint8_t(0x80 >> (i % 8));
        bytes[i / 8] = on ? uint8_t(bytes[i / 8] | mask) : uint8_t(bytes[i / 8] & ~mask);
    }
    // Sets the first n bits and clears every other one, spare bits included: peers drop a bit
    // field with spare bits set.
    void SetFirst(int32_t n);
    // Merges `other` in: an empty field takes a copy of it; otherwise its bytes are OR'ed in over
    // the shorter of the two sizes, and this size never changes.
    QBitField& Or(const QBitField& other);
    // The number of set bits.
    int32_t Count() const;
    // True when the first n bits are all set and the spare bits of that last byte are clear.
    bool FirstBitsSet(int32_t n) const;
    void Free();
};
