// tracker.torrent: the program's own tracker list, which the job dialog offers, kept across runs
// as {"Tracker": [[url ...]], "Name": [name ...]}.
#pragma once
#include <cstdint>

#include "storage/qannounce.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"

// The program folder (ending in "/") followed by "tracker.torrent".
QString TrackerListFilePath(const QString& programFolder);

// Appends the trackers of a parsed file to `list`, then names them in order from its "Name"
// list, stopping at the first name that is missing or not a text. A tree without "Tracker"
// adds nothing.
void LoadTrackerListFromElement(QAnnounceList& list, QElement* root);
// Reads the file into `list`; a missing, empty or unparsable file adds nothing, silently.
void LoadTrackerList(QAnnounceList& list, const char* path);

// The file's bytes; an empty list is "de", which loads as no trackers. False when nothing could
// be encoded.
bool EncodeTrackerList(QAnnounceList& list, QMemoryStream& out);
// Writes the file whole through a temporary file and a rename, so that a failed or short write
// leaves the former file as it was; false then.
bool SaveTrackerList(QAnnounceList& list, const char* path);
