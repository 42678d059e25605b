// config.torrent: the options and view state of the client, read at start-up and written whole
// by every save.
#pragma once
#include <string>

#include "client/core/qclientcore.h"
#include "toolkit/qbencode.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"

// The product's address, written under the product key and never read back.
constexpr const char* kProductAddress = "http://www.quorlavin.org/";

// The user's download folder with a trailing "/": XDG_DOWNLOAD_DIR of user-dirs.dirs when it
// names one, else $HOME/Downloads/.
QString UserDownloadFolder();

// The start-up load of config.torrent into the core (ConfigRoot kept): "DefaultFolder",
// "Language", "Option" with its ranges, "ViewStatusBar", "ViewToolBar" and "PathList". A missing
// or unreadable file leaves the defaults, with "SaveTo" of "FOption" = DefaultFolder. The
// category tree ("Folder" of ConfigRoot) is the window's.
void LoadConfigFile(QClientCore& core);
// The same from a parsed tree (taken over as ConfigRoot; null counts as a missing file).
void LoadConfigTree(QClientCore& core, QElement* root);

// The whole dictionary in the order the file keeps: product key, "Version", "ViewStatusBar",
// "ViewToolBar", "Folder" (the window's category list, taken over; left out when null),
// "Torrent Path", "DefaultFolder", "Language", "Option", "PathList". The caller owns it.
QDictionaryElement* ConfigToElement(const QClientCore& core, QElement* folderList);
// Encodes it into `out`; false when nothing was encoded.
bool EncodeConfig(const QClientCore& core, QElement* folderList, QMemoryStream& out);
// Writes ConfigFilePath whole; false (silently) when it cannot be written.
bool SaveConfigFile(const QClientCore& core, QElement* folderList);
