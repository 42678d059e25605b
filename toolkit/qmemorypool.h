// The program-wide pool of byte blocks behind socket buffers and piece data. Released blocks
// stay allocated and serve the next request of the same or a slightly smaller size.
#pragma once
#include <cstdint>

#include "platform/sys/systhread.h"
#include "toolkit/stllist.h"

// Entries come in pairs: a size word (low 31 bits the size, bit 31 in use) and the block.
class QMemoryPool {
  public:
    StlList list;
    QMemoryPool() = default;
    ~QMemoryPool();  // packs, then frees the list; blocks still in use stay to the process end
};

// The one pool of the program, and its plain mutex.
QMemoryPool& GlobalMemoryPool();
void MemPoolLock();
void MemPoolUnlock();

// A block of at least n bytes (1024 for n of 0 or less), or null. Exact free fits first, then
// the first free block larger by less than 1024 bytes, else a new block of n + 1 bytes.
uint8_t* MemPoolGet(QMemoryPool& pool, int64_t n);
// Marks the block free; unknown and null blocks are ignored.
void MemPoolRelease(QMemoryPool& pool, const void* block);
// Gives every free block back to the heap.
void MemPoolPack(QMemoryPool& pool);
void MemPoolPackLocked(QMemoryPool& pool);
// The sum of the sizes of the pool's blocks, with that of the blocks in use in `used`. Only
// tries the pool's lock: both are 0 while another thread holds it, so a caller on the
// user-interface thread never waits for the pool.
int64_t MemPoolUsage(QMemoryPool& pool, int64_t& used);

inline uint8_t* MemPoolGet(int64_t n) {
    return MemPoolGet(GlobalMemoryPool(), n);
}
inline void MemPoolRelease(const void* block) {
    MemPoolRelease(GlobalMemoryPool(), block);
}
