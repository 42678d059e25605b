/*
 * Moves and deletes whole paths with POSIX calls and reports the errno and failing path through
 * PathError. MovePath first tries a rename that refuses to replace the target. Only when that
 * fails with EXDEV does it copy the tree with CopyTree, flush the new entries, and remove the
 * source with RemoveTree. A failed copy is undone through the `made` flag, so only entries the
 * copy created are removed. DeletePath checks the path and hands it to RemoveTree, which never
 * follows links. Fail is the one place that fills PathError and always returns false, which allows
 * `return ok || Fail(...)`.
 */
#include "platform/sys/sysmove.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace sys {
namespace {

// The text uses `reason` when one is given, else the system's message for `code`. With a null
// `error` nothing is recorded, but false still comes back.
bool Fail(PathError* error, int code, const std::string& path, const char* reason = nullptr) {
    if (error) {
        error->Code = code;
        error->Text = path + ": " + (reason ? reason : std::generic_category().message(code));
    }
    return false;
}

// Trailing separators are not part of the name ("a/b/" is "a/b"); "/" alone stays.
std::string StripSlashes(const char* path) {
    std::string s(path);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string LastComponent(const std::string& path) {
    size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folders above `path`, made as `mkdir -p` would.
bool MakeParents(const std::string& path, PathError* error) {
    // Starting the search at 1 skips a leading "/": for "/a/b/c" the loop makes "/a" then "/a/b".
    // EEXIST is ignored because existing folders are the usual case.
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
        std::string folder = path.substr(0, i);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return Fail(error, errno, folder);
    }
    // mkdir's EEXIST also covers a file of that name, so the parent is checked to be a folder.
    // "/a/f/x" with a file "f" fails with ENOTDIR. A bare name or "/x" has no parent to check.
    size_t cut = path.rfind('/');
    if (cut == std::string::npos || cut == 0) return true;
    struct stat st;
    std::string parent = path.substr(0, cut);
    if (::stat(parent.c_str(), &st) != 0) return Fail(error, errno, parent);
    return S_ISDIR(st.st_mode) || Fail(error, ENOTDIR, parent);
}

// rename() replaces an existing target; this one never does. File systems without the flag fall
// back to a check just before the rename.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these errors mean the flag is not supported. Any other, EEXIST included, is returned
    // with errno left for the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    struct stat st;
    // lstat, so a dangling link at `to` also counts as existing.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Every entry of a folder but "." and "..".
bool ReadFolder(const std::string& path, std::vector<std::string>& names, PathError* error) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return Fail(error, errno, path);
    // readdir returns null both at the end and on error. errno is cleared first, so a non-zero
    // value afterwards means a read error.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Saved before closedir, which may change errno.
    int code = errno;
    ::closedir(d);
    return code == 0 || Fail(error, code, path);
}

// Removes a tree without following links; goes on past a failure and keeps the first reason.
bool RemoveTree(const std::string& path, PathError* error) {
    struct stat st;
    // A path that is already gone counts as removed.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || Fail(error, errno, path);
    // With lstat, a link to a folder is not S_ISDIR: the link itself is unlinked and its target is
    // left alone.
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || Fail(error, errno, path);
    std::vector<std::string> names;
    // A folder that cannot be listed still goes on to rmdir, which fails if entries remain.
    bool ok = ReadFolder(path, names, error);
    for (const std::string& name : names) {
        PathError inner;
        if (!RemoveTree(path + "/" + name, &inner)) {
            // Each child reports into a local, so only the first failure reaches `error`. After
            // that, `ok` is false and later failures are not copied.
            if (ok && error) *error = inner;
            ok = false;
        }
    }
    if (::rmdir(path.c_str()) != 0) {
        // Records the rmdir failure only when nothing was recorded before.
        if (ok) Fail(error, errno, path);
        ok = false;
    }
    return ok;
}

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        // An interrupted write is retried. A partial write advances `data` and shrinks `length`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes would loop forever, so it is turned into EIO.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

bool CopyFileData(const std::string& from, const std::string& to, const struct stat& st, bool& made,
                  PathError* error) {
    // Because of O_NOFOLLOW, the open fails if the path has become a link since the caller's
    // lstat.
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return Fail(error, errno, from);
    // O_EXCL never writes into an existing file. Mode 0600 keeps the copy private until fchmod
    // gives it the source's mode after the data is complete.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int code = errno;
        ::close(in);
        return Fail(error, code, to);
    }
    // From here the target exists, so the caller must remove it on failure even if no byte was
    // written.
    made = true;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    // Names the side that failed: the target for write, fsync and close errors, switched to the
    // source when a read fails.
    std::string where = to;
    int code = 0;
    while (ok) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            code = errno;
            where = from;
        } else if (n == 0) {
            break;
        } else if (!WriteAll(out, buffer.data(), size_t(n))) {
            ok = false;
            code = errno;
        }
    }
    // The source is deleted after the copy: its data must be on the disk first.
    if (ok && ::fsync(out) != 0) ok = false, code = errno;
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        // The & 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
        // bits. The times are access, then modification.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // close can report a delayed write error. It counts only when no earlier error was recorded.
    if (::close(out) != 0 && ok) ok = false, code = errno;
    ::close(in);
    return ok || Fail(error, code, where);
}

void FlushFolderEntries(const std::string& path) {
    // fsync on the folder makes its new entries durable, not only the file contents. A folder that
    // cannot be opened is skipped.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies a tree whose root `to` does not exist yet. `made` tells the caller whether the root was
// created, so that a failed copy removes only what it made.
bool CopyTree(const std::string& from, const std::string& to, bool& made, PathError* error) {
    made = false;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return Fail(error, errno, from);
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is the length of its target. Example: "../x" gives 4 and a 5-byte
        // buffer. The extra byte lets a full buffer be detected as truncation. A reported size of
        // 0 falls back to 4096 bytes.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0 || size_t(n) >= target.size()) return Fail(error, n < 0 ? errno : EIO, from);
        if (::symlink(std::string(target.data(), size_t(n)).c_str(), to.c_str()) != 0)
            return Fail(error, errno, to);
        made = true;
        return true;
    }
    if (S_ISREG(st.st_mode)) return CopyFileData(from, to, st, made, error);
    if (!S_ISDIR(st.st_mode))
        return Fail(error, ENOTSUP, from,
                    "a FIFO, device or socket cannot be moved to another file system");
    // Made 0700 while it is filled; the source's mode is applied after the children, so a
    // read-only source folder does not block the copy.
    if (::mkdir(to.c_str(), 0700) != 0) return Fail(error, errno, to);
    made = true;
    std::vector<std::string> names;
    if (!ReadFolder(from, names, error)) return false;
    for (const std::string& name : names) {
        // The child's flag is not needed: removing the root removes all below it.
        bool inner = false;
        if (!CopyTree(from + "/" + name, to + "/" + name, inner, error)) return false;
    }
    FlushFolderEntries(to);
    ::chmod(to.c_str(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    return true;
}

}  // namespace

bool MovePath(const char* from, const char* to, PathError* error) {
    // The reported path is `from` when usable, else empty.
    if (!from || !*from || !to || !*to) return Fail(error, EINVAL, from && *from ? from : "");
    const std::string src = StripSlashes(from), dst = StripSlashes(to);
    if (src == "/" || dst == "/") return Fail(error, EBUSY, "/");
    struct stat st;
    if (::lstat(src.c_str(), &st) != 0) return Fail(error, errno, src);
    // Comparing with src + "/" matches "/x/a" into "/x/a/b" but not into "/x/ab".
    if (S_ISDIR(st.st_mode) && dst.compare(0, src.size() + 1, src + "/") == 0)
        return Fail(error, EINVAL, dst, "a folder cannot be moved into itself");
    // Any lstat error other than ENOENT also stops the move before a folder is made.
    if (::lstat(dst.c_str(), &st) == 0) return Fail(error, EEXIST, dst);
    if (errno != ENOENT) return Fail(error, errno, dst);
    if (!MakeParents(dst, error)) return false;
    if (RenameNoReplace(src, dst)) return true;
    // EEXIST here means the target appeared after the check, so the target is named. Other errors
    // concern the source.
    if (errno != EXDEV) return Fail(error, errno, errno == EEXIST ? dst : src);

    // Another file system: the whole copy first, the source only after it succeeded.
    bool made = false;
    if (!CopyTree(src, dst, made, error)) {
        // Passed null, so the copy's error stays the one reported.
        if (made) RemoveTree(dst, nullptr);
        return false;
    }
    size_t cut = dst.rfind('/');
    // The new entry lives in dst's parent, flushed before the source goes: "b" flushes ".", "/b"
    // flushes "/".
    FlushFolderEntries(cut == std::string::npos ? "." : cut == 0 ? "/" : dst.substr(0, cut));
    // Cleared so that only a failure to remove the source shows. The move is still true because
    // dst holds the whole tree.
    if (error) *error = PathError();
    RemoveTree(src, error);
    return true;
}

bool DeletePath(const char* path, PathError* error) {
    if (!path || !*path) return Fail(error, EINVAL, "");
    const std::string p = StripSlashes(path);
    if (p == "/") return Fail(error, EPERM, p, "the root folder is never deleted");
    const std::string last = LastComponent(p);
    // Checked on the stripped path, so "a/.." and "a/../" are both refused.
    if (last == "." || last == "..")
        return Fail(error, EINVAL, p, "a path ending in \".\" or \"..\" is not deleted");
    struct stat st;
    // A missing path returns true without touching `error`.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT || Fail(error, errno, p);
    return RemoveTree(p, error);
}

}  // namespace sys
