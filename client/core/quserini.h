// user.ini: the advanced settings and the HTTP proxy of the client. The advanced settings are
// program-wide variables that the engine, the storage and the main window read directly; the
// proxy goes to the toolkit's one proxy record.
#pragma once
#include <cstdint>
#include <string>

// [Advanced] switches and values that belong to the main window (the engine's and the storage's
// live with them: Engine().PortMapEx, FastUpdate, FastUpdateInterval, AutoAdjust,
// PortMapAddress(), OptimizeBufferValue). Only the user-interface thread writes them.
extern bool DenyHibernate;  // refuse to let the computer sleep while a job runs, waits or is due
extern int32_t AutoPack;    // percent of the memory pool in use below which it is packed
extern bool NoClipboard;    // do not watch the clipboard for links
extern bool DenyShutdown;   // refuse shut-down (logind's block lock) while a job runs
// The screen position of the mini status window; -1 = not placed yet.
extern int32_t TipLeft;
extern int32_t TipTop;

// The user.ini keys' names and the read limits of its texts (buffer bytes, the terminating
// zero included).
constexpr size_t kPortMapAddressBuffer = 126;
constexpr size_t kProxyTextBuffer = 254;
// The longest address text the settings hold.
constexpr size_t kPortMapAddressField = 128;

// Reads every key into the variables and the proxy record. An empty path or a missing file
// reads nothing: the variables and the proxy record stay as they are. No value is validated.
void LoadUserIni(const std::string& path);
// Writes every key, keeping the file's other keys and lines; an empty path writes nothing. The
// file is private to the user (mode 0600): it holds the proxy password. Failures are silent.
void SaveUserIni(const std::string& path);
// Brings the values into their ranges, as the preferences dialog does before it shows them and
// after it stores them.
void ValidateAdvancedSettings();
