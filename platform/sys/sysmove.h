// Moving and deleting a whole path (a file or a folder with everything in it), in place of the
// shell's file operations. Nothing here asks the user anything: a failure comes back as an error
// the caller shows.
#pragma once
#include <string>

namespace sys {

// Why an operation failed: the errno value and a text naming the path it failed on.
struct PathError {
    int Code = 0;
    std::string Text;  // "<path>: <reason>"; empty when nothing went wrong
};

// in place of SHFileOperation(FO_MOVE): moves `from` (a file, link or folder) to `to`, creating
// the missing folders above `to`. An existing `to` is refused (never replaced). Across file
// systems the tree is copied, flushed, and only then is the source deleted; a failed copy removes
// what it made and leaves the source whole. A FIFO, device or socket in the tree stops such a
// copy. False on failure, with the reason in `error`; true when `to` holds the whole tree (a
// source that could not be removed completely afterwards is then noted in `error`).
bool MovePath(const char* from, const char* to, PathError* error = nullptr);

// in place of SHFileOperation(FO_DELETE): deletes a file, link or a folder with everything in
// it (links are removed, never followed). True when the path does not exist. Refuses an empty
// path, "/" and a path ending in "." or "..". False when anything is left, with the first
// reason in `error`.
bool DeletePath(const char* path, PathError* error = nullptr);

}  // namespace sys
