/*
 * Keeps every pool block in one list of pairs, a size word and a block pointer, guarded by one
 * function-static mutex. MemPoolGet reuses a free pair by setting its in-use bit, or allocates
 * outside the lock and appends a new pair. MemPoolRelease only clears the bit, so memory goes back
 * to the heap only when MemPoolPack runs, as the destructor does. MemPoolUsage alone never waits
 * for the lock.
 */
#include "toolkit/qmemorypool.h"

#include <new>

namespace {

constexpr uint32_t kInUse = 0x80000000u;

sys::Mutex& PoolMutex() {
    static sys::Mutex m;
    return m;
}

uint32_t SizeWord(const StlList& l, int32_t i) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(l.items[i]));
}

void SetSizeWord(StlList& l, int32_t i, uint32_t w) {
    l.items[i] = reinterpret_cast<void*>(static_cast<uintptr_t>(w));
}

// A set in-use bit makes the word negative as a signed number, so only words with the bit clear
// and a nonzero size count as free.
bool IsFree(uint32_t word) {
    return static_cast<int32_t>(word) > 0;
}

}  // namespace

QMemoryPool& GlobalMemoryPool() {
    PoolMutex();  // made first, so it outlives the pool's packing destructor
    static QMemoryPool pool;
    return pool;
}

void MemPoolLock() {
    // A failed lock or unlock is attempted once more; the second result is not checked.
    if (!PoolMutex().Lock()) PoolMutex().Lock();
}

void MemPoolUnlock() {
    if (!PoolMutex().Unlock()) PoolMutex().Unlock();
}

QMemoryPool::~QMemoryPool() {
    MemPoolPack(*this);
}

uint8_t* MemPoolGet(QMemoryPool& pool, int64_t n) {
    if (n <= 0) n = 1024;
    if (n > 0x7FFFFFFF) return nullptr;  // the size word holds 31 bits
    const uint32_t want = static_cast<uint32_t>(n);
    StlList& l = pool.list;
    MemPoolLock();
    int32_t near = -1;
    for (int32_t i = 0; i + 1 < l.count; i += 2) {
        uint32_t w = SizeWord(l, i);
        if (!IsFree(w) || !l.items[i + 1]) continue;
        if (w == want) {
            SetSizeWord(l, i, w | kInUse);
            auto* block = static_cast<uint8_t*>(l.items[i + 1]);
            MemPoolUnlock();
            return block;
        }
        // Only the first near fit is remembered, while the scan goes on looking for an exact one:
        // asking 3000 bytes with free blocks of 3500 and 3000 returns the 3000 one, and with only
        // the 3500 block it returns that.
        if (near < 0 && w > want && w - want < 1024) near = i;
    }
    if (near >= 0) {
        SetSizeWord(l, near, SizeWord(l, near) | kInUse);
        auto* block = static_cast<uint8_t*>(l.items[near + 1]);
        MemPoolUnlock();
        return block;
    }
    MemPoolUnlock();
    // The heap allocation runs without the lock; the extra byte leaves room for a trailing zero,
    // while the size word records only n.
    auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(want) + 1];
    if (!block) return nullptr;
    MemPoolLock();
    l.Add(reinterpret_cast<void*>(static_cast<uintptr_t>(want | kInUse)));
    l.Add(block);
    MemPoolUnlock();
    return block;
}

void MemPoolRelease(QMemoryPool& pool, const void* block) {
    if (!block) return;
    StlList& l = pool.list;
    MemPoolLock();
    for (int32_t i = 1; i < l.count; i += 2)
        if (l.items[i] == block) {
            SetSizeWord(l, i - 1, SizeWord(l, i - 1) & ~kInUse);
            break;
        }
    MemPoolUnlock();
}

void MemPoolPackLocked(QMemoryPool& pool) {
    StlList& l = pool.list;
    bool cleared = false;
    for (int32_t i = 0; i + 1 < l.count; i += 2) {
        uint32_t w = SizeWord(l, i);
        // Freed pairs get both slots nulled so that a single RemoveAll(nullptr) call can drop
        // them. An odd count afterwards is padded with a null, keeping size words on even indexes.
        if (!l.items[i + 1] || IsFree(w)) {
            delete[] static_cast<uint8_t*>(l.items[i + 1]);
            l.items[i] = l.items[i + 1] = nullptr;
            cleared = true;
        }
    }
    if (cleared) l.RemoveAll(nullptr);
    if (l.count % 2) l.Add(nullptr);
}

void MemPoolPack(QMemoryPool& pool) {
    MemPoolLock();
    MemPoolPackLocked(pool);
    MemPoolUnlock();
}

int64_t MemPoolUsage(QMemoryPool& pool, int64_t& used) {
    used = 0;
    if (!PoolMutex().TryLock()) return 0;
    const StlList& l = pool.list;
    int64_t total = 0;
    for (int32_t i = 0; i + 1 < l.count; i += 2) {
        uint32_t w = SizeWord(l, i);
        if (!l.items[i + 1]) continue;
        int64_t size = w & ~kInUse;
        total += size;
        if (!IsFree(w)) used += size;
    }
    MemPoolUnlock();
    return total;
}
