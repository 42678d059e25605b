/*
 * Shows file and colour dialogs, message boxes and the clipboard by passing each request to a
 * replaceable service, falling back to scripted and in-memory defaults when none is installed.
 * TOpenDialog and TColorDialog ask DialogService() and copy its answer into their own fields only
 * when the user accepts. TScriptedDialogs pops prepared answers from its queues and logs each
 * request. TClipboard asks ClipboardService(), and ClipboardWatch() hands out the change watch,
 * with TClipboardWatchRecorder as its default.
 */
#include "platform/ui/uidialogs.h"

#include "platform/ui/uiforms.h"

namespace {
// The defaults answer while the matching pointer is null, so installing nullptr brings them back.
// The installed pointer is only stored, so its object must outlive its installation.
TScriptedDialogs gDefaultDialogs;
TDialogService* gDialogs = nullptr;
TMemoryClipboard gDefaultClipboard;
TClipboardService* gClipboard = nullptr;
}  // namespace

TDialogService& DialogService() {
    return gDialogs ? *gDialogs : gDefaultDialogs;
}
void SetDialogService(TDialogService* service) {
    gDialogs = service;
}

TClipboardService& ClipboardService() {
    return gClipboard ? *gClipboard : gDefaultClipboard;
}
void SetClipboardService(TClipboardService* service) {
    gClipboard = service;
}

bool TOpenDialog::Execute() {
    std::vector<std::string> paths;
    auto* owner = dynamic_cast<TCustomForm*>(Owner());
    // With multi-select the service may return several paths; otherwise a single path, where a
    // cancel leaves the list empty.
    if (Options & ofAllowMultiSelect) {
        if (!DialogService().FileDialogFiles(owner, *this, IsSave(), paths)) return false;
    } else {
        std::string path;
        if (DialogService().FileDialog(owner, *this, IsSave(), path)) paths.push_back(path);
    }
    // Drops empty entries, for example the trailing one when "a\t" is split, so a dialog answering
    // only empty paths counts as cancelled.
    std::erase(paths, std::string());
    if (paths.empty()) return false;
    Files.Clear();
    for (std::string& path : paths) {
        size_t slash = path.find_last_of('/');
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        // Only the part after the last '/' is checked for a dot. With DefaultExt "log", "/x.d/run"
        // becomes "/x.d/run.log", while "/x/run.txt" is kept.
        if (!DefaultExt.empty() && base.find('.') == std::string::npos) path += "." + DefaultExt;
        Files.Add(path);
    }
    FileName = Files.Strings(0);
    return true;
}

// Fallback for services without their own multi-select: an empty path counts as a cancel.
bool TDialogService::FileDialogFiles(TCustomForm* owner, const TOpenDialog& dialog, bool save,
                                     std::vector<std::string>& paths) {
    std::string path;
    if (!FileDialog(owner, dialog, save, path) || path.empty()) return false;
    paths.assign(1, path);
    return true;
}

// Without a colour dialog of its own, a service reports a cancel.
bool TDialogService::ColorDialog(TCustomForm*, bool, TColor&) {
    return false;
}

bool TColorDialog::Execute() {
    // Works on a copy, so Color keeps its value when the dialog is cancelled.
    TColor chosen = Color;
    if (!DialogService().ColorDialog(dynamic_cast<TCustomForm*>(Owner()), Options & cdFullOpen,
                                     chosen))
        return false;
    Color = chosen;
    return true;
}

int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
               uint32_t flags) {
    return DialogService().MessageBox(owner, text, caption, flags);
}

// The filter is logged before the script is read, so each call is recorded, cancelled ones too. A
// nullopt entry uses up a turn and cancels.
bool TScriptedDialogs::FileDialog(TCustomForm*, const TOpenDialog& dialog, bool,
                                  std::string& path) {
    FileFilters.push_back(dialog.Filter);
    if (Files.empty()) return false;
    std::optional<std::string> answer = Files.front();
    Files.pop_front();
    if (!answer) return false;
    path = *answer;
    return true;
}

bool TScriptedDialogs::FileDialogFiles(TCustomForm* owner, const TOpenDialog& dialog, bool save,
                                       std::vector<std::string>& paths) {
    std::string joined;
    if (!FileDialog(owner, dialog, save, joined)) return false;
    paths.clear();
    size_t from = 0;
    // Splits the scripted answer at each tab: "a\tb" gives {"a", "b"} and "a\t" gives {"a", ""}.
    for (size_t tab; (tab = joined.find('\t', from)) != std::string::npos; from = tab + 1)
        paths.push_back(joined.substr(from, tab - from));
    paths.push_back(joined.substr(from));
    return true;
}

bool TScriptedDialogs::ColorDialog(TCustomForm*, bool, TColor& color) {
    if (Colors.empty()) return false;
    std::optional<TColor> answer = Colors.front();
    Colors.pop_front();
    if (!answer) return false;
    color = *answer;
    return true;
}

int TScriptedDialogs::MessageBox(TCustomForm*, const std::string& text, const std::string& caption,
                                 uint32_t flags) {
    // Logged first, so each box is recorded whether its answer is scripted or defaulted. A
    // scripted answer is returned as it is, whatever the buttons.
    Messages.push_back(Message{text, caption, flags});
    if (!Answers.empty()) {
        int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    // The low four bits choose the buttons. For MB_YESNO | MB_DEFBUTTON2 (0x104), buttons is 4 and
    // second is true, so the answer is IDNO. With MB_OKCANCEL | MB_DEFBUTTON2 it is IDCANCEL.
    uint32_t buttons = flags & 0x0F;
    bool second = flags & MB_DEFBUTTON2;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return second ? IDNO : IDYES;
    if (buttons == MB_OKCANCEL) return second ? IDCANCEL : IDOK;
    return IDOK;
}

bool TMemoryClipboard::GetText(std::string& text) {
    // An unset Content means no text. A set empty string is still text.
    if (!Content) return false;
    text = *Content;
    return true;
}

bool TMemoryClipboard::SetText(const std::string& text) {
    Content = text;
    return true;
}

std::string TClipboard::AsText() const {
    std::string text;
    // No text and empty text both give an empty string; HasText tells the two apart.
    if (!ClipboardService().GetText(text)) return std::string();
    return text;
}

void TClipboard::SetAsText(const std::string& text) const {
    ClipboardService().SetText(text);
}

bool TClipboard::HasText() const {
    std::string text;
    return ClipboardService().GetText(text);
}

namespace {
TClipboardWatchRecorder gDefaultWatch;
TClipboardWatch* gWatch = nullptr;
}  // namespace

TClipboardWatch& ClipboardWatch() {
    return gWatch ? *gWatch : gDefaultWatch;
}

void SetClipboardWatch(TClipboardWatch* watch) {
    gWatch = watch;
}

// Always succeeds. A later Start replaces the stored handler.
bool TClipboardWatchRecorder::Start(std::function<void()> onChange) {
    Calls.push_back("start");
    FOnChange = std::move(onChange);
    return true;
}

void TClipboardWatchRecorder::Stop() {
    Calls.push_back("stop");
    FOnChange = nullptr;
}

void TClipboardWatchRecorder::Change() {
    // A copy: the handler may stop the watch while it runs.
    if (std::function<void()> onChange = FOnChange) onChange();
}

// One instance for the program, created on first use.
TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
