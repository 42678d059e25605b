#include "client/core/qimport.h"

#include <unistd.h>

#include "client/core/qbencodefile.h"
#include "client/core/qclientcore.h"
#include "engine/qitemtag.h"
#include "engine/qpaths.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "storage/sha1.h"
#include "toolkit/qbencode.h"
#include "toolkit/qutility.h"

namespace {

// Only a regular file is read: a FIFO or a device named as a torrent would block the window
// or never end.
bool IsRegularFile(const QString& path) {
    return !path.IsEmpty() && sys::IsRegularFile(path.c_str());
}

QString WithTrailingSlash(const QString& folder) {
    if (folder.IsEmpty() || folder.text[folder.length - 1] == '/') return folder;
    return QString::ConcatCStr(folder, "/");
}

// The source is a file: use it in place when it lies in the torrent folder, else copy it there
// under a fresh name; a failed copy leaves the job on the user's file.
void CopyIntoTorrentFolder(QItemTagEx& entry, const QString& programFolder) {
    QString folder = GetPathDirectory(entry.Torrent);
    if (folder.IsEmpty()) {
        // A bare file name is read from the program folder, and the entry keeps the full path.
        folder = programFolder;
        entry.Torrent = QString::Concat(programFolder, entry.Torrent);
    }
    entry.LocalTorrent = entry.Torrent;
    folder = WithTrailingSlash(folder);
    const QString store = WithTrailingSlash(TorrentFolder());
    // The file system tells letter case apart, so a folder that differs only in case is
    // another folder.
    if (folder == store) return;
    if (!IsRegularFile(entry.Torrent)) return;
    QString copy = MakeUniqueFileName(store, nullptr);
    if (copy.IsEmpty()) return;
    if (sys::CopyFile(entry.Torrent.c_str(), copy.c_str(), false)) entry.LocalTorrent = copy;
}

}  // namespace

QItemTagEx* ImportTorrentFile(QItemTagEx* entry, bool running) {
    if (!entry || entry->Torrent.IsEmpty()) return nullptr;
    const QString programFolder = QString(std::string_view(sys::ProgramFolder()));
    // A derived folder is created as well: copies into a missing folder would all fail.
    if (TorrentFolder().IsEmpty()) SetTorrentFolder(QString::ConcatCStr(programFolder, "Torrent/"));
    if (!entry->LocalTorrent.IsEmpty() && !sys::PathExists(entry->LocalTorrent.c_str()))
        entry->LocalTorrent.Clear();

    if (entry->LocalTorrent.IsEmpty()) {
        if (entry->IsLink)
            entry->LocalTorrent = MakeUniqueFileName(WithTrailingSlash(TorrentFolder()), nullptr);
        else
            CopyIntoTorrentFolder(*entry, programFolder);
    }
    if (entry->ExStartTime == 0) entry->ExStartTime = static_cast<int32_t>(sys::Now());
    if (!running && (entry->IsLink || IsRegularFile(entry->LocalTorrent))) entry->LoadTorrentInfo();
    return entry;
}

namespace {

// The whole of a torrent file that may be read: a regular file, not empty, within the limit,
// whose first bytes can begin a torrent. The limit is the one the job loads its torrent under:
// a torrent this side cannot read would be a job that learns its info hash only once it runs,
// past the check for a twin.
bool ReadTorrentFile(const char* path, std::string& text) {
    return ReadBencodedFile(path, QWorkThread::kMaxTorrentFileBytes, text);
}

}  // namespace

QTorrentFileCheck CheckTorrentFile(const char* path) {
    QTorrentFileCheck check;
    std::string text;
    if (!ReadTorrentFile(path, text)) return check;
    // One parse gives the verdict and the hash: the torrent may be as large as the job loads.
    QDictionaryElement tree;
    check.Parses = tree.Parse(text.data(), int32_t(text.size())) >= 1;
    // The same bytes the job hashes when it loads the torrent, so both give one text.
    QElement* info = check.Parses ? tree.ValueOf("info") : nullptr;
    if (!info || info->GetType() != etDictionary || !info->IsValid() || !info->source ||
        info->encodedLength < 2)
        return check;
    uint8_t digest[20];
    Sha1Digest(info->source, size_t(info->encodedLength), digest);
    check.InfoHash = UrlEncode(digest, 20);
    return check;
}

QString TorrentInfoHashText(const QString& path) {
    return CheckTorrentFile(path.c_str()).InfoHash;
}

void QClientCore::LearnInfoHash(QItemTagEx* entry) {
    if (!entry) return;
    // A hash the entry carries is the one its job computed from this very copy.
    if (entry->ExInfoHash.IsEmpty()) entry->ExInfoHash = TorrentInfoHashText(entry->LocalTorrent);
    entry->InfoHashPending = entry->ExInfoHash.IsEmpty();
}

bool DeleteFileIfExists(const QString& path) {
    if (path.IsEmpty() || ::access(path.c_str(), F_OK) != 0) return false;
    return ::unlink(path.c_str()) == 0;
}

void DeleteJobSideFiles(const QString& local) {
    if (local.IsEmpty()) return;
    for (const char* ext : {".bits", ".part", ".seeds"})
        DeleteFileIfExists(QString::ConcatCStr(local, ext));
}
