// The job's service points and the window's requests they take up, and the storage's notices.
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

// The job's service points. The window's requests are taken up there in two steps: those that
// any service point may take, and those that only the loop's own may. Inside a storage pass (a
// write, a fill or a check) the connection whose block is written and the files the write maps
// onto may be lower on the stack: a request that deletes or closes connections, or changes the
// trackers or the file selection, would pull them from under the pass, so it waits for the loop.

bool QWorkThread::ServicePoint() {
    return Service(true);
}

bool QWorkThread::StorageServicePoint() {
    return Service(false);
}

bool QWorkThread::Service(bool inLoop) {
    QLockGuard g(lock);
    if (threadId != 0 && busy == 0) {
        busy = 1;
        TakeUpRequests(inLoop);
        busy = 0;
    }
    WaitWhilePausedPublishing();
    return threadId == 0 || stop;
}

void QWorkThread::WaitWhilePausedPublishing() {
    if (!pause) return;
    // A paused job still builds the pages the window asks for, from its own figures; they
    // would otherwise stay as they were last built, perhaps at the job's start. The first
    // round of a paused transfer builds every page, so that one the window did not show
    // while the job ran reads where it paused as soon as it is shown. Nothing else is taken
    // up here: paused inside a storage pass, a request applied now would act under the pass.
    bool first = true;
    while (threadId != 0 && !stop && pause) {
        PublishStatus(status.State == jsRunning || ViewsAsked(), first);
        first = false;
        lock.Unlock();
        sys::Sleep(1000);
        lock.Lock();
    }
    // The user resumed, the fault presumably cleared: refused pieces may be fetched at once.
    writeBackOff.clear();
}

void QWorkThread::ApplyPendingChanges() {
    QLockGuard g(lock);
    TakeUpRequests(true);
}

void QWorkThread::TakeUpRequests(bool inLoop) {
    ApplyAnywhereChanges();
    if (inLoop) ApplyLoopChanges();
    PublishAskedViews();
}

void QWorkThread::ApplyAnywhereChanges() {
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
}

void QWorkThread::ApplyLoopChanges() {
    if (status.State != jsRunning || !storage.IsValid()) return;
    QJobSharedAccess s = Shared();
    if (s->AllFilesRequest) {
        storage.SetAllSelected(s->AllFilesSelected != 0);
        s->AllFilesRequest = 0;
    }
    if (s->filtersChanged && s->FileFilterList.count > 0) {
        for (int32_t i = 0; i < s->FileFilterList.count; ++i) {
            auto* f = s->FileFilterList.At<QFileFilter>(i);
            if (!f) continue;
            if (f->name.IsEmpty()) {
                if (f->fileNumber >= 0 && f->fileNumber < storage.fileCount &&
                    storage.files[f->fileNumber] && storage.files[f->fileNumber]->length >= 0)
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

void QWorkThread::PublishAskedViews() {
    if (!storage.IsValid()) return;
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
