// The record a job's storage hands to its thread's Notify.
#pragma once
#include <cstdint>

enum QStorageNoticeClass : int32_t {
    ncPieceMarked = 1,   // one piece's have bit changed
    ncAllPieces = 2,     // every have bit was set (or cleared) at once
    ncCheckPass = 3,     // a check pass began, or the resume records stood in for it
    ncWriteFailed = 4,   // a verified piece could not be written (nkPiece; why in writeError)
    ncNoSpace = 5,       // the disk takes no more: the storage paused the job (nkWhole)
    ncWriteRefused = 6,  // writes fail for another reason: the storage paused the job (nkWhole;
                         // why in writeError)
};

enum QStorageNoticeKind : int32_t {
    nkWhole = 0,  // the notice is about the whole storage
    nkPiece = 4,  // the notice names one piece
};

// The fields stay plain numbers: the record is read as it comes, and a notice of an unknown
// class or kind is ignored.
struct QStorageNotice {
    int32_t noticeClass;  // QStorageNoticeClass
    uint8_t had;          // 1 marked, 0 unmarked
    int32_t kind;         // nkPiece with ncPieceMarked, else nkWhole
    int32_t index;        // the piece for nkPiece, else 0
};
