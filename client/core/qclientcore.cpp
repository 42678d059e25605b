/*
 * Holds the window-independent work of the client core: folder setup and the paths under the
 * program folder, lookups and duplicate checks on the job list, admission of new entries, applying
 * the options, and the download folder list. A new job takes a fixed road. NewJobEntry copies the
 * default options, then AddTorrentFile rejects the entry by source and then by info hash before
 * appending it, and DeleteRefusedCopy cleans up after a refusal. JobList owns its entries, so the
 * destructor and ClearJobs free them through DeleteEntry. Window effects go through Host, which is
 * tested for null before each call.
 */
#include "client/core/qclientcore.h"

#include <strings.h>

#include "client/core/qconfigfile.h"
#include "client/core/qimport.h"
#include "engine/qdictio.h"
#include "engine/qengineoptions.h"
#include "engine/qpaths.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qfile.h"

bool StartupComplete = false;
std::atomic<bool> CheckNewVersionEnabled{true};

namespace {

bool DeleteEntry(void* item, int32_t, void*) {
    delete static_cast<QItemTagEx*>(item);
    return true;
}

bool SameTextIgnoringCase(const QString& a, const QString& b) {
    // Two empty texts match and one empty text does not. Otherwise the lengths must agree before
    // strncasecmp compares that many bytes, so "ABC" matches "abc" but not "abcd".
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return a.length == b.length && ::strncasecmp(a.text, b.text, a.length) == 0;
}

// The new job's options: the defaults ("FOption") without the per-torrent texts.
void CopyJobTemplate(const QAppOption& options, QJobOption& target) {
    target = options.FOption;
    target.Comment.Clear();
    target.Refer.Clear();
    target.Rename.Clear();
    // Requests act on one start of one job; a template never carries them.
    target.Control.RedownloadRequest = target.Control.RecheckRequest =
        target.Control.FastCheckRequest = false;
}

}  // namespace

bool HasMonitoredExtension(const std::string& text, const std::string& list) {
    size_t dot = text.rfind('.');
    // Rejects an empty list, a text without a dot, and a trailing dot. ext keeps its dot, so
    // "a.torrent" gives ".torrent".
    if (list.empty() || dot == std::string::npos || dot + 1 >= text.size()) return false;
    const std::string ext = text.substr(dot);
    // A run of the list counts only as a whole item: at the list's start or after a ";", and
    // followed by a ";" or the list's end.
    for (size_t at = list.find(ext); at != std::string::npos; at = list.find(ext, at + 1)) {
        size_t after = at + ext.size();
        // With list ".txt;.torrent", the match starts at 5 after a ";" and ends at 13, the list's
        // size, so it counts. In ".torrents" it starts at 0, but list[8] is "s", and the search
        // from at + 1 finds no other match.
        if ((at == 0 || list[at - 1] == ';') && (after == list.size() || list[after] == ';'))
            return true;
    }
    return false;
}

int32_t QStringListIndexOf(const QStringList& list, const QString& text, bool ignoreCase) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        const QString* item = list.Get(i);
        if (!item) continue;
        if (ignoreCase ? SameTextIgnoringCase(*item, text) : *item == text) return i;
    }
    return -1;
}

QClientCore::QClientCore(QClientHost* host) : Host(host) {}

QClientCore::~QClientCore() {
    // Every entry's destructor waits for its thread.
    JobList.ForEachAndFree(&DeleteEntry, nullptr);
    delete ConfigRoot;
}

void QClientCore::InitFolders(const QString& programFolder) {
    ProgramFolder = programFolder;
    dictio::EnsureTrailingSeparator(ProgramFolder);
    TorrentFolder = QString::ConcatCStr(ProgramFolder, "Torrent/");
    DefaultFolder = UserDownloadFolder();
    // Without a home folder the downloads go beside the program.
    if (DefaultFolder.IsEmpty()) DefaultFolder = QString::ConcatCStr(ProgramFolder, "Downloads/");
}

QString QClientCore::ConfigFilePath() const {
    return QString::ConcatCStr(ProgramFolder, "config.torrent");
}

QString QClientCore::UserIniPath() const {
    return QString::ConcatCStr(ProgramFolder, "user.ini");
}

QString QClientCore::LanguageFolderPath() const {
    return QString::ConcatCStr(ProgramFolder, "language/");
}

QItemTagEx* QClientCore::JobAt(int32_t index) const {
    return index >= 0 && index < JobList.count ? JobList.At<QItemTagEx>(index) : nullptr;
}

bool QClientCore::StopAllJobs() {
    // Every thread is told first, so that all of them wind down together.
    for (int32_t i = 0; i < JobList.count; ++i)
        if (QItemTagEx* e = JobAt(i)) e->RequestStop();
    // The short pause between the two passes lets the threads already asked to stop begin winding
    // down before Stop waits on each one.
    sys::Sleep(20);
    for (int32_t i = 0; i < JobList.count; ++i)
        if (QItemTagEx* e = JobAt(i)) e->Stop();
    return true;
}

void QClientCore::ClearJobs(bool freeEntries) {
    StopAllJobs();
    if (freeEntries) JobList.ForEachAndFree(&DeleteEntry, nullptr);
    // The counters are reset whether or not the entries are kept.
    SeedingCount = DownloadingCount = QueuedDownloadCount = ScheduledCount = RunningCount = 0;
}

bool QClientCore::JobWithSourceExists(const QString& source) const {
    if (source.IsEmpty()) return true;
    for (int32_t i = 0; i < JobList.count; ++i) {
        const QItemTagEx* e = JobAt(i);
        // Entries without a source are skipped before either field is compared, so a stored copy
        // alone never matches.
        if (!e || e->Torrent.IsEmpty()) continue;
        if (SameTextIgnoringCase(source, e->Torrent) ||
            SameTextIgnoringCase(source, e->LocalTorrent))
            return true;
    }
    return false;
}

bool QClientCore::JobWithInfoHashExists(const QString& infoHash, const QItemTagEx* except) const {
    if (infoHash.IsEmpty()) return false;
    for (int32_t i = 0; i < JobList.count; ++i) {
        const QItemTagEx* e = JobAt(i);
        // Pending entries are left out because their hash is not known yet; except keeps an entry
        // from matching itself.
        if (e && e != except && !e->InfoHashPending && e->ExInfoHash == infoHash) return true;
    }
    return false;
}

bool QClientCore::AddTorrentFile(QItemTagEx* entry) {
    if (!entry || entry->Torrent.IsEmpty() || entry->LocalTorrent.IsEmpty() ||
        entry->Option.SaveTo.IsEmpty())
        return false;
    // The same torrent under another name is the same job: two jobs on one set of files would
    // write, check, move and delete each other's data.
    bool exists = JobWithSourceExists(entry->Torrent);
    if (!exists) {
        // The hash is learned only for a new source; in the check that follows, an empty hash
        // never counts as a duplicate.
        LearnInfoHash(entry);
        exists = JobWithInfoHashExists(entry->ExInfoHash);
    }
    if (exists) {
        if (Host) Host->ShowJobExists();
        return false;
    }
    // From here JobList owns the entry; on every earlier return the caller still owns it.
    JobList.Add(entry);
    if (Host) Host->ShowNewJobRow(entry);
    // Auto-save runs on every EverySave-th entry, so with EverySave 5 it runs at 5, 10 and 15
    // jobs. The > 0 test keeps the modulo from dividing by zero.
    if (AppOption.AutoSave && AppOption.EverySave > 0 && JobList.count % AppOption.EverySave == 0 &&
        Host)
        Host->SaveJobList();
    // Sites are recorded only for link jobs added after start-up, taken from the referrer when one
    // is set and from the link otherwise.
    if (StartupComplete && AppOption.Collect && entry->IsLink && Host)
        Host->AddSiteFromUrl(entry->Option.Refer.IsEmpty() ? entry->Torrent : entry->Option.Refer);
    return true;
}

bool QClientCore::DeleteRefusedCopy(const QItemTagEx& entry) const {
    const QString& copy = entry.LocalTorrent;
    // The import copies only into the torrent folder, and only when the source lies elsewhere;
    // a stored copy equal to the source is the user's file.
    if (copy.IsEmpty() || copy == entry.Torrent || ::TorrentFolder().IsEmpty() ||
        !(GetPathDirectory(copy) == ::TorrentFolder()) || JobWithSourceExists(copy))
        return false;
    // Reached only when every guard has passed. The guard tests the global ::TorrentFolder(), not
    // the member of the same name.
    return DeleteFileIfExists(copy);
}

void QClientCore::CopyDefaultJobOptions(QJobOption& target) const {
    CopyJobTemplate(AppOption, target);
}

QItemTagEx* QClientCore::NewJobEntry(const QString& source, const QString& comment,
                                     const QString& referrer) const {
    return NewJobEntry(&AppOption, source, comment, referrer);
}

QItemTagEx* QClientCore::NewJobEntry(const QAppOption* options, const QString& source,
                                     const QString& comment, const QString& referrer) {
    auto* e = new QItemTagEx;
    // Without options, the entry keeps QJobOption's own defaults, and the source, comment and
    // referrer are still set.
    if (options) CopyJobTemplate(*options, e->Option);
    e->Torrent = source;
    e->Option.Comment = comment;
    e->Option.Refer = referrer;
    return e;
}

void QClientCore::ApplyOptions() {
    ApplyEngineOptions(AppOption);
    // Copied into the atomic so that the update-check thread sees it without a lock.
    CheckNewVersionEnabled = AppOption.CheckNewVersion;
    TorrentFolder = AppOption.TorrentPath.IsEmpty() ? QString::ConcatCStr(ProgramFolder, "Torrent/")
                                                    : AppOption.TorrentPath;
    // The separator is ensured before SetTorrentFolder, whether TorrentPath was given with a
    // trailing "/" or without one.
    dictio::EnsureTrailingSeparator(TorrentFolder);
    SetTorrentFolder(TorrentFolder);
}

void QClientCore::AddDownloadFolder(const QString& folder) {
    // A folder that cannot be created changes nothing. A folder already listed still becomes
    // LastFolder but is not added to PathList a second time.
    if (folder.IsEmpty() || !ForceFolder(folder.text, true)) return;
    LastFolder = folder;
    if (QStringListIndexOf(PathList, folder) >= 0) return;
    PathList.Add(folder.text, folder.length, 0);
}

void QClientCore::SetDefaultFolder(const QString& folder) {
    if (folder.IsEmpty() || folder == DefaultFolder) return;
    DefaultFolder = folder;
    dictio::EnsureTrailingSeparator(DefaultFolder);
    ForceFolder(DefaultFolder.text, true);
}

bool QClientCore::LoadPathList() {
    // The list is rebuilt from scratch, so a missing or non-container "PathList" leaves it empty
    // and returns false.
    PathList.Clear();
    QElement* list = dictio::After(ConfigRoot, "PathList");
    if (dictio::IsContainer(list)) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            QElement* item = list->ChildAt(i);
            if (!item || !item->IsValid() || item->valid != etInteger) continue;
            QString folder = ElementToQString(item);
            if (folder.IsEmpty()) continue;
            dictio::EnsureTrailingSeparator(folder);
            PathList.Add(folder.text, folder.length, 0);
        }
    }
    return PathList.Count() > 0;
}

QDictionaryElement* QClientCore::PathListToElement() const {
    QDictionaryElement* d = NewDictionaryElement();
    for (int32_t i = 0; i < PathList.Count(); ++i) {
        const QString* s = PathList.Get(i);
        if (s && !s->IsEmpty()) d->Add(s->text, s->length, 0);
    }
    return d;
}
