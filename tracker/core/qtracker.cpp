#include "tracker/core/qtracker.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/sysprocess.h"
#include "platform/sys/syssocket.h"
#include "platform/sys/systhread.h"
#include "toolkit/qfile.h"
#include "toolkit/qhost.h"
#include "toolkit/qutility.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qdownloader.h"
#include "tracker/core/qtorrentjob.h"

namespace {

// The longest listener queue the system allows (it caps the value at net.core.somaxconn):
// connections that arrive in a burst while a pass serves others wait in the kernel instead of
// being dropped and retried by their SYN a second later.
constexpr int kListenBacklog = sys::kMaxListenBacklog;
// The longest a pass spends taking the bytes of changed jobs for a save; the rest follow in
// the next passes, so that a save of a huge table never holds up the answers.
constexpr std::chrono::milliseconds kSaveSlice{8};
// Peers that leave the table before its freed memory is handed back to the system.
constexpr int64_t kTrimAfterPeers = 16384;
// Accepts in one pass at most, so that a flood cannot keep a pass from serving.
constexpr int kAcceptsPerPass = 256;
// The readiness events one wait takes; more wait for the next pass.
constexpr int kEventsPerWait = 256;
// The listener's tag in the readiness set; a connection's is its record.
constexpr uint64_t kListenerTag = 0;

void PutText(uint8_t* record, int32_t offset, const QString& text) {
    if (text.IsEmpty()) return;
    int32_t n = text.length < kTrackerTextField - 1 ? text.length : kTrackerTextField - 1;
    std::memcpy(record + offset, text.text, static_cast<size_t>(n));
}

QString GetText(const uint8_t* record, int32_t offset) {
    const char* p = reinterpret_cast<const char*>(record + offset);
    size_t n = strnlen(p, kTrackerTextField);
    return n == 0 ? QString() : QString(p, static_cast<int32_t>(n));
}

void PutInt(uint8_t* record, int32_t offset, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt(const uint8_t* record, int32_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// "a.b.c.d : port" into `buf` (40 bytes at least).
const char* FormatAddress(char* buf, uint32_t address, int32_t port) {
    if (address == 0xFFFFFFFFu) address = 0;
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(buf, 40, "%d.%d.%d.%d : %d", b[0], b[1], b[2], b[3], port);
    return buf;
}

QString AddressText(uint32_t address, int32_t port) {
    char buf[40];
    return QString(FormatAddress(buf, address, port));
}

void LogNumber(const char* tag, int64_t value, const char* tail) {
    if (!ConsoleOutput()) return;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%lld%s", tag, static_cast<long long>(value), tail);
    LogLine(buf);
}

void LogText(const char* tag, const QString& value) {
    if (ConsoleOutput()) LogQStr(QString::Concat(QString(tag), value));
}

// Opens the listener like QSocket::Listen, with the full backlog instead of four.
bool ListenOn(QSocket& s, int32_t port, uint32_t address) {
    s.Close();
    if (port < 1 || port > 65535 || address == 0 || address == sys::kNoAddress) return false;
    if (!s.Create(false)) {
        s.Close();
        return false;
    }
    s.localAddress = address;
    s.localPort = port;
    if (sys::Net().BindListen(s.handle, address, port, kListenBacklog))
        s.listening = true;
    else
        s.Close();
    return s.listening;
}

bool EndsWithPsr(const QString& path) {
    return path.length >= 4 && strcasecmp(path.text + path.length - 4, ".psr") == 0;
}

}  // namespace

bool RaiseDescriptorLimit() {
    return sys::RaiseOpenFileLimit();
}

int32_t WalkFolder(const QString& folder, QStringList& list) {
    if (folder.IsEmpty()) return 0;
    std::vector<std::string> names;
    if (!sys::ListFolder(folder.c_str(), names)) return 0;
    std::string base = folder.Str();
    if (base.back() != '/') base += '/';
    for (const std::string& name : names) {
        std::string path = base + name;
        list.Add(path.c_str(), static_cast<int32_t>(path.size()), 0);
    }
    return static_cast<int32_t>(names.size());
}

QTracker::QTracker() = default;

QTracker::~QTracker() {
    StopAndWait();
    ClearTables();
}

// ---- configuration record

bool QTracker::SaveConfig(const char* path) {
    if (!path || !*path) return false;
    std::vector<uint8_t> record(kTrackerConfigSize, 0);
    uint8_t* r = record.data();
    PutText(r, kCfgListenAddress, ListenAddress);
    PutInt(r, kCfgPort, Port);
    PutInt(r, kCfgInterval, Interval);
    PutText(r, kCfgAnnouncePath, AnnouncePath);
    PutText(r, kCfgQueryPath, QueryPath);
    PutText(r, kCfgSavePath, SavePath);
    PutInt(r, kCfgSaveInterval, SaveInterval);
    PutInt(r, kCfgSocketTimeout, SocketTimeout);
    PutInt(r, kCfgConnectionExpired, ConnectionExpired);
    PutInt(r, kCfgMaxGive, MaxGive);
    PutInt(r, kCfgAutoStart, AutoStart);
    PutInt(r, kCfgAutoRun, AutoRun);
    // Written beside the old file and renamed over it: a failed save keeps the old settings.
    return sys::ReplaceFileContents(path, r, kTrackerConfigSize);
}

bool QTracker::LoadConfig(const char* path) {
    if (!path || !*path) return false;
    sys::FileHandle f = sys::OpenFile(path, sys::OpenMode::ReadExisting);
    if (f < 0) return false;
    std::vector<uint8_t> record(kTrackerConfigSize, 0);
    int64_t got = sys::ReadAt(f, record.data(), kTrackerConfigSize, 0);
    sys::CloseFile(f);
    if (got != kTrackerConfigSize) return false;
    const uint8_t* r = record.data();
    ListenAddress = GetText(r, kCfgListenAddress);
    Port = GetInt(r, kCfgPort);
    Interval = GetInt(r, kCfgInterval);
    AnnouncePath = GetText(r, kCfgAnnouncePath);
    QueryPath = GetText(r, kCfgQueryPath);
    SavePath = GetText(r, kCfgSavePath);
    SaveInterval = GetInt(r, kCfgSaveInterval);
    SocketTimeout = GetInt(r, kCfgSocketTimeout);
    ConnectionExpired = GetInt(r, kCfgConnectionExpired);
    MaxGive = GetInt(r, kCfgMaxGive);
    AutoStart = GetInt(r, kCfgAutoStart);
    AutoRun = GetInt(r, kCfgAutoRun);
    return true;
}

// ---- job table

void QTracker::IndexJob(QTorrentJob* job) {
    jobIndex_.Add(job);
}

void QTracker::UnindexJob(QTorrentJob* job) {
    jobIndex_.Remove(job);
}

QTorrentJob* QTracker::FindJob(const uint8_t* infoHash, bool create) {
    if (!infoHash) return nullptr;
    if (QTorrentJob* job = jobIndex_.Find(infoHash)) return job;
    if (!create || !RoomForJob()) return nullptr;
    auto* job = new QTorrentJob(infoHash);
    Jobs.Add(job);
    IndexJob(job);
    return job;
}

bool QTracker::Announce(QDownloader* record) {
    if (!record || record->Port <= 0 || record->InfoHashText.IsEmpty() ||
        record->PeerIdText.IsEmpty())
        return false;
    QTorrentJob* job = FindJob(record->InfoHash, true);
    if (!job) return false;
    record->Job = job;
    return job->UpdatePeer(record);
}

bool QTracker::QueryCounts(const uint8_t* infoHash, int32_t& peers, int32_t& seeds) {
    peers = seeds = 0;
    QTorrentJob* job = FindJob(infoHash, false);
    if (!job) return false;
    for (const QPeerEntry& e : job->Peers) {
        ++peers;
        if (e.Left == 0) ++seeds;
    }
    return true;
}

void QTracker::MarkAllJobs(bool value) {
    QLockGuard g(lock);
    for (int32_t i = 0; i < Jobs.count; ++i) Jobs.At<QTorrentJob>(i)->Changed = value;
}

int32_t QTracker::CountPeers() {
    int64_t sum = 0;
    for (int32_t i = 0; i < Jobs.count; ++i) sum += Jobs.At<QTorrentJob>(i)->Peers.size();
    return static_cast<int32_t>(sum);
}

void QTracker::ClearTables() {
    QLockGuard g(lock);
    for (int32_t i = 0; i < Waiting.count; ++i) delete Waiting.At<QDownloader>(i);
    Waiting.count = 0;
    for (int32_t i = 0; i < Jobs.count; ++i) delete Jobs.At<QTorrentJob>(i);
    Jobs.count = 0;
    jobIndex_.Clear();
    tablePeers_ = 0;
    JobCount = 0;
    PeerCount = 0;
}

// ---- state files

void QTracker::AppendSlash() {
    if (!SavePath.IsEmpty() && SavePath.text[SavePath.length - 1] != '/')
        SavePath = QString::ConcatCStr(SavePath, "/");
}

QStateFile& QTracker::TakeState(QStateBatch& batch, const QTorrentJob* job) {
    QStateFile& f = batch.emplace_back();
    f.path.reserve(static_cast<size_t>(SavePath.length) + 44);
    f.path.append(SavePath.View());
    f.path.append(job->HexName.View());
    f.path += ".psr";
    f.bytes = job->StateBytes();
    std::memcpy(f.infoHash.data(), job->InfoHash, 20);
    return f;
}

int32_t QTracker::TakeChanged(QStateBatch& batch, int32_t from, bool sliced) {
    const auto until = std::chrono::steady_clock::now() + kSaveSlice;
    for (int32_t i = from; i < Jobs.count; ++i) {
        if (sliced && i > from && i % 256 == 0 && std::chrono::steady_clock::now() >= until)
            return i;
        auto* job = Jobs.At<QTorrentJob>(i);
        if (!job || !job->Changed) continue;
        TakeState(batch, job);
        job->Changed = false;
    }
    return -1;
}

void QTracker::MarkFailed(const std::vector<std::array<uint8_t, 20>>& hashes) {
    for (const auto& h : hashes)
        if (QTorrentJob* job = FindJob(h.data(), false)) job->Changed = true;
}

void QTracker::Dispatch(QStateBatch&& batch) {
    if (batch.empty()) return;
    if (Writer.Up()) {
        Writer.Post(std::move(batch));
        return;
    }
    if (!WriteStateBatch(batch))
        for (const QStateFile& f : batch)
            if (!f.written && !f.dropped) MarkFailed({f.infoHash});
}

bool QTracker::SaveAll() {
    QStateBatch batch;
    {
        QLockGuard g(lock);
        AppendSlash();
        if (SavePath.IsEmpty()) return true;
        if (!ForceFolder(SavePath.c_str(), true)) return true;
        TakeChanged(batch, 0, false);
        saveCursor_ = -1;
    }
    if (batch.empty()) return true;
    bool ok = true;
    std::vector<std::array<uint8_t, 20>> failed;
    int32_t depth = ReleaseLock();
    if (Writer.Up()) {
        // Behind whatever the writer still holds, so that the newest bytes land last.
        Writer.Post(std::move(batch));
        ok = Writer.Drain();
        failed = Writer.TakeFailures();
    } else {
        ok = WriteStateBatch(batch);
        for (const QStateFile& f : batch)
            if (!f.written) failed.push_back(f.infoHash);
    }
    RetakeLock(depth);
    QLockGuard g(lock);
    MarkFailed(failed);
    return ok;
}

void QTracker::SaveJob(QTorrentJob* job) {
    if (!job) return;
    // With backups off nothing is written, not even for a job that leaves.
    if (job->Changed && !SavePath.IsEmpty() && SaveInterval > 0) {
        AppendSlash();
        TakeState(drops_, job).dropped = true;
    }
    delete job;
}

void QTracker::LoadAll() {
    QStringList list;
    if (WalkFolder(SavePath, list) == 0) return;
    ClearTables();
    for (int32_t i = 0; i < list.Count(); ++i) {
        QString* path = list.Get(i);
        if (!path || !EndsWithPsr(*path)) continue;
        auto* job = new QTorrentJob(nullptr);
        if (!job->LoadState(path->c_str()) && ConsoleOutput())
            LogQStr(QString::ConcatCStr(QString::Concat(QString("[Load]: "), LogSafe(*path)),
                                        " Failed!"));
        if (!job->Peers.empty()) {
            job->Changed = false;
            Jobs.Add(job);
            IndexJob(job);
            tablePeers_ += static_cast<int64_t>(job->Peers.size());
        } else {
            delete job;
        }
    }
    JobCount = Jobs.count;
    PeerCount = static_cast<int32_t>(tablePeers_);
}

// ---- the service thread

void QTracker::CloseListener() {
    QLockGuard g(lock);
    Listener.Close();
    Listening = false;
}

int32_t QTracker::ReleaseLock() {
    int32_t depth = 0;
    while (lock.HeldByCaller() && lock.Unlock()) ++depth;
    return depth;
}

void QTracker::RetakeLock(int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) lock.Lock();
}

void QTracker::WaitSeconds(int32_t n) {
    int32_t depth = ReleaseLock();
    // In slices, so that a stop asked meanwhile is not kept waiting for the whole time.
    for (int32_t i = 0; i < n * 10; ++i) {
        lock.Lock();
        bool stopping = stop;
        lock.Unlock();
        if (stopping) break;
        sys::Sleep(100);
    }
    RetakeLock(depth);
}

void QTracker::ShowStatus() {
    QLockGuard g(lock);
    if (!ConsoleOutput()) return;
    if (Listener.listening && Listener.handle >= 0)
        LogText("[Listen]: ", AddressText(Listener.localAddress, Listener.localPort));
    else
        LogText("[Listen]: ", AddressText(0, 0));
    LogText("[Announce]: ", AnnouncePath);
    LogText("[Query]: ", QueryPath);
    LogNumber("[Interval]: ", Interval, " Seconds");
    LogNumber("[TimeOut]: ", SocketTimeout, " Seconds");
    LogNumber("[Expired]: ", ConnectionExpired, " Seconds");
    LogNumber("[MaxGive]: ", MaxGive, "");
    LogText("[Save Path]: ", SavePath);
    LogNumber("[Save Interval]: ", SaveInterval, " Seconds");
    LogNumber("[Jobs]: ", Jobs.count, "");
    LogNumber("[Clients]: ", CountPeers(), "");
    LogNumber("[Waiting]: ", Waiting.count, "");
}

void QTracker::Execute() {
    LogLine("Service Start......OK!");
    Writer.Begin();
    Closer.Begin();
    // Two helpers where the cores allow them: beside the service thread and the closer, more
    // would only wait for the same locks.
    const int32_t cores = sys::ProcessorCount();
    Workers.Begin(cores >= 3 ? 2 : cores - 1);
    mayKeepLooking_ = cores > 1;
    lastWaitReady_ = false;
    spareHandle_ = sys::OpenSpareHandle();
    shortOfDescriptors_ = false;
    lock.Lock();
    ClearTables();
    LoadAll();
    lastSaveSlot_ = SaveInterval > 0 ? sys::Now() / SaveInterval : -1;
    lastSweep_ = -1;
    saveCursor_ = -1;
    for (;;) {
        ApplyPendingChanges();
        if (stop) break;
        int64_t now = SocketService();
        if (now == 0) continue;
        ServeClients(now);
        // Expiry counts whole seconds: a second sweep within the same second finds nothing new
        // to expire, so the table is walked once a second however busy the passes are.
        if (now != lastSweep_) {
            SweepJobs(now);
            lastSweep_ = now;
        }
        PeriodicSave(now);
    }
    Listener.Close();
    Listening = false;
    PeriodicSave(0);
    // Every file posted before the stop is on disk before the tables go.
    int32_t depth = ReleaseLock();
    Writer.Shutdown();
    RetakeLock(depth);
    Workers.Shutdown();
    ClearTables();
    Closer.Shutdown();
    CloseReadySet();
    if (spareHandle_ >= 0) sys::CloseFile(spareHandle_);
    spareHandle_ = -1;
    lock.Unlock();
    LogLine("Service Stop...OK!");
}

int64_t QTracker::SocketService() {
    QLockGuard g(lock);
    if (!Listener.listening || Listener.handle < 0) {
        uint32_t address = sys::kNoAddress;
        if (!ListenAddress.IsEmpty())
            address = static_cast<uint32_t>(ResolveHost(ListenAddress.c_str(), nullptr, nullptr));
        if (address == 0 || address == sys::kNoAddress) address = QSocket::LocalHostAddress();
        Listening = OpenReadySet() && ListenOn(Listener, Port, address) &&
                    sys::Net().WatchReady(readySet_, sys::ReadyOp::kAdd, Listener.handle,
                                          sys::kPollRead, false, kListenerTag);
        listenerWatched_ = Listening;
        if (!Listening) Listener.Close();
        if (Listening) {
            if (EchoListenLine) {
                // Where to reach the service, for whoever started it from a terminal.
                QString where = AddressText(Listener.localAddress, Listener.localPort);
                std::printf("[Listen]: %s\n", where.c_str());
                std::fflush(stdout);
            }
            LogLine("[Socket Service]: Started!");
            ShowStatus();
        } else {
            LogLine("Listen Failed!");
            WaitSeconds(1);
        }
        return sys::Now();
    }

    // Wait for the listener or any served connection, instead of a fixed sleep: a pass runs as
    // soon as there is something to do. The system keeps the set of what is watched, so a pass
    // costs nothing for the connections that wait.
    const int listenHandle = Listener.handle;
    const bool resting = std::chrono::steady_clock::now() < listenerRestUntil_;
    if (resting == listenerWatched_ &&
        sys::Net().WatchReady(readySet_, sys::ReadyOp::kChange, listenHandle,
                              resting ? 0 : sys::kPollRead, false, kListenerTag))
        listenerWatched_ = !resting;
    sys::ReadyEvent events[kEventsPerWait];
    // The window may take the lock while the pass waits.
    int32_t depth = ReleaseLock();
    int n = WaitForEvents(events, kEventsPerWait);
    RetakeLock(depth);
    bool listenerReady = false;
    if (n < 0) {
        // Nothing is known: every connection has a look.
        for (int32_t i = 0; i < Waiting.count; ++i) Waiting.At<QDownloader>(i)->Ready = true;
    }
    for (int i = 0; i < n; ++i) {
        if (events[i].tag == kListenerTag) {
            listenerReady = true;
            continue;
        }
        // Reported once: the connection is watched again only when it waits again.
        auto* r = reinterpret_cast<QDownloader*>(static_cast<uintptr_t>(events[i].tag));
        r->Ready = true;
        r->Watch = 0;
    }
    if (listenerReady && !resting && Listener.listening && Listener.handle == listenHandle)
        AcceptPending(sys::Now());
    return sys::Now();
}

int QTracker::WaitForEvents(sys::ReadyEvent* events, int max) {
    int n = 0;
    if (lastWaitReady_ && SpinWaitUs > 0 && mayKeepLooking_) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SpinWaitUs);
        while ((n = sys::Net().WaitReady(readySet_, events, max, 0)) == 0 &&
               std::chrono::steady_clock::now() < until)
            sys::YieldThread();
    }
    if (n == 0) n = sys::Net().WaitReady(readySet_, events, max, WaitSliceMs);
    lastWaitReady_ = n > 0;
    return n;
}

bool QTracker::OpenReadySet() {
    if (readySet_ < 0) readySet_ = sys::Net().OpenReadySet();
    return readySet_ >= 0;
}

void QTracker::CloseReadySet() {
    if (readySet_ >= 0) sys::Net().Close(readySet_);
    readySet_ = -1;
    listenerWatched_ = false;
}

void QTracker::Watch(QDownloader* r) {
    if (!r->Socket || r->Socket->handle < 0 || readySet_ < 0) return;
    const uint16_t wanted = r->Socket->sendLength > 0 ? sys::kPollWrite : sys::kPollRead;
    if (r->Watch == wanted) return;
    const sys::ReadyOp op = r->Watched ? sys::ReadyOp::kChange : sys::ReadyOp::kAdd;
    if (sys::Net().WatchReady(readySet_, op, r->Socket->handle, wanted, true,
                              reinterpret_cast<uintptr_t>(r))) {
        r->Watched = true;
        r->Watch = wanted;
    } else {
        r->Ready = true;  // not watched: the next pass has a look anyway
    }
}

void QTracker::Unwatch(int handle) {
    if (readySet_ >= 0)
        sys::Net().WatchReady(readySet_, sys::ReadyOp::kRemove, handle, 0, false, 0);
}

void QTracker::ShedConnections() {
    if (!shortOfDescriptors_) {
        shortOfDescriptors_ = true;
        LogLine("[Socket Service]: No Free Descriptor!");
    }
    // The spare descriptor makes room to take each waiting connection and close it at once: its
    // client hears so now, and the queue stays free for the time a served connection closes.
    for (int k = 0; k < kAcceptsPerPass && spareHandle_ >= 0; ++k) {
        sys::CloseFile(spareHandle_);
        int fd = sys::Net().Accept(Listener.handle, nullptr, nullptr);
        if (fd >= 0) sys::Net().Close(fd);
        spareHandle_ = sys::OpenSpareHandle();
        if (fd < 0) break;
    }
    // Without even the spare back, the listener rests a moment instead of waking every pass.
    if (spareHandle_ < 0)
        listenerRestUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
}

void QTracker::AddConnection(int fd, uint32_t address, int port, int64_t now) {
    auto* s = new QSocket;
    s->handle = fd;
    s->peerAddress = address;
    s->peerPort = port;
    s->connected = true;
    s->localAddress = Listener.localAddress;
    s->localPort = Listener.localPort;
    s->connectTime = now;
    s->resetIfSilent = true;
    s->closesAfterSend = true;  // every reply ends with the connection
    char dotted[20];
    s->host = QString(FormatDottedAddress(dotted, address));
    auto* r = new QDownloader(s, this);
    r->Time = now;
    r->Ready = true;  // the request often arrives with the connection
    Waiting.Add(r);
    if (ConsoleOutput()) {
        // A line a connection: composed in one buffer, its date text made once a second.
        if (now != lineSecond_) {
            lineDate_ = FormatDateTime(now);
            lineSecond_ = now;
        }
        char where[40];
        char line[128];
        std::snprintf(line, sizeof line, "[Socket Added]: %s [%s]",
                      FormatAddress(where, s->peerAddress, s->peerPort), lineDate_.c_str());
        LogLine(line);
    }
}

void QTracker::AcceptFailed(int error) {
    // Out of descriptors is no fault of the listener: it stays, and the service waits for a
    // connection to close. Any other failure closes it.
    if (error == EMFILE || error == ENFILE) {
        ShedConnections();
        return;
    }
    Listener.Close();
    Listening = false;
    LogLine("[Socket Service]: Closed!");
}

void QTracker::AcceptPending(int64_t now) {
    // On the service thread alone: an accept costs less than waking a helper to make it.
    bool any = false;
    int error = 0;
    for (int32_t k = 0; k < kAcceptsPerPass; ++k) {
        uint32_t address = 0;
        int port = 0;
        const int fd = sys::Net().Accept(Listener.handle, &address, &port);
        if (fd == sys::kSocketWouldBlock) break;
        if (fd < 0) {
            error = errno;
            break;
        }
        AddConnection(fd, address, port, now);
        any = true;
    }
    if (any) {
        shortOfDescriptors_ = false;
        if (spareHandle_ < 0) spareHandle_ = sys::OpenSpareHandle();
    }
    if (error != 0) AcceptFailed(error);
}

bool QTracker::Retire(QDownloader* r, int64_t now) {
    if (r->IsEntry()) {  // its job holds the peer now
        delete r;
        return true;
    }
    if (r->IsDead() || (r->Socket && now - r->Time > ConnectionExpired)) {
        r->Close(true);
        return true;
    }
    return false;
}

bool QTracker::ServeClients(int64_t now) {
    QLockGuard g(lock);
    // With the helpers up, the reads of the ready connections are made side by side first, and
    // the replies made in the pass leave together after it. A reply that waits for the others
    // is one still leaving, as a full socket buffer would keep it: the record joins once it has
    // left, in the order of the list, and no client sees its reply end before it joined.
    const bool shared = Workers.Up();
    std::vector<QDownloader*> batch;
    if (shared) {
        for (int32_t i = 0; i < Waiting.count; ++i) {
            auto* r = Waiting.At<QDownloader>(i);
            if (r && r->Ready && !r->IsEntry() && r->Socket && r->Socket->handle >= 0 &&
                r->Socket->sendLength == 0)
                batch.push_back(r);
        }
        Workers.Run(
            static_cast<int32_t>(batch.size()),
            [&](int32_t k) { batch[static_cast<size_t>(k)]->ReadRequestAhead(); }, SharedBatchMin);
        batch.clear();
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < Waiting.count; ++i) {
        auto* r = Waiting.At<QDownloader>(i);
        if (!r) continue;
        if (!r->IsEntry()) {
            // Only a connection that is ready, or whose time may be up, has anything to do.
            r->DeferSend = shared;
            if (r->Ready || !r->Socket || r->Socket->handle < 0 || now - r->Time > SocketTimeout)
                r->HandleRequest(now);
            r->DeferSend = false;
            r->Ready = false;
        }
        if (r->SendDeferred) {
            batch.push_back(r);
        } else if (Retire(r, now)) {
            continue;
        }
        Waiting.items[kept++] = r;
    }
    Waiting.count = kept;
    if (!batch.empty()) {
        Workers.Run(
            static_cast<int32_t>(batch.size()),
            [&](int32_t k) { batch[static_cast<size_t>(k)]->SendDeferredReply(); }, SharedBatchMin);
        kept = 0;
        for (int32_t i = 0; i < Waiting.count; ++i) {
            auto* r = Waiting.At<QDownloader>(i);
            if (r->SendDeferred) {
                r->EndDeferredReply();
                if (Retire(r, now)) continue;
            }
            Waiting.items[kept++] = r;
        }
        Waiting.count = kept;
    }
    // What still waits is watched for what it waits for: its request, or room for its reply.
    for (int32_t i = 0; i < Waiting.count; ++i) {
        auto* r = Waiting.At<QDownloader>(i);
        if (!r->IsEntry() && !r->Ready) Watch(r);
    }
    Closer.Kick();
    return true;
}

bool QTracker::SweepJobs(int64_t now) {
    QLockGuard g(lock);
    // A job made by an announce whose reply is still leaving has no entry yet: keep it while a
    // served connection points to it.
    for (int32_t i = 0; i < Waiting.count; ++i) {
        auto* r = Waiting.At<QDownloader>(i);
        if (r && r->Job) r->Job->InService = true;
    }
    int64_t sum = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < Jobs.count; ++i) {
        auto* job = Jobs.At<QTorrentJob>(i);
        if (!job) continue;
        job->ExpirePeers(now, ConnectionExpired);
        if (!job->Peers.empty() || job->InService) {
            job->InService = false;
            sum += static_cast<int64_t>(job->Peers.size());
            Jobs.items[kept++] = job;
        } else {
            UnindexJob(job);
            SaveJob(job);
        }
    }
    Jobs.count = kept;
    Dispatch(std::move(drops_));
    drops_.clear();
    // The memory of many expired peers goes back to the system, not only to the allocator, so
    // that the program shrinks again after a load.
    if (tablePeers_ > sum) releasedPeers_ += tablePeers_ - sum;
    if (releasedPeers_ >= kTrimAfterPeers || (sum == 0 && releasedPeers_ > 0)) {
        sys::ReleaseFreeMemory();
        releasedPeers_ = 0;
    }
    tablePeers_ = sum;
    JobCount = kept;
    PeerCount = static_cast<int32_t>(sum);
    return true;
}

bool QTracker::PeriodicSave(int64_t now) {
    QLockGuard g(lock);
    if (Writer.HasFailures()) MarkFailed(Writer.TakeFailures());
    if (SaveInterval <= 0) {
        saveCursor_ = -1;
        return true;
    }
    if (now == 0) return SaveAll();
    // A save per slot of the interval, whichever second of it the first pass sees.
    int64_t slot = now / SaveInterval;
    bool due = slot != lastSaveSlot_;
    lastSaveSlot_ = slot;
    if (!Writer.Up()) return due ? SaveAll() : true;
    if (due && saveCursor_ < 0) {
        AppendSlash();
        if (SavePath.IsEmpty() || !ForceFolder(SavePath.c_str(), true)) return true;
        saveCursor_ = 0;
    }
    if (saveCursor_ < 0) return true;
    // Only the bytes are taken here, a slice a pass; the writer thread writes them while the
    // passes go on. A job that a sweep moves past the cursor stays changed for the next save.
    QStateBatch batch;
    saveCursor_ = TakeChanged(batch, saveCursor_, true);
    Dispatch(std::move(batch));
    return true;
}
