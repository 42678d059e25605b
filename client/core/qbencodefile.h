// Files that hold one bencoded dictionary and that the window's thread reads whole once the user
// names them: a torrent, a job list. Only a regular file is opened (opening a FIFO for reading
// waits for a writer, a device may never end), and a file whose first bytes cannot begin a
// dictionary is refused after those bytes (a disc image chosen by mistake is not read whole).
#pragma once
#include <cstdint>
#include <string>

// Reads the regular file at `path` whole into `text` when it holds at most `limit` bytes and its
// first bytes can begin a bencoded dictionary: "d" (or "D") and its first key's length, one to
// ten digits, then ":". False otherwise, with `text` empty and no more than those bytes read (an
// empty file is no dictionary). `size`, when given, gets the size of the regular file that was
// opened, or -1 when none was.
bool ReadBencodedFile(const char* path, int64_t limit, std::string& text, int64_t* size = nullptr);

// Whether the first bytes of the regular file at `path` can begin a bencoded dictionary. Only
// those bytes are read.
bool BencodedFileMayBegin(const char* path);
