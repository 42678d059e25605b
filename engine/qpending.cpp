// The window's requests applied at the job's service point, and the storage's notices.
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "storage/qstorageoptions.h"
#include "toolkit/qmemorypool.h"

namespace {

inline void* AsItem(int32_t v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

}  // namespace

void QWorkThread::ApplyPendingChanges() {
    QJobSharedAccess s = Shared();
    if (s->LimitsChanged) {
        // The run's own one-shot requests came with its entry and stay as they were.
        const QJobControl run = limits;
        limits = s->Limits;
        limits.ForceRange();
        limits.RedownloadRequest = run.RedownloadRequest;
        limits.RecheckRequest = run.RecheckRequest;
        limits.FastCheckRequest = run.FastCheckRequest;
        s->LimitsChanged = 0;
    }
    if (!storage.IsValid()) return;
    status.TotalBytes = uint64_t(storage.total);
    status.DoneBytes = uint64_t(storage.doneBytes);
    status.PieceCount = storage.pieceCount;
    status.DonePieces = storage.donePieces;
    status.PieceLength = storage.pieceLength;
    status.StorageProgress =
        uint64_t(storage.allocationProgress != 0 ? storage.allocationProgress : storage.progress);

    // Inside a storage pass these wait: the peer whose block is written, or the files the write
    // maps onto, may be lower on the stack.
    if (status.State == jsRunning && !inStoragePass_) {
        if (s->AllFilesRequest) {
            storage.SetAllSelected(s->AllFilesSelected != 0);
            s->AllFilesRequest = 0;
        }
        if (s->filtersChanged && s->FileFilterList.count > 0) {
            for (int32_t i = 0; i < s->FileFilterList.count; ++i) {
                auto* f = s->FileFilterList.At<QFileFilter>(i);
                if (!f) continue;
                if (f->name.IsEmpty()) {
                    if (f->fileNumber >= 0 && storage.IsValid() &&
                        f->fileNumber < storage.fileCount && storage.files[f->fileNumber] &&
                        storage.files[f->fileNumber]->length >= 0)
                        storage.SetFileSkipped(storage.files[f->fileNumber], f->skip != 0);
                } else if (QPieceFile* file = storage.FindFile(f->name.View())) {
                    storage.SetFileSkipped(file, f->skip != 0);
                }
            }
            UpdateFileLogs(false);
        }
        s->filtersChanged = 0;
        if (s->PeersToClose.count > 0) {
            for (int32_t i = 0; i < peers.count; ++i) {
                auto* p = peers.At<QPeer>(i);
                if (p && p->socket && s->PeersToClose.IndexOf(AsItem(p->serial)) >= 0)
                    p->socket->Close();
            }
            s->PeersToClose.ForEachAndReset(nullptr, nullptr);
        }
        if (s->ResetConnectionsRequest) {
            s->ResetConnectionsRequest = s->UpdatePeersRequest = 0;
            listenSocket.Close();
            peers.ForEachAndReset(&DeletePeerItem, nullptr);
            handshake[0] = 0;
            StartNetwork();
            ApplyAnnounceList();
            storage.trackers.ResetState();
            trackers.ResetState();
        } else if (s->UpdatePeersRequest) {
            s->UpdatePeersRequest = 0;
            ApplyAnnounceList();
            storage.trackers.ResetState();
            trackers.ResetState();
        }
    }

    if (status.PieceCount > 0 && have.IsEmpty()) have.Allocate(status.PieceCount);
    if (status.Name.IsEmpty()) status.Name = storage.name;
    // Outside the transfer nothing else builds a page: a job that checks, or waits on its
    // tracker for an hour of retries, builds the one the window asks for here.
    PublishStatus(ViewsAsked(), false);
}

bool QWorkThread::ViewsAsked() {
    QJobSharedAccess s = Shared();
    return storage.IsValid() &&
           (s->PieceViewWanted || s->FileRowsWanted || s->PeerRowsWanted || s->DetailLinesWanted);
}

void QWorkThread::Notify(const QStorageNotice* n) {
    if (!n) return;
    if (n->noticeClass == ncWriteFailed && n->kind == nkPiece && n->index >= 0) {
        std::string line = EngineText("WRITEFAILED").Str() + std::to_string(n->index) + " (" +
                           storage.writeError.Str() + "), it is fetched again later.";
        WriteLog(QString(std::string_view(line)), lkError);
        writeBackOff[n->index] = int32_t(sys::Now()) + kWriteBackOff;
        return;
    }
    if (n->noticeClass == ncNoSpace && n->kind == nkWhole) {
        WriteLog(StorageText("WHENFREESPACE"), lkError);
        return;
    }
    if (n->noticeClass == ncWriteRefused && n->kind == nkWhole) {
        WriteLog(QString::Concat(StorageText("WHENWRITEREFUSED"), storage.writeError), lkError);
        return;
    }
    if (n->noticeClass == ncPieceMarked && n->kind == nkPiece && n->index >= 0 &&
        storage.IsValid()) {
        int32_t index = n->index;
        have.Set(index, n->had == 1);
        // Both counts at once: the piece that completes the job shows as complete within the
        // tick that verified it.
        status.DonePieces = storage.donePieces;
        status.DoneBytes = uint64_t(storage.doneBytes);
        if (n->had == 1 && storage.IsValid() && storage.progress >= storage.total) {
            inProgress.RemoveAll(AsItem(index));
            pendingHaves.Add(AsItem(index));
        }
        return;
    }
    if ((n->noticeClass == ncPieceMarked || n->noticeClass == ncAllPieces) && n->kind == nkWhole &&
        n->index == 0) {
        have.SetFirst(n->had == 1 ? storage.pieceCount : 0);
        status.DonePieces = storage.donePieces;
        status.DoneBytes = uint64_t(storage.doneBytes);
        status.StorageProgress = uint64_t(storage.progress);
        return;
    }
    if (n->noticeClass == ncCheckPass && n->kind == nkWhole && n->index == 0)
        PublishStatus(n->had != 0, true);
}

bool QWorkThread::SetFileFilter(int32_t fileNumber, uint8_t skip, const QString& name) {
    if (name.IsEmpty() && fileNumber < 0) return false;
    QJobSharedAccess s = Shared();
    bool found = false;
    for (int32_t i = 0; i < s->FileFilterList.count; ++i) {
        auto* f = s->FileFilterList.At<QFileFilter>(i);
        if (!f || f->fileNumber != fileNumber) continue;
        found = true;
        f->skip = skip;
        if (!(f->name == name)) f->name = name;
    }
    if (!found) {
        auto* f = new QFileFilter;
        f->name = name;
        f->fileNumber = fileNumber;
        f->skip = skip;
        s->FileFilterList.Add(f);
    }
    s->filtersChanged = 1;
    return true;
}

void QWorkThread::ApplyAnnounceList() {
    QJobSharedAccess s = Shared();
    if (!s->trackerListChanged) return;
    trackers.Clear();
    for (int32_t i = 0; i < s->trackerList.Count(); ++i) {
        const QString* url = s->trackerList.Get(i);
        if (url) trackers.Add(*url, QString(), 0, 480, 0);
    }
    s->trackerListChanged = 0;
}
