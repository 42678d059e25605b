#include "platform/ui/uidialogs.h"

#include "platform/ui/uiforms.h"

namespace {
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
    std::string path;
    if (!DialogService().FileDialog(dynamic_cast<TCustomForm*>(Owner()), *this, IsSave(), path) ||
        path.empty())
        return false;
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!DefaultExt.empty() && base.find('.') == std::string::npos) path += "." + DefaultExt;
    FileName = path;
    return true;
}

int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
               uint32_t flags) {
    return DialogService().MessageBox(owner, text, caption, flags);
}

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

int TScriptedDialogs::MessageBox(TCustomForm*, const std::string& text, const std::string& caption,
                                 uint32_t flags) {
    Messages.push_back(Message{text, caption, flags});
    if (!Answers.empty()) {
        int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    uint32_t buttons = flags & 0x0F;
    bool second = flags & MB_DEFBUTTON2;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return second ? IDNO : IDYES;
    if (buttons == MB_OKCANCEL) return second ? IDCANCEL : IDOK;
    return IDOK;
}

bool TMemoryClipboard::GetText(std::string& text) {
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

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
