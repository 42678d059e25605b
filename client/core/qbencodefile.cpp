#include "client/core/qbencodefile.h"

#include <fcntl.h>

#include "platform/sys/sysfile.h"

namespace {

// A dictionary begins with "d" (or "D", which the parser takes too) and its first key's length
// of one to ten digits (the parser's 32-bit limit), then ":"; so many bytes decide it.
constexpr int64_t kHeadBytes = 12;

// Whether the first bytes of the open file `f` of `size` bytes can begin a dictionary.
bool HeadMayBeginDictionary(sys::FileHandle f, int64_t size) {
    char head[kHeadBytes];
    const int64_t length = size < kHeadBytes ? size : kHeadBytes;
    if (length < 1 || sys::ReadAt(f, head, length, 0) != length) return false;
    if (head[0] != 'd' && head[0] != 'D') return false;
    int64_t colon = 1;
    while (colon < length && head[colon] >= '0' && head[colon] <= '9') ++colon;
    return colon > 1 && colon < length && head[colon] == ':';
}

// The file opened for reading; kNoFile for anything but a regular file, which is not opened.
sys::FileHandle OpenRegularFile(const char* path) {
    if (!path || !*path || !sys::IsRegularFile(path)) return sys::kNoFile;
    // Without waiting all the same: the path may name a FIFO by the time it is opened, whose
    // size of 0 then refuses it.
    return sys::OpenFile(path, sys::OpenMode::ReadExisting, O_NONBLOCK);
}

}  // namespace

bool ReadBencodedFile(const char* path, int64_t limit, std::string& text, int64_t* size) {
    text.clear();
    if (size) *size = -1;
    sys::FileHandle f = OpenRegularFile(path);
    if (f == sys::kNoFile) return false;
    const int64_t length = sys::FileSize(f);
    if (size) *size = length;
    bool read = length > 0 && length <= limit && HeadMayBeginDictionary(f, length);
    if (read) {
        text.resize(size_t(length));
        read = sys::ReadAt(f, text.data(), length, 0) == length;
        if (!read) text.clear();
    }
    sys::CloseFile(f);
    return read;
}

bool BencodedFileMayBegin(const char* path) {
    sys::FileHandle f = OpenRegularFile(path);
    if (f == sys::kNoFile) return false;
    const bool may = HeadMayBeginDictionary(f, sys::FileSize(f));
    sys::CloseFile(f);
    return may;
}
