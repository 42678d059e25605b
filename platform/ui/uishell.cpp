#include "platform/ui/uishell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/sys/sysfile.h"
#include "platform/sys/sysinstance.h"
#include "platform/sys/sysprocess.h"
#include "platform/ui/uibackend.h"

// ---- messages, cursor, keys ----

uint32_t RegisterWindowMessage(const std::string& name) {
    static std::map<std::string, uint32_t> numbers;
    auto it = numbers.find(name);
    if (it != numbers.end()) return it->second;
    uint32_t n = 0xC000 + uint32_t(numbers.size());
    numbers[name] = n;
    return n;
}

namespace {
TPoint gCursor;
TShiftState gShift = 0;
}  // namespace

void SetHeadlessInput(TPoint cursor, TShiftState shift) {
    gCursor = cursor;
    gShift = shift;
}

TPoint GetCursorPos() {
    return UiBackend() ? UiBackend()->CursorPos() : gCursor;
}

TShiftState GetKeyShiftState() {
    return gShift;
}

// ---- tray ----

namespace {
TTrayRecorder gDefaultTray;
TTrayService* gTray = nullptr;
TFolderPicker* gPicker = nullptr;
}  // namespace

TTrayService& TrayService() {
    return gTray ? *gTray : gDefaultTray;
}
void SetTrayService(TTrayService* service) {
    gTray = service;
}

bool TTrayRecorder::NotifyIcon(uint32_t message, const TNotifyIconData& data, const TIcon* icon) {
    Call call{message, data, icon ? icon->Image : TBitmap()};
    Calls.push_back(call);
    std::string line;
    if (message == NIM_DELETE) {
        line = "DELETE";
    } else {
        line = message == NIM_ADD ? "ADD" : "MODIFY";
        line += " flags=" + std::to_string(data.uFlags);
        if (data.uFlags & NIF_TIP) line += std::string(" tip=") + data.szTip;
        if (data.uFlags & NIF_INFO) {
            line += std::string(" info=") + data.szInfo + " title=" + data.szInfoTitle;
            line += " timeout=" + std::to_string(data.uTimeout) +
                    " infoflags=" + std::to_string(data.dwInfoFlags);
        }
        line += std::string(" icon=") + (data.hIcon ? "1" : "0");
    }
    Lines.push_back(line);
    return true;
}

// ---- folder picker ----

TFolderPicker* FolderPicker() {
    return gPicker;
}
void SetFolderPicker(TFolderPicker* picker) {
    gPicker = picker;
}

bool TScriptedFolderPicker::Browse(TCustomForm* owner, const std::string& title,
                                   const std::string& initial, std::string& chosen) {
    Requests.push_back(Request{owner, title, initial});
    if (Answers.empty()) return false;
    std::optional<std::string> answer = Answers.front();
    Answers.pop_front();
    if (!answer) return false;
    chosen = *answer;
    return true;
}

// ---- autostart ----

std::string AutostartFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG base-directory rules: a relative value is ignored.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/autostart";
    const char* home = std::getenv("HOME");
    std::string base = home ? home : "";
    if (base.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) base = pw->pw_dir;
    return base + "/.config/autostart";
}

// The escapes of a string value of a desktop file.
static std::string EscapeDesktopString(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string DesktopExecArgument(const std::string& arg, bool always) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = always || arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    std::string inner;
    for (char c : arg) {
        if (c == '%') {
            inner += "%%";  // a lone % would start a field code
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            inner += '\\';
            inner += c;
        } else {
            inner += c;
        }
    }
    if (quote) inner = "\"" + inner + "\"";
    // The string escapes apply on top of the quoting: a backslash is written twice again.
    return EscapeDesktopString(inner);
}

std::string AutostartFile(const std::string& name) {
    // The name becomes a file name: it must not leave the autostart folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::string();
    return AutostartFolder() + "/" + name + ".desktop";
}

static bool ForceFolderPath(const std::string& folder) {
    if (folder.empty()) return false;
    if (sys::IsDirectory(folder.c_str())) return true;
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceFolderPath(folder.substr(0, slash)))
        return false;
    return sys::MakeDirectory(folder.c_str()) || sys::IsDirectory(folder.c_str());
}

bool WriteAutostartEntry(const std::string& name, const std::string& exe,
                         const std::string& params) {
    std::string file = AutostartFile(name);
    if (file.empty() || exe.empty() || !ForceFolderPath(AutostartFolder())) return false;
    std::string exec = DesktopExecArgument(exe, true);
    size_t i = 0;
    while (i < params.size()) {
        while (i < params.size() && (params[i] == ' ' || params[i] == '\t')) ++i;
        size_t start = i;
        while (i < params.size() && params[i] != ' ' && params[i] != '\t') ++i;
        if (i > start) exec += " " + DesktopExecArgument(params.substr(start, i - start), false);
    }
    std::string body = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(name) +
                       "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return sys::ReplaceFileContents(file.c_str(), body.data(), int64_t(body.size()));
}

bool RemoveAutostartEntry(const std::string& name) {
    std::string file = AutostartFile(name);
    if (file.empty()) return false;
    if (!sys::PathExists(file.c_str())) return true;
    return sys::DeleteFile(file.c_str());
}

// ---- stop signals ----

namespace {
int gStopWatch = -1;  // the watched read end of the signal pipe
}  // namespace

bool WatchStopSignals(std::function<void()> onStop) {
    if (gStopWatch >= 0) return true;
    if (!UiBackend()) return false;
    int fd = sys::CatchStopSignals();
    if (fd < 0) return false;
    auto onReadable = [onStop = std::move(onStop)] {
        sys::DrainStopSignals();
        if (onStop) onStop();
    };
    if (!UiBackend()->WatchHandle(fd, std::move(onReadable))) {
        sys::ReleaseStopSignals();
        return false;
    }
    gStopWatch = fd;
    return true;
}

bool WatchInstanceServer(sys::InstanceServer& server) {
    TUiBackend* backend = UiBackend();
    if (!backend || server.ListenHandle() < 0) return false;
    sys::InstanceServer* channel = &server;
    auto readable = [channel](int fd) {
        // Copied out first: reading may end this watch (and the function that holds them).
        sys::InstanceServer* s = channel;
        int f = fd;
        s->DropIdle(10000);
        s->Readable(f);
    };
    server.OnWatch = [readable](int fd, bool watch) {
        if (!UiBackend()) return;
        if (watch)
            UiBackend()->WatchHandle(fd, [readable, fd] { readable(fd); });
        else
            UiBackend()->UnwatchHandle(fd);
    };
    int listen = server.ListenHandle();
    if (backend->WatchHandle(listen, [readable, listen] { readable(listen); })) return true;
    server.OnWatch = nullptr;
    return false;
}

void UnwatchInstanceServer(sys::InstanceServer& server) {
    // The connections' watches go as they end (at the latest with the server).
    if (UiBackend() && server.ListenHandle() >= 0)
        UiBackend()->UnwatchHandle(server.ListenHandle());
}

void UnwatchStopSignals() {
    if (gStopWatch < 0) return;
    if (UiBackend()) UiBackend()->UnwatchHandle(gStopWatch);
    sys::ReleaseStopSignals();
    gStopWatch = -1;
}

// ---- the launcher ----

namespace {
class TSystemLauncher : public TLauncher {
  public:
    bool Open(const std::string& target) override {
        return !target.empty() && sys::OpenDocument(target.c_str());
    }
};
TSystemLauncher gSystemLauncher;
TLauncher* gLauncher = nullptr;
}  // namespace

TLauncher& Launcher() {
    return gLauncher ? *gLauncher : gSystemLauncher;
}
TLauncher* SetLauncher(TLauncher* launcher) {
    TLauncher* previous = gLauncher;
    gLauncher = launcher;
    return previous;
}
bool ShellOpen(const std::string& target) {
    return Launcher().Open(target);
}
