/*
 * Thin POSIX wrappers for the program's file calls, with handles as plain descriptors and failure
 * shown as kNoFile, -1 or false. Times are 100-nanosecond counts since 1601. Reads and writes loop
 * in TransferAll until the length is moved, the end is reached or a real error occurs. Whole-file
 * saves go to a temporary file that is synced and then renamed over the target. The program folder
 * comes from an override, the executable's folder or a per-user data folder.
 */
#include "platform/sys/sysfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace sys {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;

int64_t ToFileTime(const struct timespec& ts) {
    // tv_sec 0 and tv_nsec 0 give 11644473600 × 10^7 = 116444736000000000; nanoseconds drop to
    // whole 100 ns ticks.
    return (static_cast<int64_t>(ts.tv_sec) + kEpochDelta) * 10000000LL + ts.tv_nsec / 100;
}

}  // namespace

FileHandle OpenFile(const char* path, OpenMode mode, int extraFlags) {
    // A null or empty path fails before any system call.
    if (!path || !*path) return kNoFile;
    int flags = O_CLOEXEC | extraFlags;
    switch (mode) {
        case OpenMode::ReadExisting:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWriteAlways:
            // Opens an existing file without truncating it, or creates it; the 0644 mode matters
            // only for a newly created file.
            flags |= O_RDWR | O_CREAT;
            break;
        case OpenMode::ReadWriteExisting:
            flags |= O_RDWR;
            break;
        case OpenMode::CreateAlways:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    int fd;
    do fd = ::open(path, flags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    struct stat st;
    // A folder can be opened read-only, so it is caught after the open and its descriptor closed.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is not a file to open
        ::close(fd);
        return kNoFile;
    }
    return fd;
}

void CloseFile(FileHandle f) {
    if (f >= 0) ::close(f);
}

namespace {

// Moves the whole length unless the end of the file or an error stops it; retries EINTR.
template <class Buf, class Positioned, class Current>
int64_t TransferAll(FileHandle f, Buf* p, int64_t length, int64_t position, Positioned atPos,
                    Current atCur) {
    if (f < 0 || !p || length < 0) return -1;
    int64_t done = 0;
    while (done < length) {
        // A non-negative position uses pread or pwrite at position + done and leaves the
        // descriptor's offset alone; a negative one moves from the current offset. Reading 100
        // bytes at 10 from a 50-byte file returns 40, after pread answers 40 and then 0.
        ssize_t n = position >= 0 ? atPos(f, p + done, length - done, position + done)
                                  : atCur(f, p + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An error returns -1 even after part of the data has moved.
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace

int64_t ReadAt(FileHandle f, void* buffer, int64_t length, int64_t position) {
    return TransferAll(f, static_cast<char*>(buffer), length, position, ::pread, ::read);
}

int64_t WriteAt(FileHandle f, const void* buffer, int64_t length, int64_t position) {
    return TransferAll(f, static_cast<const char*>(buffer), length, position, ::pwrite, ::write);
}

bool Seek(FileHandle f, int64_t position) {
    return f >= 0 && position >= 0 && ::lseek(f, position, SEEK_SET) == position;
}

int64_t FileSize(FileHandle f) {
    struct stat st;
    if (f < 0 || ::fstat(f, &st) != 0) return -1;
    return st.st_size;
}

bool Truncate(FileHandle f, int64_t size) {
    return f >= 0 && size >= 0 && ::ftruncate(f, size) == 0;
}

bool Preallocate(FileHandle f, int64_t size) {
    if (f < 0 || size < 0) return false;
    // Zero needs no call; otherwise space is allocated from offset 0 up to size.
    if (size == 0) return true;
    // posix_fallocate returns its error instead of setting errno: the caller reads errno.
    const int error = ::posix_fallocate(f, 0, size);
    if (error != 0) errno = error;
    return error == 0;
}

bool Flush(FileHandle f) {
    return f >= 0 && ::fdatasync(f) == 0;
}

bool FlushFolder(const char* path) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Syncing the folder makes its entries, such as a completed rename, durable.
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void StartWriteBack(FileHandle f) {
    // Offset 0 with length 0 covers the whole file. Writeback is started, not waited for, and its
    // result is ignored.
    if (f >= 0) ::sync_file_range(f, 0, 0, SYNC_FILE_RANGE_WRITE);
}

FileHandle OpenSpareHandle() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int64_t FileWriteTime(FileHandle f) {
    struct stat st;
    if (f < 0 || ::fstat(f, &st) != 0) return -1;
    return ToFileTime(st.st_mtim);
}

int64_t PathWriteTime(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return -1;
    return ToFileTime(st.st_mtim);
}

bool SetPathWriteTime(const char* path, int64_t time) {
    if (!path || time < 0) return false;
    struct timespec ts[2];
    // UTIME_OMIT leaves the access time as it is. The file time splits back into seconds since
    // 1970 plus the remainder times 100 ns.
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(time / 10000000LL - kEpochDelta);
    ts[1].tv_nsec = static_cast<long>(time % 10000000LL) * 100;
    return ::utimensat(AT_FDCWD, path, ts, 0) == 0;
}

bool PathExists(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0;
}

bool IsDirectory(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectory(const char* path) {
    return path && *path && (::mkdir(path, 0755) == 0);
}

bool DeleteFile(const char* path) {
    return path && *path && ::unlink(path) == 0;
}

bool RenameFile(const char* from, const char* to) {
    return from && to && ::rename(from, to) == 0;
}

bool CopyFile(const char* from, const char* to, bool failIfExists) {
    FileHandle in = OpenFile(from, OpenMode::ReadExisting);
    if (in < 0) return false;
    // With failIfExists, O_EXCL makes an existing target fail; otherwise the target is truncated.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    int out = ::open(to, flags, 0644);
    if (out < 0) {
        CloseFile(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (int64_t pos = 0;;) {
        // The same offset is used on both sides, 64 KiB at a time, until a read returns 0.
        int64_t n = ReadAt(in, buf, sizeof buf, pos);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (WriteAt(out, buf, n, pos) != n) {
            ok = false;
            break;
        }
        pos += n;
    }
    CloseFile(in);
    // The target's close is checked, since a write error may first show up there.
    if (::close(out) != 0) ok = false;
    return ok;
}

int64_t FreeDiskSpace(const char* path) {
    struct statvfs vfs;
    if (!path || ::statvfs(path, &vfs) != 0) return -1;
    // Blocks free to an unprivileged user, times the fragment size.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool ReplaceFileContents(const char* path, const void* data, int64_t length, unsigned mode) {
    if (!path || !*path || length < 0 || (length > 0 && !data)) return false;
    // "cfg/app.ini" is first written as "cfg/app.ini.tmp".
    std::string tmp = std::string(path) + ".tmp";
    // A fresh file, so a left-over one cannot lend its wider mode or its other readers to the
    // new contents.
    ::unlink(tmp.c_str());
    int f;
    do f = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    while (f < 0 && errno == EINTR);
    if (f < 0) return false;
    // The data is synced before the rename puts it under the target name. On any failure the
    // temporary file is removed and the target keeps its old contents.
    bool ok = WriteAt(f, data, length, 0) == length && ::fsync(f) == 0;
    CloseFile(f);
    if (ok) ok = RenameFile(tmp.c_str(), path);
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string CurrentFolder() {
    std::string folder(4096, '\0');
    // The buffer grows 4096, 8192 and so on up to 1 MiB; ERANGE at that size gives an empty
    // string.
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        // A deeper folder than the buffer: grow it; anything else (a removed folder) is no folder.
        if (errno != ERANGE || folder.size() >= (1u << 20)) return std::string();
        folder.resize(folder.size() * 2);
    }
    // getcwd writes a terminated string into the padded buffer, so the padding is cut off.
    folder.resize(std::strlen(folder.c_str()));
    // Linux names a removed working folder "(unreachable)...": only an absolute path is one.
    if (folder.empty() || folder[0] != '/') return std::string();
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string ProgramFolder() {
    auto withSlash = [](std::string s) {
        if (s.empty() || s.back() != '/') s += '/';
        return s;
    };
    // An environment override wins, with a slash added when it is missing.
    if (const char* env = std::getenv("Q_PROGRAM_FOLDER"); env && *env) return withSlash(env);
    char exe[4096];
    // readlink writes no terminator, hence the byte kept spare and exe[n] = 0. The executable's
    // folder is used only when it is writable.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        dir.resize(dir.rfind('/') + 1);
        if (::access(dir.c_str(), W_OK) == 0) return dir;
    }
    std::string base;
    // XDG_DATA_HOME counts only as an absolute path; otherwise HOME's .local/share is used, then
    // /tmp.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        base = "/tmp";
    }
    std::string dir = withSlash(base) + "quorlavin/";
    // Create the folder chain; an existing folder is fine.
    for (size_t i = 1; i < dir.size(); ++i)
        if (dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
    // For "/home/u/.local/share/x/", mkdir runs on "/home", "/home/u" and so on down to the full
    // folder. Failures are not checked, so the path is returned even when it could not be made.
    return dir;
}

bool ListFolder(const char* path, std::vector<std::string>& names) {
    if (!path || !*path) return false;
    DIR* d = ::opendir(path);
    if (!d) return false;
    // Names are appended to whatever names already holds, in readdir order and unsorted; only .
    // and .. are left out.
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return true;
}

int64_t NextDataOffset(FileHandle f, int64_t position) {
    if (f < 0 || position < 0) return -1;
    // SEEK_DATA itself moves the offset, so current is kept to undo that.
    off_t current = ::lseek(f, 0, SEEK_CUR);
    if (current < 0) return -1;
    off_t data = ::lseek(f, position, SEEK_DATA);
    // errno is taken before the restoring lseek can overwrite it.
    int error = errno;
    ::lseek(f, current, SEEK_SET);  // the file position stays where it was
    if (data >= 0) return data;
    // An 8192-byte file whose hole starts at 4096, asked at 5000, gives 8192.
    if (error == ENXIO) return FileSize(f);  // only a hole (or nothing) after `position`
    return -1;
}

}  // namespace sys
