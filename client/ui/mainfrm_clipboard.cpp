// The clipboard monitor: a torrent file name or URL copied anywhere opens the job dialog for it.
#include "client/core/quserini.h"
#include "client/ui/mainfrm.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"

void TfrmMain::JoinClipboardChain() {
    if (ClipboardJoined) return;
    ClipboardJoined = ClipboardWatch().Start([this] {
        TMessage m{WM_DRAWCLIPBOARD, 0, 0, 0};
        Dispatch(m);
    });
}

void TfrmMain::LeaveClipboardChain() {
    if (!ClipboardJoined) return;
    ClipboardWatch().Stop();
    ClipboardJoined = false;
}

void TfrmMain::OnDrawClipboard(TMessage& Message) {
    Message.Result = 0;
    // A text that was on the clipboard while the program started is not offered.
    if (!StartupComplete || !Core.AppOption.Monitor || NoClipboard) return;
    std::string text;
    GetClipboardText(text);
    const QString source{std::string_view(text)};
    // An empty text counts as present: it adds nothing.
    if (!HasMonitoredExtension(text, Core.AppOption.MonitorExt.Str()) ||
        Core.JobWithSourceExists(source))
        return;
    // Raising a hidden window would show it: the job dialog comes up on top by itself.
    if (Visible()) BringToFront();
    // The dialog is modal; notices that come while it is open are handled the same way.
    AddRoad->FromSource(source, QString(), QString());
}

void TfrmMain::MonitorClipboard1Click(TObject*) {
    // Only the option changes: the watch goes on, and the option is saved with the others.
    Core.AppOption.Monitor = !Core.AppOption.Monitor;
}
