// One instance a program folder: the second start's hand-over and the first one's channel.
#include <cstdio>
#include <string>
#include <vector>

#include "client/core/qcommandline.h"
#include "client/ui/mainentry.h"
#include "client/ui/mainfrm.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/sysinstance.h"

namespace {

// A source as a terminal shows it: control bytes, line breaks among them, written as escapes.
std::string SafeForTerminal(const std::string& text) {
    // Bytes are read as unsigned so UTF-8 bytes of 0x80 and above pass through unchanged; e.g. a
    // tab (0x09) becomes "\x09" and DEL becomes "\x7f".
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            // Five chars: backslash, x, two hex digits and the terminating zero.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += char(c);
        }
    }
    return shown;
}

}  // namespace

// Returns First when this start should run the window, with the claimed lock left in `lock` for
// the caller; Busy when the other start does not answer; HandedOver once the arguments are sent to
// it.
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
    // Stored in the caller's pointer so the first start keeps the lock; OpenHandOverChannel later
    // reads its Paths.
    lock = std::make_unique<sys::InstanceLock>(paths);
    int channel = -1;
    switch (lock->Claim(kInstanceWaitMs, channel)) {
        case sys::InstanceRole::First:
        // A failed claim is treated like a first start: the program runs on its own rather than
        // stopping.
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
    // Only the open channel is needed from here on; the lock is released before handing over.
    lock.reset();
    QStringList list;
    std::vector<std::string> unsendable;
    int32_t count = BuildHandOverList(args, programFolder, sys::CurrentFolder(), list, &unsendable);
    for (const std::string& source : unsendable)
        std::fprintf(stderr, "quorlavin: a line break cannot be handed over, left out: %s\n",
                     SafeForTerminal(source).c_str());
    QString packed;
    PackArguments(packed, list);
    // Nothing is sent when no source survived or packing gave nothing, yet the connection is
    // closed and HandedOver returned all the same.
    if (count > 0 && !packed.IsEmpty()) {
        sys::InstanceRecord record;
        record.WParam = 0;
        // Data carries the number of handed-over entries.
        record.Data = uint32_t(count);
        // The terminating zero is part of the record.
        record.Bytes.assign(packed.c_str(), size_t(packed.length) + 1);
        sys::SendInstanceRecord(channel, record, kHandOverTimeoutMs);
    }
    sys::CloseInstanceConnection(channel);
    return QStartRole::HandedOver;
}

void DeliverHandOver(TfrmMain* form, const sys::InstanceRecord& record) {
    // Rebuilds the copy-data block so WM_COPYDATA receives Data, the byte count including the
    // terminating zero, and a pointer into the record, which stays valid only during Perform.
    COPYDATASTRUCT data{record.Data, uint32_t(record.Bytes.size()), record.Bytes.data()};
    form->Perform(WM_COPYDATA, intptr_t(record.WParam), reinterpret_cast<intptr_t>(&data));
}

std::unique_ptr<sys::InstanceServer> OpenHandOverChannel(TfrmMain* form,
                                                         const sys::InstanceLock& lock) {
    auto server = std::make_unique<sys::InstanceServer>();
    // Null when listening fails; the caller then runs without a hand-over channel.
    if (!server->Listen(lock.Paths().Socket)) return nullptr;
    sys::InstanceServer* s = server.get();
    // Any contact, even one that sends nothing, brings the window forward.
    server->OnContact = [form] { form->BringToFront(); };
    server->OnRecord = [form](const sys::InstanceRecord& r) { DeliverHandOver(form, r); };
    // The callbacks hold the server's raw pointer, so the returned server must outlive every
    // handle the backend watches for it.
    server->OnWatch = [s](int fd, bool watch) {
        if (!UiBackend()) return;
        if (watch)
            UiBackend()->WatchHandle(fd, [s, fd] { s->Readable(fd); });
        else
            UiBackend()->UnwatchHandle(fd);
    };
    // The listening handle reports through Readable(-1), each connection through its own fd.
    if (UiBackend()) UiBackend()->WatchHandle(s->ListenHandle(), [s] { s->Readable(-1); });
    return server;
}
