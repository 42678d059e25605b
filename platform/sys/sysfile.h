// Files and folders, in place of the Win32 file services. Positions and sizes are 64-bit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

using FileHandle = int;  // -1 when not open
constexpr FileHandle kNoFile = -1;

enum class OpenMode {
    ReadExisting,       // read only, the file must exist
    ReadWriteAlways,    // read and write, created when missing
    ReadWriteExisting,  // read and write, the file must exist
    CreateAlways,       // read and write, created anew or emptied
};

// in place of CreateFileA: -1 on failure.
// extraFlags are further open(2) flags the owner asks for (0 normally).
FileHandle OpenFile(const char* path, OpenMode mode, int extraFlags = 0);
// in place of CloseHandle.
void CloseFile(FileHandle f);
// in place of SetFilePointer + ReadFile / WriteFile: -1 on failure, else the count moved.
// A negative position transfers at the current file position.
int64_t ReadAt(FileHandle f, void* buffer, int64_t length, int64_t position);
int64_t WriteAt(FileHandle f, const void* buffer, int64_t length, int64_t position);
// in place of SetFilePointer: false on failure.
bool Seek(FileHandle f, int64_t position);
// in place of GetFileSize: -1 on failure.
int64_t FileSize(FileHandle f);
// in place of SetEndOfFile at a given size.
bool Truncate(FileHandle f, int64_t size);
// Reserves the disk blocks of [0, size) (posix_fallocate); false when the file system refuses.
bool Preallocate(FileHandle f, int64_t size);
// in place of FlushFileBuffers.
bool Flush(FileHandle f);
// in place of FlushFileBuffers on a folder handle: the entries (creations, renames) of a folder
// reach the disk. False when the folder cannot be opened or flushed.
bool FlushFolder(const char* path);
// in place of the cache manager's early write-behind: starts writing the file's changed pages
// now without waiting, so that a later Flush mostly waits for work under way.
void StartWriteBack(FileHandle f);
// in place of opening "NUL": a handle that holds one descriptor in reserve, for a moment when the
// process has none left (-1 when none could be had). Closed with CloseFile.
FileHandle OpenSpareHandle();
// in place of GetFileTime: the modification time as 100 ns units since 1601-01-01.
int64_t FileWriteTime(FileHandle f);
int64_t PathWriteTime(const char* path);  // -1 when missing
// in place of SetFileTime (last write), in the same units.
bool SetPathWriteTime(const char* path, int64_t time);

// in place of GetFileAttributesA: the path names something.
bool PathExists(const char* path);
bool IsDirectory(const char* path);
// The path names a regular file (a link is followed): not a folder, device, FIFO or socket.
bool IsRegularFile(const char* path);
// in place of CreateDirectoryA (one level).
bool MakeDirectory(const char* path);
// in place of DeleteFileA.
bool DeleteFile(const char* path);
// in place of MoveFileEx with replace: atomic within one file system.
bool RenameFile(const char* from, const char* to);
// in place of CopyFileA.
bool CopyFile(const char* from, const char* to, bool failIfExists);
// in place of GetDiskFreeSpaceExA: bytes free to this user at the path's file system, -1 on
// failure.
int64_t FreeDiskSpace(const char* path);

// Writes the whole buffer to a temporary file beside `path`, flushes it and renames it into
// place, so a crash mid-write leaves the old file. False when any step fails (the old file stays).
// The new file is always made afresh with `mode` (0600 for a file that holds a secret), less
// what the umask takes away, whatever mode the file it replaces had.
bool ReplaceFileContents(const char* path, const void* data, int64_t length, unsigned mode = 0644);

// The program folder with a trailing "/": Q_PROGRAM_FOLDER when set, else the executable's
// folder when it is writable, else a per-user data folder ($XDG_DATA_HOME/quorlavin).
std::string ProgramFolder();
// in place of GetCurrentDirectoryA: the process's working folder with a trailing "/", as the
// kernel names it (no symbolic link along it); empty when it cannot be had (it was removed).
std::string CurrentFolder();

// in place of FindFirstFileA/FindNextFileA over "*.*": the names of every entry of a folder,
// files and sub-folders alike, without "." and "..", in the order the system lists them.
// False when the folder cannot be opened.
bool ListFolder(const char* path, std::vector<std::string>& names);

// in place of FSCTL_QUERY_ALLOCATED_RANGES: the first offset at or after `position` that holds
// data (a hole before it reads as zeros); the file size when only a hole follows; -1 when the
// file system cannot tell. The file position does not move.
int64_t NextDataOffset(FileHandle f, int64_t position);

}  // namespace sys
