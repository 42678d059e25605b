// The first instance's command line and the receiving side of a second start's hand-over.
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "client/core/qcommandline.h"
#include "client/ui/mainfrm.h"
#include "platform/sys/sysinstance.h"
#include "toolkit/qmemorypool.h"

void OnOutOfMemory() {
    MemPoolPack(GlobalMemoryPool());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

bool ProcessCommandLine(const std::vector<std::string>& args) {
    TfrmMain* form = MainWindow;
    if (!form) return false;
    std::set_new_handler(OnOutOfMemory);
    QCommandLine line = ParseCommandLine(args);
    if (form->AppOption.MinimizedStart || line.StartHidden)
        form->Hide();
    else
        form->Show();
    LoadStartupLanguage(form);
    ApplyOptions(form);
    for (const std::string& source : line.Sources)
        AddJobFromSource(form, QString(std::string_view(source)), QString(), QString());
    if (form->AppOption.StartDownload) form->StartAll2Click(nullptr);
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
    switch (TakeHandOverLines(mine, lines)) {
        case haOneJob: {
            auto* entry = new QItemTagEx();
            CopyDefaultJobOptions(entry->Option);
            entry->Option.Comment = *lines.Get(0);
            entry->Option.Refer = *lines.Get(1);
            entry->Option.Rename.Clear();
            entry->Torrent = *lines.Get(2);
            if (ShowJobDialog(entry) && QClientCore::AddTorrentFile(entry))
                StartJobAndRefresh(this, entry);
            else
                delete entry;
            break;
        }
        case haAddSeveral:
            ShowAddMultiDialog(lines);
            break;
        case haNothing:
            break;
    }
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

QStartRole EnsureSingleInstance(const std::vector<std::string>& args,
                                const std::string& programFolder,
                                std::unique_ptr<sys::InstanceLock>& lock) {
    sys::InstancePaths paths;
    std::string error;
    // Without a private folder there is no channel to find: this start runs on its own.
    if (!sys::InstancePathsFor("quorlavin", programFolder, paths, &error)) {
        std::fprintf(stderr, "quorlavin: %s\n", error.c_str());
        return QStartRole::First;
    }
    lock = std::make_unique<sys::InstanceLock>(paths);
    int channel = -1;
    switch (lock->Claim(kInstanceWaitMs, channel)) {
        case sys::InstanceRole::First:
        case sys::InstanceRole::Failed:
            return QStartRole::First;
        case sys::InstanceRole::Busy:
            lock.reset();
            std::fprintf(stderr,
                         "quorlavin: another start of this program folder does not answer\n");
            return QStartRole::Busy;
        case sys::InstanceRole::Second:
            break;
    }
    lock.reset();
    QStringList list;
    int32_t count = BuildHandOverList(args, programFolder, list);
    QString packed;
    PackArguments(packed, list);
    if (count > 0 && !packed.IsEmpty()) {
        sys::InstanceRecord record;
        record.WParam = 0;
        record.Data = uint32_t(count);
        // The terminating zero is part of the record.
        record.Bytes.assign(packed.c_str(), size_t(packed.length) + 1);
        sys::SendInstanceRecord(channel, record, kHandOverTimeoutMs);
    }
    sys::CloseInstanceConnection(channel);
    return QStartRole::HandedOver;
}

void DeliverHandOver(TfrmMain* form, const sys::InstanceRecord& record) {
    COPYDATASTRUCT data{record.Data, uint32_t(record.Bytes.size()), record.Bytes.data()};
    form->Perform(WM_COPYDATA, intptr_t(record.WParam), reinterpret_cast<intptr_t>(&data));
}

std::unique_ptr<sys::InstanceServer> OpenHandOverChannel(TfrmMain* form,
                                                         const sys::InstanceLock& lock) {
    auto server = std::make_unique<sys::InstanceServer>();
    if (!server->Listen(lock.Paths().Socket)) return nullptr;
    sys::InstanceServer* s = server.get();
    server->OnContact = [form] { form->BringToFront(); };
    server->OnRecord = [form](const sys::InstanceRecord& r) { DeliverHandOver(form, r); };
    server->OnWatch = [s](int fd, bool watch) {
        if (!UiBackend()) return;
        if (watch)
            UiBackend()->WatchHandle(fd, [s, fd] { s->Readable(fd); });
        else
            UiBackend()->UnwatchHandle(fd);
    };
    if (UiBackend()) UiBackend()->WatchHandle(s->ListenHandle(), [s] { s->Readable(-1); });
    return server;
}
