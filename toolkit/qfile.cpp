/*
 * Wraps one system file handle: Open and Create first reset any previous file, record the path and
 * open through the sys layer with `extraFlags`; ReadAt and WriteAt move the position when one is
 * given and then transfer at the current position. ForceFolder builds missing folders one path
 * prefix at a time.
 */
#include "toolkit/qfile.h"

#include <string>

QFile::~QFile() {
    Reset();
}

void QFile::Reset() {
    // Only a handle this object owns is closed; ownership then goes back to the default, so the
    // next open owns its handle.
    if (IsOpen() && ownsHandle) sys::CloseFile(handle);
    handle = sys::kNoFile;
    readOnly = false;
    ownsHandle = true;
    name.Clear();
}

bool QFile::Open(const char* path, bool ro) {
    Reset();
    if (!path || !*path) return false;
    readOnly = ro;
    name.SetText(path, -1);
    handle = sys::OpenFile(path, ro ? sys::OpenMode::ReadExisting : sys::OpenMode::ReadWriteAlways,
                           extraFlags);
    return IsOpen();
}

bool QFile::Create(const char* path) {
    Reset();
    if (!path || !*path) return false;
    name.SetText(path, -1);
    handle = sys::OpenFile(path, sys::OpenMode::CreateAlways, extraFlags);
    return IsOpen();
}

int32_t QFile::ReadAt(void* buffer, int32_t length, int64_t position) {
    // A negative position skips the seek and transfers at the current file position; the seek
    // comes before the argument checks.
    if (position >= 0 && (!IsOpen() || !sys::Seek(handle, position))) return -3;
    if (!IsOpen() || !buffer || length < 1) return -1;
    return static_cast<int32_t>(sys::ReadAt(handle, buffer, length, -1));
}

int32_t QFile::WriteAt(const void* buffer, int32_t length, int64_t position) {
    if (position >= 0 && (!IsOpen() || !sys::Seek(handle, position))) return -3;
    if (!IsOpen() || !buffer || length < 1) return -1;
    return static_cast<int32_t>(sys::WriteAt(handle, buffer, length, -1));
}

void QFile::Close() {
    Reset();
}

bool ForceFolder(const char* path, bool lastIsFolder) {
    if (!path || !*path) return false;
    std::string work(path);
    auto ensure = [](const std::string& prefix) {
        return sys::PathExists(prefix.c_str()) || sys::MakeDirectory(prefix.c_str());
    };
    for (size_t i = 0; i < work.size(); ++i) {
        // Each "/" after the first byte ends a folder prefix: "a/b/c.txt" ensures "a/" then
        // "a/b/", and "c.txt" only with lastIsFolder.
        if (work[i] != '/' || i == 0) continue;  // the root always exists
        if (!ensure(work.substr(0, i + 1))) return false;
    }
    // A path ending in "/" had its last folder made by the loop already.
    if (work.back() == '/' || !lastIsFolder) return true;
    return ensure(work + "/");
}
