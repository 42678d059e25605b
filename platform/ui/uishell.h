// Shell services of the widget layer: the notification-area icon (in place of
// Shell_NotifyIconA), the folder picker (in place of SHBrowseForFolderA), the freedesktop
// autostart entry (in place of the Run key), hidden message windows, cursor and key state.
// Each service sits behind an interface; tests install the recording or scripted doubles.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/uigraphics.h"

class TCustomForm;

// ---- stop signals ----

// In place of SetConsoleCtrlHandler: the signals that ask the program to end (SIGTERM, SIGINT,
// SIGHUP) reach `onStop` on the user-interface thread, once for every signal, so that they take
// the road of a window's close. False without a backend, or when the pipe or its watch cannot be
// made (the signals then keep their default action).
bool WatchStopSignals(std::function<void()> onStop);
// Gives the signals back their default action.
void UnwatchStopSignals();

// ---- the single-instance channel ----

namespace sys {
class InstanceServer;
}
// in place of the message loop's delivery of WM_COPYDATA: the channel's listening handle and
// each of its connections are watched through the backend, so that records are read on the
// user-interface thread as their bytes come, between other events. Connections idle for 10 s are
// dropped when the next one comes. False without a backend that can watch.
bool WatchInstanceServer(sys::InstanceServer& server);
// Stops watching for new connections; those open are watched until they end.
void UnwatchInstanceServer(sys::InstanceServer& server);

// ---- hidden message windows ----

// A window that only receives messages, in place of AllocateHWnd.
class TMessageWindow {
  public:
    explicit TMessageWindow(std::function<void(TMessage&)> handler)
        : FHandler(std::move(handler)) {}
    void Send(TMessage& m) {
        if (FHandler) FHandler(m);
    }
    intptr_t Send(uint32_t msg, intptr_t wparam, intptr_t lparam) {
        TMessage m{msg, wparam, lparam, 0};
        Send(m);
        return m.Result;
    }

  private:
    std::function<void(TMessage&)> FHandler;
};

// In place of RegisterWindowMessageA: one number a name, from 0xC000 up, for the whole process.
uint32_t RegisterWindowMessage(const std::string& name);

// In place of GetCursorPos and GetKeyState: from the backend, or the values a test set.
TPoint GetCursorPos();
TShiftState GetKeyShiftState();
void SetHeadlessInput(TPoint cursor, TShiftState shift);

// ---- notification-area icon ----

constexpr uint32_t NIM_ADD = 0;
constexpr uint32_t NIM_MODIFY = 1;
constexpr uint32_t NIM_DELETE = 2;
constexpr uint32_t NIF_MESSAGE = 1;
constexpr uint32_t NIF_ICON = 2;
constexpr uint32_t NIF_TIP = 4;
constexpr uint32_t NIF_INFO = 0x10;
constexpr uint32_t NIIF_INFO = 1;
constexpr uint32_t NIIF_WARNING = 2;
constexpr uint32_t NIIF_ERROR = 3;

// The shell's notification record, with its fixed text fields.
struct TNotifyIconData {
    uint32_t cbSize = 488;
    TMessageWindow* Wnd = nullptr;  // receives uCallbackMessage with the mouse message in LParam
    uintptr_t uID = 0;
    uint32_t uFlags = 0;
    uint32_t uCallbackMessage = 0;
    uintptr_t hIcon = 0;
    char szTip[128] = {};
    uint32_t dwState = 0;
    uint32_t dwStateMask = 0;
    char szInfo[256] = {};
    uint32_t uTimeout = 0;
    char szInfoTitle[64] = {};
    uint32_t dwInfoFlags = 0;
};

class TTrayService {
  public:
    virtual ~TTrayService() = default;
    // In place of Shell_NotifyIconA; `icon` is the image behind hIcon (null when none).
    virtual bool NotifyIcon(uint32_t message, const TNotifyIconData& data, const TIcon* icon) = 0;
};
// The installed service; a recording one that does nothing else when none was installed.
TTrayService& TrayService();
void SetTrayService(TTrayService* service);

// Records every call as one line, for tests:
//   "ADD flags=7 tip=Quorlavin icon=1"  (icon: 1 when a handle was given)
//   "MODIFY flags=19 tip=... info=... title=... timeout=10000 infoflags=1 icon=1"
//   "DELETE"
class TTrayRecorder : public TTrayService {
  public:
    struct Call {
        uint32_t Message;
        TNotifyIconData Data;
        TBitmap Icon;  // a copy of the image shown
    };
    std::vector<Call> Calls;
    std::vector<std::string> Lines;
    bool NotifyIcon(uint32_t message, const TNotifyIconData& data, const TIcon* icon) override;
    void Clear() {
        Calls.clear();
        Lines.clear();
    }
};

// ---- folder picker ----

class TFolderPicker {
  public:
    virtual ~TFolderPicker() = default;
    // Shows the picker modally over `owner` (null: the application), opened at `initial`
    // (empty: the picker's default place). True with the chosen folder in `chosen`.
    virtual bool Browse(TCustomForm* owner, const std::string& title, const std::string& initial,
                        std::string& chosen) = 0;
};
TFolderPicker* FolderPicker();  // null when none is installed
void SetFolderPicker(TFolderPicker* picker);

// Answers from a script: each Browse takes the next answer (a folder, or none for cancel);
// an empty script cancels. Records what each call was given.
class TScriptedFolderPicker : public TFolderPicker {
  public:
    struct Request {
        TCustomForm* Owner;
        std::string Title;
        std::string Initial;
    };
    std::deque<std::optional<std::string>> Answers;
    std::vector<Request> Requests;
    bool Browse(TCustomForm* owner, const std::string& title, const std::string& initial,
                std::string& chosen) override;
};

// ---- autostart ----

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; no trailing "/".
std::string AutostartFolder();
// One argument of an Exec line, quoted and escaped by the Desktop Entry rules (reserved
// characters quoted, "\"", "`", "$" and "\\" escaped inside the quotes, "%" doubled, and the
// string escapes of the file applied on top). `always` quotes even a plain argument.
std::string DesktopExecArgument(const std::string& arg, bool always);
// The file of an entry named `name` ("<name>.desktop" in the autostart folder); empty when
// the name cannot be a file name (empty, ".", "..", or holding "/").
std::string AutostartFile(const std::string& name);
// Writes the entry: the program in quotes, then each blank-separated word of `params`.
bool WriteAutostartEntry(const std::string& name, const std::string& exe,
                         const std::string& params);
// Deletes the entry file of that name; true when none is left.
bool RemoveAutostartEntry(const std::string& name);

// ---- file-type entries ----

// $XDG_DATA_HOME/applications, or ~/.local/share/applications; no trailing "/".
std::string ApplicationsFolder();
// $XDG_CONFIG_HOME/mimeapps.list, or ~/.config/mimeapps.list: the user's default programs.
std::string MimeAppsFile();
// In place of a file type's open command: the desktop entry "<id>.desktop" in the applications
// folder, which opens files of `mime` with the program (Exec= the program in quotes, then %f),
// and the user's default for `mime` set to it under [Default Applications] (another default
// for that type is replaced, every other line stays). The desktop database is brought up to
// date when update-desktop-database is installed. False when a file could not be written.
bool WriteFileTypeEntry(const std::string& id, const std::string& title, const std::string& exe,
                        const std::string& mime);
// Withdraws what of the entry is this program's: the desktop file only while its Exec line is
// the one WriteFileTypeEntry writes for `exe` (another install's entry stays), and the default
// for `mime` only when it names "<id>.desktop" alone and that file is gone. False when
// something of ours could not be removed.
bool RemoveFileTypeEntry(const std::string& id, const std::string& exe, const std::string& mime);

// ---- the launcher ----

// In place of ShellExecuteA's "open" and "explore": a page, a file or a folder handed to the
// desktop. The real one is sys::OpenDocument (xdg-open with the target as one argument, never a
// shell); tests install a recorder.
class TLauncher {
  public:
    virtual ~TLauncher() = default;
    // False when the target is empty or nothing could be started for it.
    virtual bool Open(const std::string& target) = 0;
};
// The installed launcher; the real one when none was installed.
TLauncher& Launcher();
// Installs a launcher for a scope (null: the real one again); returns the previous one.
TLauncher* SetLauncher(TLauncher* launcher);
// Launcher().Open(target).
bool ShellOpen(const std::string& target);

// Records each target it is given and answers `Result`.
class TLauncherRecorder : public TLauncher {
  public:
    std::vector<std::string> Targets;
    bool Result = true;
    bool Open(const std::string& target) override {
        Targets.push_back(target);
        return Result && !target.empty();
    }
};
