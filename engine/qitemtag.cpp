/*
 * Manages one job entry: QItemTag starts a worker thread on a copy of itself, asks it to stop and
 * takes its published status. QItemTagEx adds list-view fields that status updates refresh and
 * queueing resets. These fields are saved to and loaded from a job entry dictionary by walking one
 * table of field descriptors in a fixed order, with the job options nested under "Option".
 * LoadTorrentInfo fills the size and suggested name from the local torrent file when no size is
 * known yet.
 */
#include "engine/qitemtag.h"

#include <atomic>
#include <string>

#include "engine/qdictio.h"
#include "engine/qpaths.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qfile.h"

using namespace dictio;

namespace {

// Each newly constructed entry takes the next serial.
std::atomic<int32_t> g_entryCounter{0};

// The torrent summary reads at most this much of a torrent file.
constexpr int64_t kSummaryReadLimit = 10485760;

}  // namespace

QItemTag::QItemTag() : EntrySerial(++g_entryCounter) {}

// Copies only what a run needs, over a fresh QParamData base, and carries the serial over so the
// thread's copy has the same serial as its entry.
QItemTag::QItemTag(const QItemTag& from)
    : QParamData(),
      IsLink(from.IsLink),
      Torrent(from.Torrent),
      LocalTorrent(from.LocalTorrent),
      Option(from.Option),
      NameText(from.NameText),
      EntrySerial(from.EntrySerial) {}

QItemTag::~QItemTag() {
    StopThread();
    Status.Reset();
}

void QItemTag::StopThread() {
    if (!Thread) return;
    Thread->StopAndWait();
    delete Thread;
    Thread = nullptr;
}

void QItemTag::SetStatus(const QWorkStatus& published) {
    Status.CopyPublished(published);
    OnStatus(published);
}

bool QItemTag::Start() {
    if (Torrent.IsEmpty() || Torrent.text[0] == 0) return false;
    if (Thread) {
        bool runs;
        {
            QLockGuard g(Thread->lock);
            runs = Thread->threadId != 0 && Thread->running;
        }
        // A thread object that is still running refuses a second start.
        if (runs) return false;
        // The object runs the job again: nothing of the last run may leak into this one.
        Thread->PrepareRun();
    } else {
        Thread = new QWorkThread;
    }
    // A local file name is chosen once and kept for later runs: the torrent path itself for a
    // file, or a new unique name in the torrent folder for a link.
    if (LocalTorrent.IsEmpty()) {
        if (!IsLink)
            LocalTorrent = Torrent;
        else
            LocalTorrent = MakeUniqueFileName(TorrentFolder(), ".torrent");
    }
    // The thread gets its own copy, taken before the control requests are cleared, so redownload,
    // recheck and fast-check requests go to this run only and are not repeated by the next Start.
    auto* copy = new QItemTag(*this);
    Option.Control.RedownloadRequest = false;
    Option.Control.RecheckRequest = false;
    Option.Control.FastCheckRequest = false;
    return Thread->Start(new QThreadParam(copy, true));
}

bool QItemTag::RequestStop() {
    if (!Thread) return false;
    QLockGuard g(Thread->lock);
    // Stop is set only for a thread that has an id; the result tells whether it was set.
    Thread->stop = Thread->threadId != 0;
    return Thread->stop;
}

bool QItemTagEx::Start() {
    NotQueued = true;
    ExFinished = UploadedSinceTick = DownloadedSinceTick = 0;
    if (!QItemTag::Start()) return false;
    // The tracker list is replaced under the shared lock and marked as changed only once the new
    // list is in place.
    if (Thread) {
        QJobSharedAccess s = Thread->Shared();
        s->trackerListChanged = 0;
        s->trackerList.Assign(ExTracker);
        s->trackerListChanged = 1;
    }
    return true;
}

bool QItemTagEx::RequestStop() {
    NotQueued = true;
    return QItemTag::RequestStop();
}

bool QItemTagEx::Stop() {
    NotQueued = true;
    UploadedSinceTick = DownloadedSinceTick = 0;
    return Thread ? Thread->StopAndWait() : false;
}

QItemTagEx::~QItemTagEx() {
    // The base destructor runs afterwards and deletes the thread through StopThread.
    if (Thread) Thread->StopAndWait();
}

void QItemTagEx::OnStatus(const QWorkStatus& p) {
    if (ExStartTime == 0) ExStartTime = static_cast<int32_t>(sys::Now());
    ExDoneTime = p.DoneTime;
    if (!p.Name.IsEmpty()) ExRecommend = p.Name;
    if (!p.InfoHashText.IsEmpty()) ExInfoHash = p.InfoHashText;
    if (p.TotalBytes > 0) ExSize = ClampToInt32(static_cast<int64_t>(p.TotalBytes / 1048576));
    // Percent rounded down, with exact completion forced to 100; for example 1 done byte of 3
    // gives 33.
    if (p.DoneBytes > 0 && p.TotalBytes > 0)
        ExFinished = p.DoneBytes == p.TotalBytes
                         ? 100
                         : static_cast<int32_t>(p.DoneBytes * 100 / p.TotalBytes);
    if (p.PieceCount > 0) ExPieces = p.PieceCount;
    if (p.PieceLength > 0) ExPieceSize = p.PieceLength;
}

bool QItemTagEx::SetQueued1() {
    ExDeleted = NotQueued = false;
    ExFinished = UploadedSinceTick = DownloadedSinceTick = 0;
    Option.Type = jtImmediately;
    Status.State = jsQueued;
    return true;
}

bool QItemTagEx::SetQueued2() {
    SetQueued1();
    Option.Type = jtScheduled;
    Status.State = jsScheduled;
    return true;
}

namespace {

// One item of the job entry dictionary, in the order it is written: a flag, a number (read back
// as 0 outside [low, high]), a text, or a list of names (`tagged`: each with its integer).
struct EntryField {
    // Each table entry sets exactly one of flag, number, text and names; the save and load loops
    // test them in that order, so names is the fallback branch.
    const char* key;
    bool QItemTagEx::*flag;
    int32_t QItemTagEx::*number;
    QString QItemTagEx::*text;
    QStringList QItemTagEx::*names;
    int32_t low;
    int32_t high;
    bool tagged;
};

constexpr EntryField Flag(const char* key, bool QItemTagEx::*f) {
    return {key, f, nullptr, nullptr, nullptr, 0, 0, false};
}
constexpr EntryField Number(const char* key, int32_t QItemTagEx::*f, int32_t low, int32_t high) {
    return {key, nullptr, f, nullptr, nullptr, low, high, false};
}
constexpr EntryField Text(const char* key, QString QItemTagEx::*f) {
    return {key, nullptr, nullptr, f, nullptr, 0, 0, false};
}
constexpr EntryField Names(const char* key, QStringList QItemTagEx::*f, bool tagged) {
    return {key, nullptr, nullptr, nullptr, f, 0, 0, tagged};
}

// The nested job options follow under "Option".
const EntryField kEntryFields[] = {
    Flag("IsLink", &QItemTagEx::IsLink),
    Number("ExSize", &QItemTagEx::ExSize, 1, INT32_MAX),
    Number("ExPieceSize", &QItemTagEx::ExPieceSize, 1, INT32_MAX),
    Number("ExPieces", &QItemTagEx::ExPieces, 1, INT32_MAX),
    Number("ExFinished", &QItemTagEx::ExFinished, 1, 100),
    Flag("ExDeleted", &QItemTagEx::ExDeleted),
    Number("ExStartTime", &QItemTagEx::ExStartTime, INT32_MIN, INT32_MAX),
    Number("ExDoneTime", &QItemTagEx::ExDoneTime, INT32_MIN, INT32_MAX),
    Text("Torrent", &QItemTagEx::Torrent),
    Text("LocalTorrent", &QItemTagEx::LocalTorrent),
    Text("ExRecommend", &QItemTagEx::ExRecommend),
    Text("ExInfoHash", &QItemTagEx::ExInfoHash),
    Names("ExFileList", &QItemTagEx::ExFileList, true),
    Names("ExTracker", &QItemTagEx::ExTracker, false),
};

// A list of scalar items, one a non-empty name; null when it would be empty.
QListElement* NamesList(const QStringList& names, bool withIntegers) {
    QListElement* list = NewListElement();
    for (int32_t i = 0; i < names.Count(); ++i) {
        const QString* s = names.Get(i);
        // Null and empty names are dropped; a tagged list stores each name's tag as the item's
        // integer, an untagged one stores 0.
        if (s && !s->IsEmpty()) list->Add(s->text, s->length, withIntegers ? s->tag : 0);
    }
    // A list left empty is freed and null is returned, and SaveToElement then leaves out the key.
    if (list->Count() > 0) return list;
    delete list;
    return nullptr;
}

void ReadNames(QElement* dict, const char* key, QStringList& names, bool withIntegers) {
    // Cleared first, so a missing key or a value that is not a container leaves the list empty.
    names.Clear();
    QElement* c = After(dict, key);
    if (!IsContainer(c)) return;
    for (int32_t i = 0; i < c->Count(); ++i) {
        QElement* item = c->ChildAt(i);
        QString text = ElementToQString(item);
        int32_t tag = withIntegers && item && item->IsValid() ? ClampToInt32(item->integer) : 0;
        // Items are kept even when their text is empty, so the count matches the stored list.
        names.Add(text.text, text.length, tag);
    }
}

}  // namespace

QDictionaryElement* QItemTagEx::SaveToElement(QDictionaryElement* dict) const {
    QDictionaryElement* d = dict ? dict : NewDictionaryElement();
    for (const EntryField& f : kEntryFields) {
        if (f.flag) {
            PutBool(d, f.key, this->*f.flag);
        } else if (f.number) {
            PutInt(d, f.key, this->*f.number);
        } else if (f.text) {
            PutText(d, f.key, this->*f.text);
        } else if (QListElement* list = NamesList(this->*f.names, f.tagged)) {
            // An empty list leaves its key out.
            d->Add(f.key, -1, 0);
            d->Append(list);
        }
    }
    d->Add("Option", -1, 0);
    d->Append(Option.SaveToElement());
    return d;
}

bool QItemTagEx::LoadFromElement(QElement* e) {
    if (!e) return false;
    for (const EntryField& f : kEntryFields) {
        if (f.flag) {
            this->*f.flag = GetBool(e, f.key, false);
        } else if (f.number) {
            int32_t v = GetInt(e, f.key, 0);
            // Out-of-range numbers read back as 0: an ExFinished of 150 becomes 0, and a negative
            // ExSize also becomes 0.
            this->*f.number = v >= f.low && v <= f.high ? v : 0;
        } else if (f.text) {
            this->*f.text = GetText(e, f.key);
        } else {
            ReadNames(e, f.key, this->*f.names, f.tagged);
        }
    }
    // When the nested options cannot be read they are reset to empty texts, a manual job type and
    // forced control ranges, while the table fields loaded above stay.
    if (!Option.LoadFromElement(After(e, "Option"))) {
        Option.Comment.Clear();
        Option.Refer.Clear();
        Option.Category.Clear();
        Option.SaveTo.Clear();
        Option.Rename.Clear();
        Option.Type = jtManual;
        Option.Control.ForceRange();
    }
    NameText = GetLastPathPart(Torrent, IsLink);
    // An entry without a torrent path counts as not loaded, even though its other fields are
    // already filled.
    return !Torrent.IsEmpty();
}

bool QItemTagEx::LoadTorrentInfo() {
    if (LocalTorrent.IsEmpty()) return false;
    // A known size or a link needs no parsing and counts as success.
    if (ExSize > 0 || IsLink) return true;

    QFile f;
    if (!f.Open(LocalTorrent.text, true)) return false;
    int64_t size = sys::FileSize(f.handle);
    if (size < 1) return false;
    int32_t want = static_cast<int32_t>(size < kSummaryReadLimit ? size : kSummaryReadLimit);
    std::string buf(static_cast<size_t>(want), '\0');
    if (f.ReadAt(buf.data(), want, 0) != want) return false;
    f.Close();
    // Only a bencoded dictionary can be a torrent, so the first byte rejects anything else before
    // parsing.
    if (buf[0] != 'd' && buf[0] != 'D') return false;

    QElement* root = BencodeParse(buf.data(), want);
    if (!root) return false;
    int64_t mib = 0;
    QString name;
    // Outside input: keys are looked up at key positions only.
    auto* rootDict = IsDictionary(root) ? static_cast<QMultiElement*>(root) : nullptr;
    QElement* info = rootDict ? rootDict->ValueOf("info") : nullptr;
    if (IsDictionary(info)) {
        auto* infoDict = static_cast<QMultiElement*>(info);
        name = ElementToQString(infoDict->ValueOf("name"));
        // An info dictionary without "length" describes several files, so its name is a folder and
        // gets a trailing separator.
        if (!name.IsEmpty() && !infoDict->FindKey("length")) EnsureTrailingSeparator(name);
        QElement* pl = infoDict->FindKey("piece length");
        int64_t pieceLength = pl && pl->IsValid() ? pl->integer : 0;
        QElement* pieces = infoDict->ValueOf("pieces");
        // "pieces" holds one 20-byte hash per piece, so its length must be a positive multiple of
        // 20; for example 2000 bytes with a piece length of 262144 gives 100 pieces, 26214400
        // bytes, 25 MiB.
        if (pieceLength > 0 && pieces && pieces->IsValid() && pieces->valid == etInteger &&
            pieces->length >= 20 && pieces->length % 20 == 0) {
            // 128-bit product: a hostile piece length must not wrap the size.
            unsigned __int128 bytes = static_cast<unsigned __int128>(pieces->length / 20) *
                                      static_cast<uint64_t>(pieceLength);
            unsigned __int128 m = bytes / 1048576u;
            mib = m > INT32_MAX ? INT32_MAX : static_cast<int64_t>(m);
        }
    }
    delete root;
    // A torrent under 1 MiB rounds down to 0 and is reported as failure, leaving ExSize and
    // ExRecommend unchanged.
    if (mib <= 0) return false;
    ExSize = ClampToInt32(mib);
    ExRecommend = name;
    return true;
}
