// The growable byte buffer.
#pragma once
#include <cstdint>

// A byte buffer that keeps a zero byte behind its data, so the content reads as a C string.
// A stream whose capacity is below 1 does not own `data`.
class QMemoryStream {
  public:
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
    int32_t reserved = 0;

    QMemoryStream() = default;
    QMemoryStream(const QMemoryStream&) = delete;
    QMemoryStream& operator=(const QMemoryStream&) = delete;
    QMemoryStream(QMemoryStream&& other) noexcept;
    QMemoryStream& operator=(QMemoryStream&& other) noexcept;
    ~QMemoryStream() { Free(); }

    // Appends n bytes; when they do not fit, grows by n (plus 2048 when n is below 2048) or by
    // half its capacity, whichever is more. Returns n, or 0 (nothing changed) for null bytes,
    // n below 1, or content that would not fit 32 bits.
    int32_t Append(const void* bytes, int64_t n);
    // Frees the buffer (when owned) and zeroes every field.
    void Free();
    const char* c_str() const { return data ? reinterpret_cast<const char*>(data) : ""; }
};
