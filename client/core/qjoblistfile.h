// jobs.torrent: the job list as one bencoded dictionary, {"Quorlavin JobList" 1, list of job
// entries}, with a ".bak" copy of the file it replaces.
#pragma once
#include <cstdint>

#include "client/core/qclientcore.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"

constexpr const char* kJobListKey = "Quorlavin JobList";
// Where a jobs.torrent that could not be read at start-up is kept, so the first save does not
// write over the user's only copy.
constexpr const char* kUnreadableJobListSuffix = ".unreadable";

// ProgramFolder + "jobs.torrent".
QString JobListFilePath(const QClientCore& core);

// The encoded file; true when the job list is empty or the encoding gave bytes.
bool JobListToText(const QClientCore& core, QMemoryStream& out);
// Reads job entries from the text into JobList; loading never starts a job. The text must parse
// and hold the key "Quorlavin JobList", or nothing changes: a wrong file chosen to open does not
// wipe the list. With replace, a job list (an empty one too) takes the place of every entry (each
// stopped and waited for first), duplicates of the file included; without replace, entries whose
// source is already a job's are left out. True when JobList holds an entry afterwards.
bool LoadJobListText(QClientCore& core, const char* text, int32_t length, bool replace);
// The same from a file (an empty path means JobListFilePath); a file that cannot be read gives
// an empty text, and so does one that is not a regular file (not opened) or whose first bytes
// cannot begin a dictionary (only those are read).
bool LoadJobList(QClientCore& core, const QString& path, bool replace);
// The start-up load of jobs.torrent (with replace). A file with bytes that is not a job list is
// renamed to "jobs.torrent.unreadable" first, so the saves that follow cannot overwrite it; a
// missing or empty file, or one that holds no bytes (a FIFO, not opened), is an empty list.
bool LoadStartupJobList(QClientCore& core);
// Writes the file at the path (empty: JobListFilePath), the old file first copied to ".bak"
// when the option "Backup" is set and it is a regular file. The new bytes replace the old file
// whole or not at all. True when every byte was written.
bool SaveJobList(const QClientCore& core, const QString& path);
