// Program-wide copies of the application options that the storage reads, refreshed by the main
// window whenever the options are applied, and the storage's own user-visible texts.
#pragma once
#include <cstdint>

#include "toolkit/qstring.h"

// "UseQVS": the CRC-32 fast check of pieces and its check pass.
extern uint8_t UseQVSFlag;
// "FastResumeJob": the resume records are read when a job opens.
extern uint8_t FastResumeJobFlag;
// "OptimizeBuffer": disk accesses between two closes of a job's files.
extern int32_t OptimizeBufferValue;

inline bool UseQVSOn() {
    return __atomic_load_n(&UseQVSFlag, __ATOMIC_RELAXED) != 0;
}
inline bool FastResumeJobOn() {
    return __atomic_load_n(&FastResumeJobFlag, __ATOMIC_RELAXED) != 0;
}

// The message table installs this hook to give a language file's text for a key; without it,
// or when it answers empty, the English text of qenglishtexts.h is used.
using StorageTextHook = QString (*)(const char* key);
void SetStorageTextHook(StorageTextHook hook);
// "WHENFREESPACE", "WHENEXPANDFILE", "WHENALLOCATEDISK", "WHENCHECKTORRENT", "WHENFASTRESUME".
QString StorageText(const char* key);
