// The record a job's storage hands to its thread's Notify.
#pragma once
#include <cstdint>

struct QStorageNotice {
    int32_t noticeClass;  // 1 a piece's have bit changed, 2 every piece is had, 3 a pass ended
    uint8_t had;          // 1 marked, 0 unmarked
    int32_t kind;         // 4 with class 1, else 0
    int32_t index;        // the piece for kind 4, else 0
};
