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
    // Merges `other` in: an empty field takes a copy of it; otherwise its bytes are OR'ed in over
    // the shorter of the two sizes, and this size never changes.
    QBitField& Or(const QBitField& other);
    // The number of set bits.
    int32_t Count() const;
    // True when the first n bits are all set and the spare bits of that last byte are clear.
    bool FirstBitsSet(int32_t n) const;
    void Free();
};
