/*
 * Carries out the job list's commands on top of QClientCore. The start commands set the job's type
 * and control flags before calling StartJob. Stop-all tells every job to stop before stopping each
 * one in turn. Reordering edits JobList's item array in place. The delete, launch and folder
 * helpers reach their paths through JobDataPath and check that the path exists first.
 */
#include "client/core/qjobcommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "client/core/qimport.h"
#include "client/core/qjobfiles.h"
#include "engine/qpaths.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"

// A null entry or one without a thread counts as not running.
bool JobThreadRuns(const QItemTagEx* entry) {
    QWorkThread* t = entry ? entry->Thread : nullptr;
    return t && t->Runs();
}

bool RunStartCommand(QClientCore& core, QItemTagEx* entry, QStartCommand command) {
    if (!entry) return false;
    QJobOption& o = entry->Option;
    bool force = false;
    switch (command) {
        case scStart:
            o.Type = jtImmediately;
            break;
        case scSchedule:
            o.Type = jtScheduled;
            break;
        case scUpload:
        case scUploadFastCheck:
            o.Type = jtImmediately;
            o.Control.Reseed = true;
            // A positive ReseedTime the job already has is kept; only zero or below becomes 12.
            if (o.Control.ReseedTime <= 0) o.Control.ReseedTime = 12;
            if (command == scUploadFastCheck) o.Control.FastCheckRequest = true;
            break;
        case scCheckDownloads:
            // The recheck flag is set only for an idle thread. `force` makes StartJob skip the
            // running limit and the queueing, so a check starts even at MaxRunning.
            if (!JobThreadRuns(entry)) o.Control.RecheckRequest = true;
            force = true;
            break;
        case scDownloadAgain:
            // Without force, StartJob may only queue this job.
            if (!JobThreadRuns(entry)) o.Control.RedownloadRequest = true;
            break;
    }
    // The option changes stay on the entry even when StartJob returns false.
    return core.StartJob(entry, force);
}

void StopAllCommand(QClientCore& core) {
    for (int32_t i = 0; i < core.JobList.count; ++i) {
        QItemTagEx* e = core.JobAt(i);
        // The first pass marks running and waiting jobs, so a waiting job leaves its queue's state
        // as StopJob would leave it.
        if (e && (e->SeenRunning || QClientCore::IsWaiting(e))) e->Status.State = jsStopRequested;
    }
    for (int32_t i = 0; i < core.JobList.count; ++i)
        if (QItemTagEx* e = core.JobAt(i)) e->RequestStop();
    // Every thread has been told; a short pause lets them wind down together before the waits.
    sys::Sleep(50);
    for (int32_t i = 0; i < core.JobList.count; ++i) {
        QItemTagEx* e = core.JobAt(i);
        // StopJob keeps RunningCount and SeenRunning in step; entries without a thread are
        // skipped.
        if (e && e->Thread) core.StopJob(e);
    }
}

bool SwapJobEntries(QClientCore& core, QItemTagEx* a, QItemTagEx* b) {
    if (!a || !b || a == b) return false;
    StlList& list = core.JobList;
    if (list.IndexOf(a) < 0 || list.IndexOf(b) < 0) return false;
    // Every occurrence is swapped: [a, x, b] becomes [b, x, a].
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == a)
            list.items[i] = b;
        else if (list.items[i] == b)
            list.items[i] = a;
    }
    return true;
}

bool MoveJobToEnd(QClientCore& core, QItemTagEx* entry, bool top) {
    StlList& list = core.JobList;
    if (!entry || list.IndexOf(entry) < 0) return false;
    // Removing and re-adding puts the entry last. With `top`, the items shift right by one: [a, b,
    // c] with b becomes [a, c, b], then [b, a, c].
    list.Remove(entry);
    list.Add(entry);
    if (top) {
        for (int32_t i = list.count - 1; i > 0; --i) list.items[i] = list.items[i - 1];
        list.items[0] = entry;
    }
    return true;
}

void DeleteJobListFiles(const QItemTagEx& entry) {
    const QString& local = entry.LocalTorrent;
    // The stored torrent goes first, then the files named after it.
    if (local.IsEmpty()) return;
    DeleteFileIfExists(local);
    DeleteJobSideFiles(local);
}

bool DeleteJobData(QClientHost* host, const QItemTagEx& entry) {
    QString path;
    // False for an unsafe or empty data path, or one that does not exist; otherwise DeletePath's
    // result.
    if (JobDataPath(entry, path) != dpOk || path.IsEmpty()) return false;
    if (::access(path.c_str(), F_OK) != 0) return false;
    return DeletePath(host, path);
}

namespace {

bool PathExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string Slashed(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

}  // namespace

QString LaunchTarget(const QItemTagEx* entry) {
    QString path;
    if (!entry || entry->Option.SaveTo.IsEmpty()) return QString();
    // Only an existing data path is returned; otherwise the result is empty.
    if (JobDataPath(*entry, path) != dpOk || !PathExists(path.c_str())) return QString();
    return path;
}

QString ExplorerFolder(const QItemTagEx* entry, const QString& categoryFolder) {
    std::string folder;
    if (entry && !entry->Option.SaveTo.IsEmpty()) {
        const QJobOption& o = entry->Option;
        QString full;
        if (JobDataPath(*entry, full) == dpOk && PathExists(full.c_str())) {
            std::string f = full.c_str();
            // A folder is returned with a trailing '/'; for a file, the folder that holds it is
            // returned.
            folder = IsFolder(f) ? Slashed(f) : f.substr(0, f.rfind('/') + 1);
        }
        // The sub-folder is checked as the data path is, with a stand-in name below it.
        QString probe;
        // The fallbacks run in order: the data path's folder, then the Rename sub-folder below
        // SaveTo, then SaveTo, then the category folder. Each is used only if it is an existing
        // folder.
        if (folder.empty() && !o.Rename.IsEmpty() &&
            ResolveDataPath(o.SaveTo, o.Rename, QString("x"), probe) == dpOk) {
            std::string p = probe.c_str();
            p = p.substr(0, p.rfind('/') + 1);
            if (IsFolder(p)) folder = p;
        }
        if (folder.empty() && IsFolder(o.SaveTo.c_str())) folder = Slashed(o.SaveTo.c_str());
    }
    if (folder.empty() && IsFolder(categoryFolder.c_str()))
        folder = Slashed(categoryFolder.c_str());
    // The result is empty when none of the candidates exists.
    return QString(folder.c_str());
}
