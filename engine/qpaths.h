// Paths of job entries and the names of local torrent copies.
#pragma once
#include "toolkit/qstring.h"

// The folder of the local torrent copies; ends with "/" once set.
const QString& TorrentFolder();
// Sets it (a "/" appended when missing) and creates its folders; false for an empty text (the
// old folder stays) or when the folders cannot be made (the new text stays).
bool SetTorrentFolder(const QString& folder);
// Puts back a text that TorrentFolder() gave before, as it was: an empty one too, and without
// making folders (the one it named may be gone).
void RestoreTorrentFolder(const QString& folder);
// The part after the last separator ("/" for web addresses and paths alike on this platform).
QString GetLastPathPart(const QString& text, bool isUrl);
// The path up to and including its last "/"; empty without one.
QString GetPathDirectory(const QString& path);
// folder + local time stamp + "[n]" + extension (".torrent" when null) for the first n whose
// name neither exists nor was handed out before by this process; empty for an empty folder.
QString MakeUniqueFileName(const QString& folder, const char* extension);
