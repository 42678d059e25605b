// What the window reads of a running job besides its status: the file rows, the peer rows with
// their bit fields, and the label and value pairs of the detail page. All of it is built on the
// job thread under the job lock and read by the window under the same lock.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qutility.h"

namespace {

// `to` becomes a copy of `from`: bytes copied over an equal size, else replaced.
void CopyBits(QBitField& to, const QBitField& from) {
    if (from.IsEmpty()) {
        to.Free();
    } else if (to.size == from.size && to.bytes) {
        std::memcpy(to.bytes, from.bytes, size_t(from.size));
    } else {
        to.Free();
        to.Or(from);
    }
}

QString Text(const std::string& s) {
    return QString(std::string_view(s));
}

// "%02d:%02d:%02d" of a number of seconds; 0 (and a negative span) as 00:00:00.
std::string Clock(int64_t seconds) {
    // For example, 3725 seconds gives "01:02:05". The hour field is not wrapped, so 360000 seconds
    // gives "100:00:00".
    if (seconds < 0) seconds = 0;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02d:%02d", seconds / 3600,
                  int(seconds / 60 % 60), int(seconds % 60));
    return buffer;
}

}  // namespace

void QWorkThread::UpdateFileLogs(bool update) {
    QJobSharedAccess s = Shared();
    const bool loaded = storage.IsValid();
    const bool complete = IsComplete();
    auto flags = [&](QFileLog* row, QPieceFile* f) {
        // A row is partial for a skipped file of known length. It is complete when the whole job
        // is, or when storage reports the file's piece range as done.
        row->PartFlag = f->skipped && f->length >= 0 ? 1 : 0;
        row->Complete = complete || storage.FilePieceRange(f) ? 1 : 0;
        // A finished file is not written again: its write handle is let go.
        if (row->Complete && f->IsOpen() && !f->readOnly) f->Close();
        row->Open = f->IsOpen() ? 1 : 0;
    };
    // A full build replaces every row, one per non-null file. An update keeps the rows and
    // refreshes their flags by position against storage.files.
    if (!update) {
        s->FileRows.ForEachAndFree(&DeleteFileLogItem, nullptr);
        for (int32_t i = 0; loaded && i < storage.fileCount; ++i) {
            QPieceFile* f = storage.files[i];
            if (!f) continue;
            auto* row = new QFileLog;
            row->Name = f->fullName;
            row->Length = f->length;
            flags(row, f);
            s->FileRows.Add(row);
        }
        return;
    }
    for (int32_t k = 0; k < s->FileRows.count; ++k) {
        auto* row = s->FileRows.At<QFileLog>(k);
        QPieceFile* f = loaded && k < storage.fileCount ? storage.files[k] : nullptr;
        if (!row || !f) continue;
        if (row->Name.IsEmpty()) row->Name = f->fullName;
        flags(row, f);
    }
}

void QWorkThread::UpdatePeerLogs() {
    QJobSharedAccess shared = Shared();
    // Peer rows are rebuilt on each call. Only connections with a handle and a known remote end
    // get a row.
    shared->PeerRows.ForEachAndFree(&DeletePeerLogItem, nullptr);
    const int64_t now = sys::Now();
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (!p || !p->socket || !p->socket->HasHandle() || !p->socket->HasPeer()) continue;
        const QSocket& s = *p->socket;
        auto* row = new QPeerLog;
        row->Incoming = p->incoming;
        row->Address = s.peerAddress;
        row->Port = s.peerPort;
        row->SendQueued = s.sendLength;
        row->SentBytes = s.bytesSent;
        row->ReceivedBytes = s.bytesReceived;
        // Averages are bytes per second since connecting, over at least 1 s; for example, 600000
        // bytes over 300 s gives 2000. With no connect time, they are 0.
        int64_t span = s.connectTime < now ? now - s.connectTime : 1;
        if (span < 1) span = 1;
        auto average = [&](uint64_t total) {
            return s.connectTime == 0 || total == 0 ? 0 : int32_t(total / uint64_t(span));
        };
        row->AverageSent = average(row->SentBytes);
        row->AverageReceived = average(row->ReceivedBytes);
        row->ConnectTime = int32_t(s.connectTime);
        row->Serial = p->serial;
        // A remote counts as complete when the first PieceCount bits of its field are all set.
        row->Complete = s.connectTime != 0 && status.PieceCount > 0 &&
                                p->remotePieces.FirstBitsSet(status.PieceCount)
                            ? 1
                            : 0;
        row->Choked = p->state == psChoked ? 1 : 0;
        // A request list with no storage counts as 0 requests.
        row->OurRequests = p->requests.items ? p->requests.count : 0;
        row->RemoteRequests = p->remoteRequests.items ? p->remoteRequests.count : 0;
        row->ReceiveCapacity = s.receiveCapacity;
        row->SendCapacity = s.sendCapacity;
        CopyBits(row->Pieces, p->remotePieces);
        std::memcpy(row->PeerId, p->id.peerId, 20);
        shared->PeerRows.Add(row);
    }
}

// Availability is the OR of the bit fields in the last built peer rows. It is as current as the
// last UpdatePeerLogs, and true only if the result holds at least one byte.
bool QWorkThread::GetPeersAvailability(QBitField& out) {
    out.Free();
    QJobSharedAccess s = Shared();
    for (int32_t i = 0; i < s->PeerRows.count; ++i)
        if (auto* row = s->PeerRows.At<QPeerLog>(i)) out.Or(row->Pieces);
    return out.size >= 1 && out.bytes;
}

// The first row with the serial gives its copy; an unknown serial leaves out empty and returns
// false.
bool QWorkThread::GetPeerLogBitField(int32_t serial, QBitField& out) {
    if (serial < 0) return false;
    out.Free();
    QJobSharedAccess s = Shared();
    for (int32_t i = 0; i < s->PeerRows.count; ++i) {
        auto* row = s->PeerRows.At<QPeerLog>(i);
        if (!row || row->Serial != serial) continue;
        CopyBits(out, row->Pieces);
        return out.size >= 1 && out.bytes;
    }
    return false;
}

void QWorkThread::BuildDetailLines() {
    QJobSharedAccess s = Shared();
    // Detail lines alternate label and value, each label looked up in the engine texts by its key.
    s->DetailLines.Clear();
    auto pair = [&](const char* key, const QString& value) {
        QString label = EngineText(key);
        s->DetailLines.Add(label.text, label.length, 0);
        s->DetailLines.Add(value.text, value.length, 0);
    };
    auto figures = [](int64_t a, int64_t b, const char* tail = "") {
        return Text(std::to_string(a) + " / " + std::to_string(b) + tail);
    };
    const bool loaded = storage.IsValid();
    pair("TorrentSavedFile", GetTorrentFullPath());
    pair("TorrentTorrentFile", localTorrent);
    if (loaded && storage.creationDate != 0)
        pair("TorrentCreatTime", FormatDateTime(storage.creationDate));
    if (!referrer.IsEmpty()) pair("TorrentRefer", referrer);
    pair("TorrentComment", comment);
    pair("TorrentTracker", storage.trackers.Describe());
    pair("TorrentInfoHash", loaded && storage.infoHash.length >= 20
                                ? UrlEncode(storage.infoHash.data, 20)
                                : QString());
    // Whole kilobytes: a piece length of 16384 shows as 16 KB.
    pair("TorrentPieceSize", Text(std::to_string(status.PieceLength / 1024) + " KB"));
    // Verified bytes past the total would wrap an unsigned difference: nothing is left then.
    const uint64_t left =
        status.TotalBytes > status.DoneBytes ? status.TotalBytes - status.DoneBytes : 0;
    pair("TorrentUnDownloaded",
         Text(std::to_string(left) + " / " + std::to_string(status.TotalBytes)));
    pair("TorrentTotalPieces", figures(status.DonePieces, status.PieceCount));
    // Downloaded and uploaded totals, in whole MiB.
    pair("TorrentTotalSize", Text(std::to_string(status.DownloadedBytes / 1048576) + " / " +
                                  std::to_string(status.UploadedBytes / 1048576)));
    int64_t started;
    {
        // startTime is read under `lock`, held only for the copy.
        QLockGuard nested(lock);
        started = startTime;
    }
    pair("TorrentStartTime", FormatDateTime(started));
    // Time since start, then the estimate, both as hours:minutes:seconds.
    pair("TorrentElasped", Text(Clock(sys::Now() - started) + " / " + Clock(status.Estimate)));
    pair("TorrentAverSpeed",
         figures(status.AverageDownload / 1024, status.AverageUpload / 1024, " (KB/s)"));
    pair("TorrentAllPeers", figures(status.ValidCandidates, status.DonePeers));
    pair("TorrentActivePeers", figures(status.ActivePeers, status.SeedPeers));
    pair("TorrentCachedPieces", QString::SetInt(loaded ? storage.CountCachedPieces() : 0));
    pair("TorrentMyStatus", GetStatusText());
    // The port is appended only while the listening socket has a handle, a local address and is
    // listening.
    if (listenSocket.HasHandle() && listenSocket.localAddress != 0 && listenSocket.listening)
        pair("TorrentLocalServer",
             QString::ConcatCStr(QString::ConcatCStr(status.LocalAddress, "."),
                                 std::to_string(listenSocket.localPort).c_str()));
    else
        pair("TorrentLocalServer", status.LocalAddress);
}
