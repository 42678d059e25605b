// The private copy of a job's metainfo in the program's torrent folder, and the files named after
// it.
#pragma once

#include <string>

#include "toolkit/qstring.h"

class QItemTagEx;

// Makes sure that `entry` has its copy in the torrent folder (a file job), or a name reserved
// for the metainfo that its thread will fetch (a URL job); stamps the first import time and,
// unless the job runs (`running`: the window's running mark), reads the torrent's size and name.
// Null when no entry is given or its Torrent is empty (nothing changes then); otherwise the
// entry, also when the copy failed (the job then works on the user's file). The copy names come
// from the clock of platform/sys, so a test fixes them with its manual clock.
QItemTagEx* ImportTorrentFile(QItemTagEx* entry, bool running = false);

// What one read of a torrent file gives, so that the job dialog's check and the adding that
// follows it read the file once between them.
struct QTorrentFileCheck {
    // The file holds a bencoded dictionary, read whole; false for a file that cannot be read, is
    // not a regular file, is too large, or whose first bytes cannot begin a torrent (then only
    // those are read).
    bool Parses = false;
    // Its info hash in the text a running job's status gives it (the 20 bytes of the SHA-1 of
    // its "info" dictionary, URL-escaped); empty when it does not parse or has no such
    // dictionary.
    QString InfoHash;
};
QTorrentFileCheck CheckTorrentFile(const char* path);

// The info hash text of CheckTorrentFile(path).
QString TorrentInfoHashText(const QString& path);

// Deletes the file when the path is not empty and the file exists; true when it was deleted.
bool DeleteFileIfExists(const QString& path);
// The files a job keeps beside its stored torrent `local`: resume bits, part list and peer
// cache, each when it exists.
void DeleteJobSideFiles(const QString& local);
