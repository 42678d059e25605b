// The shell entries that follow three options: the autostart entry ("Startup"), the .torrent
// file type ("BindContext") and the browser's link menu ("WebBrowser"). Each writer runs as the
// last steps of applying the options and reports nothing.
#pragma once
#include <string>

// The autostart entry "CQuorlavin" (the program in quotes, then /start), written or removed.
void SetAutoRun(bool on);
void SetAutoRun(bool on, const std::string& exe);
// The desktop entry that opens .torrent files with the program, with the user's default for
// the type; off withdraws only what is ours and writes nothing.
void RegisterTorrentFileType(bool on);
void RegisterTorrentFileType(bool on, const std::string& exe);
// The browser's link menu has no counterpart on this desktop: the option is kept, nothing is
// written, and the first call says so on standard error.
void RegisterBrowserMenu(bool on);
