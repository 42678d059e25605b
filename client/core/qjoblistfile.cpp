#include "client/core/qjoblistfile.h"

#include <memory>
#include <string>

#include "client/core/qbencodefile.h"
#include "engine/qitemtag.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qbencode.h"

namespace {

// A job list larger than this is not read whole: the parser counts in 32 bits.
constexpr int64_t kJobListReadLimit = int64_t(1) << 30;

// The element that holds the entries, or null when the tree is not a job list.
QMultiElement* EntriesOf(QElement* root) {
    if (!root || root->GetType() != etDictionary) return nullptr;
    QElement* key = root->Find(kJobListKey);
    QElement* value = key ? root->Next(key) : nullptr;
    if (!value || (value->GetType() != etList && value->GetType() != etDictionary)) return nullptr;
    return static_cast<QMultiElement*>(value);
}

// Loads the text; `isJobList` tells whether it was one (parsed, with the key).
bool LoadText(QClientCore& core, const char* text, int32_t length, bool replace, bool& isJobList) {
    std::unique_ptr<QElement> root(length > 0 ? BencodeParse(text, length) : nullptr);
    QMultiElement* entries = EntriesOf(root.get());
    isJobList = entries != nullptr;
    if (!entries) return core.JobList.count > 0;
    if (replace) {
        core.ClearJobs(true);
        core.DeletedCount = core.JobCount = 0;
    }
    for (int32_t i = 0; i < entries->Count(); ++i) {
        QElement* item = entries->ChildAt(i);
        if (!item || item->GetType() != etDictionary || !item->IsValid()) continue;
        auto entry = std::make_unique<QItemTagEx>();
        if (!entry->LoadFromElement(item)) continue;
        // Once for each entry as it comes in: a job that never ran has no hash in the file.
        QClientCore::LearnInfoHash(entry.get());
        // A merged job that is already one of the list, by source or by torrent, is left out;
        // a list read in place of the old one is taken as it stands.
        if (!replace && (core.JobWithSourceExists(entry->Torrent) ||
                         core.JobWithInfoHashExists(entry->ExInfoHash)))
            continue;
        if (entry->ExDeleted) ++core.DeletedCount;
        ++core.JobCount;
        core.JobList.Add(entry.release());
    }
    return core.JobList.count > 0;
}

}  // namespace

QString JobListFilePath(const QClientCore& core) {
    return QString::ConcatCStr(core.ProgramFolder, "jobs.torrent");
}

bool JobListToText(const QClientCore& core, QMemoryStream& out) {
    std::unique_ptr<QDictionaryElement> root(NewDictionaryElement());
    root->Add(kJobListKey, -1, 1);
    QListElement* list = NewListElement();
    for (int32_t i = 0; i < core.JobList.count; ++i)
        if (QItemTagEx* e = core.JobAt(i))
            if (QDictionaryElement* d = e->SaveToElement(nullptr)) list->Append(d);
    root->Append(list);
    out.Free();
    bool encoded = BencodeEncode(root.get(), out);
    return core.JobList.count == 0 || (encoded && out.length > 0);
}

bool LoadJobListText(QClientCore& core, const char* text, int32_t length, bool replace) {
    bool isJobList = false;
    try {
        return LoadText(core, text, length, replace, isJobList);
    } catch (...) {
        return core.JobList.count > 0;
    }
}

bool LoadJobList(QClientCore& core, const QString& path, bool replace) {
    QString target = path.IsEmpty() ? JobListFilePath(core) : path;
    // A job list is a dictionary as a torrent is: a file chosen by mistake is refused by its
    // first bytes, and a FIFO is not opened, which would hold the window until a writer came.
    std::string text;
    ReadBencodedFile(target.text, kJobListReadLimit, text);
    return LoadJobListText(core, text.data(), int32_t(text.size()), replace);
}

bool LoadStartupJobList(QClientCore& core) {
    QString path = JobListFilePath(core);
    std::string text;
    int64_t size = -1;
    ReadBencodedFile(path.text, kJobListReadLimit, text, &size);
    bool isJobList = false;
    bool loaded = false;
    try {
        loaded = LoadText(core, text.data(), int32_t(text.size()), true, isJobList);
    } catch (...) {
        isJobList = false;
    }
    // Bytes to keep: a regular file that is not empty, or one that could not be opened to tell.
    // A FIFO or a device holds none, and an empty file is an empty list.
    bool hasBytes = size > 0 || (size < 0 && sys::IsRegularFile(path.text));
    if (!isJobList && hasBytes) {
        QString aside = QString::ConcatCStr(path, kUnreadableJobListSuffix);
        sys::RenameFile(path.text, aside.text);
    }
    return loaded;
}

bool SaveJobList(const QClientCore& core, const QString& path) {
    QMemoryStream bytes;
    if (!JobListToText(core, bytes)) return false;
    QString target = path.IsEmpty() ? JobListFilePath(core) : path;
    // No old file yet is no failure. Only a regular file is copied: a FIFO in its place would
    // hold the save, opened to be read, until a writer came; the save replaces it all the same.
    if (core.AppOption.Backup && sys::IsRegularFile(target.text))
        sys::CopyFile(target.text, QString::ConcatCStr(target, ".bak").text, false);
    return sys::ReplaceFileContents(target.text, bytes.data, bytes.length);
}
