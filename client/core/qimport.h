// The private copy of a job's metainfo in the program's torrent folder.
#pragma once

#include <string>

class QItemTagEx;

// Makes sure that `entry` has its copy in the torrent folder (a file job), or a name reserved
// for the metainfo that its thread will fetch (a URL job); stamps the first import time and,
// unless the job runs (`running`: the window's running mark), reads the torrent's size and name.
// Null when no entry is given or its Torrent is empty (nothing changes then); otherwise the
// entry, also when the copy failed (the job then works on the user's file). The copy names come
// from the clock of platform/sys, so a test fixes them with its manual clock.
QItemTagEx* ImportTorrentFile(QItemTagEx* entry, bool running = false);

// Whether the file at `path` holds a torrent that can be parsed (a bencoded dictionary, read
// whole); false for a file that cannot be read, is not a regular file, or is too large.
bool TorrentFileParses(const std::string& path);
