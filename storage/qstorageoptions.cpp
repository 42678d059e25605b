/*
 * Holds the defaults of the storage's option flags, and gives the texts the storage shows: a
 * registered hook's text first, else the built-in English text.
 */
#include "storage/qstorageoptions.h"

#include <atomic>

#include "storage/qenglishtexts.h"

uint8_t UseQVSFlag = 1;
uint8_t FastResumeJobFlag = 1;
int32_t OptimizeBufferValue = 256;

namespace {

std::atomic<StorageTextHook> gTextHook{nullptr};

}  // namespace

void SetStorageTextHook(StorageTextHook hook) {
    gTextHook.store(hook);
}

QString StorageText(const char* key) {
    if (!key) return QString();
    // An empty answer from the hook falls through to English.
    if (StorageTextHook hook = gTextHook.load()) {
        QString text = hook(key);
        if (!text.IsEmpty()) return text;
    }
    const char* english = EnglishText(key);
    return english ? QString(english) : QString();
}
