// The peer cache: the job's usable candidates, kept in the local torrent's ".seeds" file.
#include <cstring>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "toolkit/qbencode.h"
#include "toolkit/qfile.h"

namespace {

// A host name in the cache is looked up for at most this long.
constexpr uint32_t kSeedLookupMs = 3000;

QString SeedsPath(const QString& localTorrent) {
    return QString::ConcatCStr(localTorrent, ".seeds");
}

}  // namespace

bool QWorkThread::ReadWholeFile(const QString& path, QMemoryStream& out) {
    // The stream is emptied first, so every failure leaves it empty.
    out.Free();
    if (path.IsEmpty()) return false;
    QFile f;
    if (!f.Open(path.c_str(), true)) return false;
    int64_t size = sys::FileSize(f.handle);
    // An empty file, or one over the torrent size limit, is not read.
    if (size < 1 || size > kMaxTorrentFileBytes) return false;
    // One extra byte holds a terminating zero, so the text can also be read as a C string; the
    // capacity counts it.
    uint8_t* data = new uint8_t[size_t(size) + 1];
    int32_t got = f.ReadAt(data, int32_t(size), 0);
    f.Close();
    // A short read discards the buffer rather than returning part of the file.
    if (got != int32_t(size)) {
        delete[] data;
        return false;
    }
    data[size] = 0;
    out.data = data;
    out.length = int32_t(size);
    out.capacity = int32_t(size) + 1;
    return true;
}

void QWorkThread::LoadSeeds() {
    // Loading happens only when the engine option to remember seeds is on and the job has a local
    // torrent path.
    if (localTorrent.IsEmpty() || !Engine().RememberSeeds.load()) return;
    QMemoryStream text;
    if (!ReadWholeFile(SeedsPath(localTorrent), text)) return;
    QElement* root = BencodeParse(text.c_str(), text.length);
    if (!root) return;
    QPeerId record;
    for (int32_t i = 0; i < root->Count(); ++i) {
        QElement* entry = root->ChildAt(i);
        if (!entry) break;
        if (entry->GetType() != etDictionary) continue;
        auto* dict = static_cast<QMultiElement*>(entry);
        // The file is the job's own, but read as outside input: keys at key positions only.
        QElement* ip = dict->ValueOf("ip");
        QElement* port = dict->FindKey("port");
        QElement* id = dict->ValueOf("id");
        // An entry is kept only with an ip, a port and a valid id of exactly 20 bytes.
        if (!ip || !port || !id || !id->IsValid() || id->length != 20) continue;
        std::memcpy(record.peerId, id->text, 20);
        record.peerId[20] = 0;
        record.addressText = ElementToQString(ip);
        // A port outside 0..65535 becomes 0, and 0 is then rejected along with the rest.
        record.port = port->IsValid() && port->integer >= 0 && port->integer <= 65535
                          ? int32_t(port->integer)
                          : 0;
        if (record.port < 1 || record.port > 65535) continue;
        // A host name is resolved with at most a 3-second wait per entry. An address of 0 or of
        // all ones skips the entry.
        record.address = ResolveForJob(record.addressText, kSeedLookupMs);
        if (record.address == 0 || record.address == 0xFFFFFFFFu) continue;
        AddCandidate(record);
    }
    delete root;
}

void QWorkThread::SaveSeeds() {
    // Nothing is written while the job has no valid candidates, so an earlier file stays as it
    // was.
    if (localTorrent.IsEmpty() || status.ValidCandidates <= 0 || !Engine().RememberSeeds.load())
        return;
    QListElement* list = NewListElement();
    for (int32_t i = 0; i < candidates.count; ++i) {
        auto* c = candidates.At<QPeerId>(i);
        // Only usable candidates with a positive state are saved.
        if (!c || !c->Usable() || c->state <= 0) continue;
        QDictionaryElement* d = NewDictionaryElement();
        // Keys and values are added in turn: "ip" and the address text, "port" with the port as
        // its integer, and "id" with the 20 raw id bytes.
        d->Add("ip", -1, 0);
        d->Add(c->addressText.text, c->addressText.length, 0);
        d->Add("port", -1, c->port);
        d->Add("id", -1, 0);
        d->Add(reinterpret_cast<const char*>(c->peerId), 20, 0);
        list->Append(d);
    }
    // An empty list writes no file. Otherwise the encoded list is written from offset 0 of a newly
    // created file.
    if (list->Count() > 0) {
        QMemoryStream out;
        if (BencodeEncode(list, out) && out.length > 0) {
            QFile f;
            if (f.Create(SeedsPath(localTorrent).c_str())) {
                f.WriteAt(out.data, out.length, 0);
                f.Close();
            }
        }
    }
    delete list;
}
