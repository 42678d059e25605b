// The first instance's command line and the receiving side of a second start's hand-over.
#include <chrono>
#include <new>
#include <thread>

#include "client/core/qcommandline.h"
#include "client/ui/mainentry.h"
#include "client/ui/mainfrm.h"
#include "client/ui/smulti.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qmemorypool.h"

void OnOutOfMemory() {
    MemPoolPack(GlobalMemoryPool());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

bool ProcessCommandLine(const std::vector<std::string>& args) {
    TfrmMain* form = MainWindow;
    if (!form) return false;
    std::set_new_handler(OnOutOfMemory);
    QCommandLine line = ParseCommandLine(args, sys::CurrentFolder());
    if (form->Core.AppOption.MinimizedStart || line.StartHidden)
        form->Hide();
    else
        form->Show();
    form->Language->LoadAtStart(form);
    form->ApplyOptions();
    for (const std::string& source : line.Sources)
        form->AddRoad->FromSource(QString(std::string_view(source)), QString(), QString());
    if (form->Core.AppOption.StartDownload) form->StartAll2Click(nullptr);
    StartupComplete = true;
    return true;
}

void TfrmMain::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
        case WM_COPYDATA:
            OnCopyData(Message);
            return;
        case WM_ADDSOURCES:
            OnAddPostedSources(Message);
            return;
        case WM_QUERYENDSESSION:
            OnQueryEndSession(Message);
            return;
        case WM_DRAWCLIPBOARD:
            OnDrawClipboard(Message);
            return;
        default:
            TForm::Dispatch(Message);
    }
}

void TfrmMain::OnCopyData(TMessage& Message) {
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    Message.Result = 0;
    if (!record) return;
    if (!AcceptHandOverRecord(uintptr_t(Message.WParam), uint32_t(record->dwData), record->lpData,
                              record->cbData))
        return;
    Message.Result = 1;
    // Nothing that can wait for the user runs inside the hand-over: the sender is released now.
    PostMessage(WM_ADDSOURCES, Handle(), Handle());
}

void TfrmMain::OnAddPostedSources(TMessage& Message) {
    QStringList lines;
    bool mine = Message.WParam == Handle() && Message.LParam == Message.WParam;
    QHandOverAction action = TakeHandOverLines(mine, lines);
    // A hand-over taken while this one's dialog is open adds its own and takes them back.
    const size_t before = AddRoad->HandedOverCopies.size();
    for (QString& copy : TakeCopyMarks(lines)) AddRoad->HandedOverCopies.push_back(std::move(copy));
    switch (action) {
        case haOneJob: {
            // Offered even when the source is a job's already: adding it says so.
            AddRoad->Offer(Core.NewJobEntry(*lines.Get(2), *lines.Get(0), *lines.Get(1)));
            break;
        }
        case haAddSeveral:
            ShowAddMultiDialog(lines);
            break;
        case haNothing:
            break;
    }
    AddRoad->HandedOverCopies.resize(before);
}

void TfrmMain::PostMessage(uint32_t msg, intptr_t wparam, intptr_t lparam) {
    FPosted.push_back(TMessage{msg, wparam, lparam, 0});
    FPostTimer->SetEnabled(true);
}

void TfrmMain::DeliverPostedMessages() {
    FPostTimer->SetEnabled(false);
    // Messages posted while these run wait for the next round, as a message queue keeps them.
    std::vector<TMessage> posted;
    posted.swap(FPosted);
    for (TMessage& m : posted) Dispatch(m);
}
