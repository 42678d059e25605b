#include "storage/qstorageoptions.h"

#include <atomic>
#include <cstring>

uint8_t UseQVSFlag = 1;
uint8_t FastResumeJobFlag = 1;
int32_t OptimizeBufferValue = 256;

namespace {

std::atomic<StorageTextHook> gTextHook{nullptr};

struct BuiltIn {
    const char* key;
    const char* english;
};

const BuiltIn kTexts[] = {
    {"WHENFREESPACE",
     "Job was paused for the specified drive's free space is not enough. Please free some space "
     "and resume the job manually!"},
    {"WHENEXPANDFILE",
     "Quorlavin is writing block datas which may cause high CPU usage, please stand by... To "
     "avoid this message, please check 'Allocate disk space before downloading' when add a job."},
    {"WHENALLOCATEDISK",
     "Quorlavin is allocating disk space which may cause high CPU usage, please stand by..."},
    {"WHENCHECKTORRENT",
     "Quorlavin is checking torrent, which may cause high CPU usage, please stand by..."},
    {"WHENFASTRESUME", "has started quickly!"},
};

}  // namespace

void SetStorageTextHook(StorageTextHook hook) {
    gTextHook.store(hook);
}

QString StorageText(const char* key) {
    if (!key) return QString();
    if (StorageTextHook hook = gTextHook.load()) {
        QString text = hook(key);
        if (!text.IsEmpty()) return text;
    }
    for (const BuiltIn& t : kTexts)
        if (std::strcmp(t.key, key) == 0) return QString(t.english);
    return QString();
}
