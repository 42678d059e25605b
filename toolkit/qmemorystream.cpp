#include "toolkit/qmemorystream.h"

#include <algorithm>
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
        // Computed in 64 bits: content past the 32-bit sizes fails instead of wrapping.
        const int64_t limit = INT32_MAX - 1;
        const int64_t needed = static_cast<int64_t>(length) + n;
        if (needed > limit) return 0;
        // At least n more (2048 more for small appends); once the buffer is large, half of
        // it more, so a long record of small appends copies its bytes a few times in all
        // instead of once for every 2 KiB it grows. Never below what the content needs, even
        // for a buffer that is not owned.
        const int64_t step =
            std::max(static_cast<int64_t>(capacity) + n + (n < 2048 ? 2048 : 0), needed);
        int64_t grown = std::min(std::max(step, static_cast<int64_t>(capacity) * 3 / 2), limit);
        auto* bigger = new (std::nothrow) uint8_t[static_cast<size_t>(grown) + 1];
        // Short of memory for the extra half: the plain step may still fit.
        if (!bigger && grown > step) {
            grown = step;
            bigger = new (std::nothrow) uint8_t[static_cast<size_t>(grown) + 1];
        }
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
