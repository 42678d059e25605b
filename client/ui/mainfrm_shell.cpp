// The shell entries that follow three options: the autostart entry ("Startup"), the .torrent
// file type ("BindContext") and the browser's link menu ("WebBrowser"). Each writer runs as the
// last steps of applying the options and reports nothing.
#include <cstdio>

#include "client/ui/mainshell.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"

namespace {

constexpr const char* kAutoRunName = "CQuorlavin";
// The desktop entry that opens torrent files: its id in the applications folder and in the
// user's defaults.
constexpr const char* kFileTypeEntry = "quorlavin";
constexpr const char* kTorrentType = "application/x-bittorrent";

}  // namespace

void SetAutoRun(bool on, const std::string& exe) {
    // A log-on start comes up hidden in the notification area.
    if (on)
        WriteAutostartEntry(kAutoRunName, exe, "/start");
    else
        RemoveAutostartEntry(kAutoRunName);
}

void SetAutoRun(bool on) {
    SetAutoRun(on, Application()->ExeName());
}

void RegisterTorrentFileType(bool on, const std::string& exe) {
    // The program takes an absolute path on its command line as a torrent to add.
    if (on)
        WriteFileTypeEntry(kFileTypeEntry, "Quorlavin", exe, kTorrentType);
    else
        RemoveFileTypeEntry(kFileTypeEntry, exe, kTorrentType);
}

void RegisterTorrentFileType(bool on) {
    RegisterTorrentFileType(on, Application()->ExeName());
}

void RegisterBrowserMenu(bool on) {
    static bool told = false;
    if (!on || told) return;
    told = true;
    std::fprintf(stderr,
                 "quorlavin: the browser's link menu has no entry on this desktop; the option "
                 "\"WebBrowser\" is kept and does nothing\n");
}
