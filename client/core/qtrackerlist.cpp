#include "client/core/qtrackerlist.h"

#include <memory>

#include "platform/sys/sysfile.h"

namespace {

// The element that follows `key` in the root, or null.
QElement* ValueAfterKey(QElement* root, const char* key) {
    QElement* item = root ? root->Find(key) : nullptr;
    return item ? root->Next(item) : nullptr;
}

}  // namespace

QString TrackerListFilePath(const QString& programFolder) {
    return QString::ConcatCStr(programFolder, "tracker.torrent");
}

void LoadTrackerListFromElement(QAnnounceList& list, QElement* root) {
    QElement* trackers = ValueAfterKey(root, "Tracker");
    if (!trackers) return;
    list.LoadFromElement(trackers, 0);
    QElement* names = ValueAfterKey(root, "Name");
    if (!names) return;
    for (int32_t i = 0, n = names->Count(); i < n; ++i) {
        QAnnounce* item = list.Get(i);
        QElement* name = names->ChildAt(i);
        if (!item || !name || name->GetType() != etInteger || !name->IsValid()) break;
        // A single blank is how an empty name is stored; it stays a blank.
        item->name = ElementToQString(name);
    }
}

void LoadTrackerList(QAnnounceList& list, const char* path) {
    std::unique_ptr<QElement> root(LoadBencodeFile(path));
    LoadTrackerListFromElement(list, root.get());
}

bool EncodeTrackerList(QAnnounceList& list, QMemoryStream& out) {
    std::unique_ptr<QElement> tree(list.SaveToElement(nullptr));
    // Without trackers the file still says so: an untouched old file would bring the deleted
    // trackers back at the next start.
    if (!tree) tree.reset(NewDictionaryElement());
    return tree && BencodeEncode(tree.get(), out) && out.length > 0;
}

bool SaveTrackerList(QAnnounceList& list, const char* path) {
    QMemoryStream out;
    if (!path || !*path || !EncodeTrackerList(list, out)) return false;
    return sys::ReplaceFileContents(path, out.data, out.length);
}
