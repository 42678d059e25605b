/*
 * Implements the shell services behind swappable globals: each getter returns the installed object
 * or a built-in default (a recording tray, the system launcher), while the folder picker stays
 * null until one is set. It writes and removes freedesktop autostart and file-type entries,
 * editing mimeapps.list line by line so that unrelated lines survive. Stop signals and the
 * single-instance channel's handles are handed to the backend's watcher, so their callbacks run
 * from the backend's event handling. Message numbers come from a process-wide table, and the
 * cursor and shift state come from the backend or from values a test set.
 */
#include "platform/ui/uishell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/sys/sysfile.h"
#include "platform/sys/sysinstance.h"
#include "platform/sys/sysprocess.h"
#include "platform/ui/uibackend.h"

// ---- messages, cursor, keys ----

uint32_t RegisterWindowMessage(const std::string& name) {
    // Numbers are handed out in order of first request: the first name gets 0xC000, the second
    // 0xC001, and asking again for a known name returns its number.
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
    // With a backend, the real pointer wins; the test values only serve headless runs.
    return UiBackend() ? UiBackend()->CursorPos() : gCursor;
}

TShiftState GetKeyShiftState() {
    // The shift state always comes from SetHeadlessInput, whether or not a backend exists.
    return gShift;
}

// ---- tray ----

namespace {
TTrayRecorder gDefaultTray;
TTrayService* gTray = nullptr;
TFolderPicker* gPicker = nullptr;
}  // namespace

TTrayService& TrayService() {
    // When nothing is installed, calls land in the recorder, which records them and reports
    // success.
    return gTray ? *gTray : gDefaultTray;
}
void SetTrayService(TTrayService* service) {
    gTray = service;
}

bool TTrayRecorder::NotifyIcon(uint32_t message, const TNotifyIconData& data, const TIcon* icon) {
    // A null icon records a default TBitmap.
    Call call{message, data, icon ? icon->Image : TBitmap()};
    Calls.push_back(call);
    std::string line;
    if (message == NIM_DELETE) {
        line = "DELETE";
    } else {
        line = message == NIM_ADD ? "ADD" : "MODIFY";
        // The flags are printed in decimal, so NIF_MESSAGE|NIF_ICON|NIF_TIP shows as 7; the tip
        // and info texts appear only when their flags are set.
        line += " flags=" + std::to_string(data.uFlags);
        if (data.uFlags & NIF_TIP) line += std::string(" tip=") + data.szTip;
        if (data.uFlags & NIF_INFO) {
            line += std::string(" info=") + data.szInfo + " title=" + data.szInfoTitle;
            line += " timeout=" + std::to_string(data.uTimeout) +
                    " infoflags=" + std::to_string(data.dwInfoFlags);
        }
        // This only tells whether a handle was given, not which image.
        line += std::string(" icon=") + (data.hIcon ? "1" : "0");
    }
    Lines.push_back(line);
    // Every message reports success.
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
    // An empty script cancels, and a queued empty answer also cancels while still being consumed.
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
    // Without $HOME, or with it empty, the account's home folder comes from the password database.
    const char* home = std::getenv("HOME");
    std::string base = home ? home : "";
    if (base.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) base = pw->pw_dir;
    return base + "/.config/autostart";
}

// The escapes of a string value of a desktop file.
static std::string EscapeDesktopString(const std::string& s) {
    // Only backslash, newline, tab and carriage return are escaped; every other byte, quotes
    // included, passes through unchanged.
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
    // Any of these characters forces quoting, and an empty argument is quoted too so that it stays
    // an argument.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = always || arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    std::string inner;
    for (char c : arg) {
        if (c == '%') {
            inner += "%%";  // a lone % would start a field code
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            // These four characters are all in the reserved set, so they only ever occur inside
            // quotes, where each needs a backslash.
            inner += '\\';
            inner += c;
        } else {
            inner += c;
        }
    }
    // The argument my app$ becomes "my app\$" here, then "my app\\$" after the string escapes.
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
    // Missing parents are made first by recursing on the part before the last slash; a slash at
    // position 0 stops the recursion at the root.
    if (folder.empty()) return false;
    if (sys::IsDirectory(folder.c_str())) return true;
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceFolderPath(folder.substr(0, slash)))
        return false;
    // A failed make still counts as success when the folder exists afterwards.
    return sys::MakeDirectory(folder.c_str()) || sys::IsDirectory(folder.c_str());
}

bool WriteAutostartEntry(const std::string& name, const std::string& exe,
                         const std::string& params) {
    std::string file = AutostartFile(name);
    // The name and the program are checked before any folder is made, so a rejected call leaves
    // the disk untouched.
    if (file.empty() || exe.empty() || !ForceFolderPath(AutostartFolder())) return false;
    // The program is always quoted; parameters are quoted only when they need it.
    std::string exec = DesktopExecArgument(exe, true);
    size_t i = 0;
    // Runs of blanks or tabs separate the words, and quotes in params are not honoured: each word
    // is escaped on its own.
    while (i < params.size()) {
        while (i < params.size() && (params[i] == ' ' || params[i] == '\t')) ++i;
        size_t start = i;
        while (i < params.size() && params[i] != ' ' && params[i] != '\t') ++i;
        if (i > start) exec += " " + DesktopExecArgument(params.substr(start, i - start), false);
    }
    // Name gets only the string escapes, because the Exec value already carries its own.
    std::string body = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(name) +
                       "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // The entry is rebuilt in full on every call.
    return sys::ReplaceFileContents(file.c_str(), body.data(), int64_t(body.size()));
}

bool RemoveAutostartEntry(const std::string& name) {
    std::string file = AutostartFile(name);
    if (file.empty()) return false;
    // A missing entry already counts as removed.
    if (!sys::PathExists(file.c_str())) return true;
    return sys::DeleteFile(file.c_str());
}

// ---- file-type entries ----

namespace {

// This is compared with trimmed lines, so the header must match exactly apart from surrounding
// blanks.
constexpr const char* kDefaultsGroup = "[Default Applications]";

// $HOME, else the account's home folder.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    std::string base = home ? home : "";
    if (base.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) base = pw->pw_dir;
    return base;
}

// An XDG base folder: the variable when it holds an absolute path (the rules ignore a relative
// one), else the fallback under the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return xdg;
    return HomeFolder() + fallback;
}

// A desktop id becomes a file name: it must not leave its folder.
bool SafeEntryId(const std::string& id) {
    // These are the same rules AutostartFile applies to a name.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

std::string ExecLine(const std::string& exe) {
    // %f lets the desktop pass one file path. RemoveFileTypeEntry recognises our entry by this
    // exact line, so the two functions must stay in step.
    return "Exec=" + DesktopExecArgument(exe, true) + " %f";
}

// The whole file; false when it cannot be read (a missing file among them).
bool ReadText(const std::string& path, std::string& text) {
    // Binary mode keeps every byte, \r included; Trimmed strips it later when lines are compared.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline yields no empty last line, so JoinLines, which ends every line with a
    // newline, gives the text back; "a\n\nb" keeps its empty middle line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

std::string Trimmed(const std::string& s) {
    // Blank, tab and carriage return count as space, so CRLF files compare like LF ones.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// For each line of mimeapps.list inside [Default Applications] that sets `mime`: `visit` with
// the line's index and its value (trimmed). Stops when `visit` returns false.
template <class Visit>
void ForEachDefault(const std::vector<std::string>& lines, const std::string& mime, Visit visit) {
    bool inGroup = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = Trimmed(lines[i]);
        // Any section header switches the group, so keys under another section are skipped until
        // [Default Applications] comes again.
        if (!line.empty() && line[0] == '[') {
            inGroup = line == kDefaultsGroup;
            continue;
        }
        size_t eq = line.find('=');
        // The key must match exactly after trimming, so image/png does not match image/png2.
        if (!inGroup || eq == std::string::npos || Trimmed(line.substr(0, eq)) != mime) continue;
        if (!visit(i, Trimmed(line.substr(eq + 1)))) return;
    }
}

bool WriteText(const std::string& path, const std::string& text) {
    return sys::ReplaceFileContents(path.c_str(), text.data(), int64_t(text.size()));
}

// Keeps the desktop's cache of types and programs in step; only where its tool is installed.
void UpdateDesktopDatabase(const std::string& folder) {
    const char* argv[] = {"update-desktop-database", folder.c_str(), nullptr};
    // Its result is not looked at, so a missing tool does not fail the write.
    sys::RunAndWait(argv);
}

}  // namespace

std::string ApplicationsFolder() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share") + "/applications";
}

std::string MimeAppsFile() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list";
}

bool WriteFileTypeEntry(const std::string& id, const std::string& title, const std::string& exe,
                        const std::string& mime) {
    const std::string folder = ApplicationsFolder();
    // Nothing is written unless the id is a safe file name, exe and mime are given, and the folder
    // exists or could be made.
    if (!SafeEntryId(id) || exe.empty() || mime.empty() || !ForceFolderPath(folder)) return false;
    const std::string desktop = id + ".desktop";
    // Kept out of the menus: the entry only opens files of its type.
    std::string body = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(title) +
                       "\n" + ExecLine(exe) + "\nMimeType=" + mime +
                       ";\nNoDisplay=true\nTerminal=false\n";
    // The desktop file is written and the database refreshed before mimeapps.list is touched, so a
    // later failure leaves the entry in place without a default.
    if (!WriteText(folder + "/" + desktop, body)) return false;
    UpdateDesktopDatabase(folder);

    const std::string defaults = MimeAppsFile();
    std::string text;
    // A defaults file that is there but cannot be read is not replaced by ours alone.
    if (!ReadText(defaults, text) && sys::PathExists(defaults.c_str())) return false;
    // A missing defaults file gives empty text, and a new file is built from it.
    std::vector<std::string> lines = SplitLines(text);
    std::vector<size_t> found;
    ForEachDefault(lines, mime, [&](size_t i, const std::string&) {
        found.push_back(i);
        return true;
    });
    const std::string line = mime + "=" + desktop;
    // When no line exists for this type, ours goes right after the first [Default Applications]
    // header. Otherwise the header is appended, preceded by a blank line when the file does not
    // already end in one.
    if (found.empty()) {
        size_t group = lines.size();
        for (size_t i = 0; i < lines.size() && group == lines.size(); ++i)
            if (Trimmed(lines[i]) == kDefaultsGroup) group = i;
        if (group == lines.size()) {
            if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.push_back(std::string());
            // Made in place: GCC 12 misreads the move of a temporary here (-Wstringop-overread).
            lines.emplace_back(kDefaultsGroup);
            group = lines.size() - 1;
        }
        lines.insert(lines.begin() + long(group) + 1, line);
    } else {
        // One default a type: the first line takes ours, any repeat of it goes.
        lines[found[0]] = line;
        // Repeats are erased from the back so the indices still to erase stay valid: found {2,5,9}
        // erases 9, then 5.
        for (size_t k = found.size(); k-- > 1;) lines.erase(lines.begin() + long(found[k]));
    }
    // The folder part of the path is made first, in case the config folder does not exist yet.
    const std::string config = defaults.substr(0, defaults.find_last_of('/'));
    return ForceFolderPath(config) && WriteText(defaults, JoinLines(lines));
}

bool RemoveFileTypeEntry(const std::string& id, const std::string& exe, const std::string& mime) {
    // The id is checked before any path is built from it.
    if (!SafeEntryId(id)) return false;
    const std::string folder = ApplicationsFolder();
    const std::string desktop = id + ".desktop";
    const std::string file = folder + "/" + desktop;
    std::string body;
    if (ReadText(file, body)) {
        bool ours = false;
        // The file is ours only when some trimmed line equals the exact Exec line
        // WriteFileTypeEntry makes for this exe; a different exe path or an edited line marks it
        // as not ours.
        for (const std::string& l : SplitLines(body)) ours = ours || Trimmed(l) == ExecLine(exe);
        // Another install's entry (or one the user made) keeps its file and its default.
        if (!ours) return true;
        if (!sys::DeleteFile(file.c_str())) return false;
        UpdateDesktopDatabase(folder);
    }
    // A missing desktop file still goes on to clean the default.
    const std::string defaults = MimeAppsFile();
    std::string text;
    // An unreadable or missing defaults file leaves no default to remove.
    if (!ReadText(defaults, text)) return true;
    std::vector<std::string> lines = SplitLines(text);
    std::vector<size_t> ours;
    ForEachDefault(lines, mime, [&](size_t i, const std::string& value) {
        // Only a value naming our file alone, with or without its trailing semicolon, counts; a
        // list such as ours.desktop;other.desktop; stays.
        if (value == desktop || value == desktop + ";") ours.push_back(i);
        return true;
    });
    if (ours.empty()) return true;
    // Erased from the back, as in WriteFileTypeEntry, so earlier indices stay valid.
    for (size_t k = ours.size(); k-- > 0;) lines.erase(lines.begin() + long(ours[k]));
    return WriteText(defaults, JoinLines(lines));
}

// ---- stop signals ----

namespace {
int gStopWatch = -1;  // the watched read end of the signal pipe
}  // namespace

bool WatchStopSignals(std::function<void()> onStop) {
    // A second call while already watching keeps the first handler and reports success; the new
    // onStop is dropped.
    if (gStopWatch >= 0) return true;
    if (!UiBackend()) return false;
    int fd = sys::CatchStopSignals();
    if (fd < 0) return false;
    // Each time the pipe becomes readable, it is drained, then onStop runs.
    auto onReadable = [onStop = std::move(onStop)] {
        sys::DrainStopSignals();
        if (onStop) onStop();
    };
    // When the backend refuses the watch, the signals are given back before failing.
    if (!UiBackend()->WatchHandle(fd, std::move(onReadable))) {
        sys::ReleaseStopSignals();
        return false;
    }
    // This is stored only after success; -1 means nothing is being watched.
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
        // Connections idle past 10 s are dropped before the new bytes are read.
        s->DropIdle(10000);
        s->Readable(f);
    };
    // The server reports each connection's handle through OnWatch: true starts a watch, false ends
    // it, and nothing happens once the backend is gone.
    server.OnWatch = [readable](int fd, bool watch) {
        if (!UiBackend()) return;
        if (watch)
            UiBackend()->WatchHandle(fd, [readable, fd] { readable(fd); });
        else
            UiBackend()->UnwatchHandle(fd);
    };
    int listen = server.ListenHandle();
    if (backend->WatchHandle(listen, [readable, listen] { readable(listen); })) return true;
    // On failure, OnWatch is cleared so the server stops asking for watches.
    server.OnWatch = nullptr;
    return false;
}

void UnwatchInstanceServer(sys::InstanceServer& server) {
    // The connections' watches go as they end (at the latest with the server).
    if (UiBackend() && server.ListenHandle() >= 0)
        UiBackend()->UnwatchHandle(server.ListenHandle());
}

void UnwatchStopSignals() {
    // This does nothing unless WatchStopSignals succeeded; the signals are released even when the
    // backend is gone.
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
        // An empty target fails without asking the system.
        return !target.empty() && sys::OpenDocument(target.c_str());
    }
};
TSystemLauncher gSystemLauncher;
TLauncher* gLauncher = nullptr;
}  // namespace

TLauncher& Launcher() {
    // The system launcher serves whenever none is installed, including after SetLauncher(nullptr).
    return gLauncher ? *gLauncher : gSystemLauncher;
}
TLauncher* SetLauncher(TLauncher* launcher) {
    // Returning the previous launcher lets a test restore it when its scope ends.
    TLauncher* previous = gLauncher;
    gLauncher = launcher;
    return previous;
}
bool ShellOpen(const std::string& target) {
    return Launcher().Open(target);
}
