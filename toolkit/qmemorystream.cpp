#include "toolkit/qmemorystream.h"

#include <cstring>
#include <new>
#include <utility>

QMemoryStream::QMemoryStream(QMemoryStream&& other) noexcept {
    *this = std::move(other);
}

QMemoryStream& QMemoryStream::operator=(QMemoryStream&& other) noexcept {
    if (this != &other) {
        Free();
        data = std::exchange(other.data, nullptr);
        length = std::exchange(other.length, 0);
        capacity = std::exchange(other.capacity, 0);
        reserved = std::exchange(other.reserved, 0);
    }
    return *this;
}

void QMemoryStream::Free() {
    if (capacity >= 1) delete[] data;
    data = nullptr;
    length = capacity = reserved = 0;
}

int32_t QMemoryStream::Append(const void* bytes, int64_t n) {
    if (!bytes || n < 1) return 0;
    if (length < 0) length = 0;
    if (!data || capacity - length < n) {
        // Computed in 64 bits: a growth past the 32-bit sizes fails instead of wrapping.
        int64_t grown = static_cast<int64_t>(capacity) + n + (n < 2048 ? 2048 : 0);
        if (grown > INT32_MAX - 1 || static_cast<int64_t>(length) + n > INT32_MAX - 1) return 0;
        auto* bigger = new (std::nothrow) uint8_t[static_cast<size_t>(grown) + 1];
        if (!bigger) return 0;
        if (length > 0 && data) std::memcpy(bigger, data, static_cast<size_t>(length));
        if (capacity >= 1) delete[] data;
        data = bigger;
        capacity = static_cast<int32_t>(grown);
        data[capacity] = 0;
        data[length] = 0;
    }
    std::memcpy(data + length, bytes, static_cast<size_t>(n));
    length += static_cast<int32_t>(n);
    data[length] = 0;
    return static_cast<int32_t>(n);
}
