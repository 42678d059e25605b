#include "tracker/core/qtorrentjob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qbencode.h"
#include "toolkit/qutility.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qdownloader.h"

namespace {

uint64_t IdKey(const uint8_t* id) {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(id), 20));
}

uint64_t AddrKey(const QString& ip, int32_t port) {
    uint64_t h = std::hash<std::string_view>()(ip.View());
    return h ^ (static_cast<uint64_t>(static_cast<uint32_t>(port)) * 0x9E3779B97F4A7C15ull);
}

bool SameAddress(const QDownloader* a, const QDownloader* b) {
    return a->Port == b->Port && a->Ip.View() == b->Ip.View();
}

bool SameId(const QDownloader* a, const QDownloader* b) {
    return std::memcmp(a->PeerId, b->PeerId, 20) == 0;
}

void LogWithPeer(const char* tag, const QString& peerIdText) {
    if (!ConsoleOutput()) return;
    LogQStr(QString::Concat(QString(tag), LogSafe(peerIdText)));
}

// An element's text equals `key` exactly (case matters).
bool TextIs(QElement* e, const char* key) {
    if (!e || !e->text) return false;
    size_t n = std::strlen(key);
    return e->length == static_cast<int32_t>(n) && std::memcmp(e->text, key, n) == 0;
}

}  // namespace

QString HashToHex(const uint8_t* bytes) {
    if (!bytes) return QString();
    char buf[41];
    for (int i = 0; i < 20; ++i) std::snprintf(buf + 2 * i, 3, "%02X", bytes[i]);
    return QString(buf, 40);
}

uint64_t ParseUInt64(const char* text) {
    uint64_t v = 0;
    if (!text) return 0;
    for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + static_cast<uint64_t>(*text - '0');
    return v;
}

void AppendPeerList(const StlList& records, std::string& out, bool seedMark) {
    char number[24];
    for (int32_t i = 0; i < records.count; ++i) {
        auto* r = records.At<QDownloader>(i);
        if (!r) continue;
        std::string_view ip = r->Ip.View();
        out += "d2:ip";
        out.append(number,
                   static_cast<size_t>(std::snprintf(number, sizeof number, "%zu", ip.size())));
        out += ':';
        out += ip;
        out += "7:peer id20:";
        out.append(reinterpret_cast<const char*>(r->PeerId), 20);
        out += "4:porti";
        out.append(number,
                   static_cast<size_t>(std::snprintf(number, sizeof number, "%d", r->Port)));
        out += seedMark && r->Left == 0 ? "e3:pppi1ee" : "ee";
    }
}

bool WritePeerList(const StlList& records, QMemoryStream& out, bool seedMark) {
    std::string text;
    text.reserve(static_cast<size_t>(records.count) * 80);
    AppendPeerList(records, text, seedMark);
    if (!text.empty()) out.Append(text.data(), static_cast<int64_t>(text.size()));
    return true;
}

QTorrentJob::QTorrentJob(const uint8_t* infoHash) {
    SetHash(infoHash);
}

void QTorrentJob::SetHash(const uint8_t* infoHash) {
    if (infoHash)
        std::memcpy(InfoHash, infoHash, 20);
    else
        std::memset(InfoHash, 0, 20);
    InfoHashText = UrlEncode(InfoHash, 20);
    HexName = HashToHex(InfoHash);
}

QTorrentJob::~QTorrentJob() {
    for (int32_t i = 0; i < Peers.count; ++i) delete Peers.At<QDownloader>(i);
    Peers.count = 0;
}

void QTorrentJob::Index(QDownloader* r) {
    byId_.emplace(IdKey(r->PeerId), r);
    byAddr_.emplace(AddrKey(r->Ip, r->Port), r);
}

void QTorrentJob::Unindex(QDownloader* r) {
    auto drop = [r](std::unordered_multimap<uint64_t, QDownloader*>& map, uint64_t key) {
        auto range = map.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == r) {
                map.erase(it);
                return;
            }
    };
    drop(byId_, IdKey(r->PeerId));
    drop(byAddr_, AddrKey(r->Ip, r->Port));
}

bool QTorrentJob::UpdatePeer(QDownloader* record) {
    if (!record) return false;
    // The entries that match, in join order: the walk over the list, without the walk.
    std::vector<QDownloader*> matches;
    auto collect = [&](std::unordered_multimap<uint64_t, QDownloader*>& map, uint64_t key) {
        auto range = map.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            QDownloader* e = it->second;
            if (e && e != record && e->IsEntry()) matches.push_back(e);
        }
    };
    collect(byId_, IdKey(record->PeerId));
    collect(byAddr_, AddrKey(record->Ip, record->Port));
    if (matches.size() > 1) {
        std::sort(matches.begin(), matches.end(), [](const QDownloader* a, const QDownloader* b) {
            return a->JoinSeq < b->JoinSeq;
        });
        matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    }
    // The address the client announced: the record's own is emptied after the first match, and a
    // later entry that takes over the peer's fields must not get an empty address from it.
    const QString announcedIp = record->Ip;
    for (QDownloader* e : matches) {
        if (!e->IsEntry() || !(SameAddress(e, record) || SameId(e, record))) continue;
        if (record->Time < e->Time) return false;
        e->Downloaded = record->Downloaded;
        e->Uploaded = record->Uploaded;
        e->Left = record->Left;
        e->Time = record->Time;
        if (record->Serial != 0) {
            bool same =
                e->Port == record->Port && e->Ip.View() == announcedIp.View() && SameId(e, record);
            if (!same) {
                Unindex(e);
                std::memcpy(e->PeerId, record->PeerId, 20);
                e->PeerIdText = record->PeerIdText;
                e->Ip = announcedIp;
                e->Port = record->Port;
                Index(e);
                Changed = true;
            }
            LogWithPeer("[Client Updated]: ", e->PeerIdText);
        } else {
            Unindex(e);
            e->Port = 0;  // out of every later reply; the next sweep removes it
            hasStopped_ = true;
            Index(e);
            LogWithPeer("[Client Stopped]: ", e->PeerIdText);
        }
        record->Ip.Clear();
    }
    return record->Serial != 0;
}

bool QTorrentJob::AddPeer(QDownloader* record) {
    record->JoinSeq = ++nextJoin_;
    oldestTime_ = std::min(oldestTime_, record->Time);
    Peers.Add(record);
    Index(record);
    return true;
}

bool QTorrentJob::SelectPeers(StlList& result, int32_t& seeds, int32_t wanted,
                              const QDownloader* asker) {
    int32_t limit = wanted > 0 ? wanted : 16777215;
    int32_t listed = 0;
    seeds = 0;
    for (int32_t i = 0; i < Peers.count && listed < limit; ++i) {
        auto* r = Peers.At<QDownloader>(i);
        if (!r || r == asker || !r->IsEntry()) continue;
        // A peer announcing again asks through a new record: its own entry (which the merge
        // gave its peer id) is not a peer for it, nor counted.
        if (asker && (SameId(r, asker) || (!asker->Ip.IsEmpty() && SameAddress(r, asker))))
            continue;
        result.Add(r);
        ++listed;
        if (r->Left == 0) ++seeds;
    }
    return true;
}

void QTorrentJob::ExpirePeers(int64_t now, int32_t expired) {
    // Refreshes only make records younger, so the bound still holds.
    if (!hasStopped_ && now - oldestTime_ <= expired) return;
    hasStopped_ = false;
    oldestTime_ = INT64_MAX;
    int32_t kept = 0;
    for (int32_t i = 0; i < Peers.count; ++i) {
        auto* r = Peers.At<QDownloader>(i);
        if (!r) continue;
        bool remove = false;
        if (now - r->Time > expired) {
            remove = true;
            if (r->IsEntry()) Changed = true;
        } else if (r->IsDead()) {
            remove = true;
        }
        if (remove) {
            Unindex(r);
            r->Port = 0;
            delete r;
        } else {
            Peers.items[kept++] = r;
            oldestTime_ = std::min(oldestTime_, r->Time);
        }
    }
    Peers.count = kept;
}

std::string QTorrentJob::StateBytes() const {
    // Built whole in memory, room for every entry reserved at once.
    std::string out;
    out.reserve(64 + static_cast<size_t>(Peers.count) * 60);
    out += "d9:info_hash20:";
    out.append(reinterpret_cast<const char*>(InfoHash), 20);
    out += "5:peersl";
    AppendPeerList(Peers, out, true);
    out += "ee";
    return out;
}

bool QTorrentJob::SaveState(const char* path) {
    std::string out = StateBytes();
    return sys::ReplaceFileContents(path, out.data(), static_cast<int64_t>(out.size()));
}

bool QTorrentJob::LoadState(const char* path) {
    if (!path || !*path) return false;
    sys::FileHandle f = sys::OpenFile(path, sys::OpenMode::ReadExisting);
    if (f < 0) return false;
    int64_t size = sys::FileSize(f);
    // A state file holds a few dozen bytes a peer; anything near 2 GiB is not one of ours.
    if (size < 0 || size > (1ll << 30)) {
        sys::CloseFile(f);
        return false;
    }
    std::vector<char> data(static_cast<size_t>(size) + 1, 0);
    int64_t got = size > 0 ? sys::ReadAt(f, data.data(), size, 0) : 0;
    sys::CloseFile(f);
    if (got != size) return false;
    if (ConsoleOutput())
        LogQStr(QString::Concat(QString("[Loading]: "), LogSafe(std::string_view(path))));
    if (size == 0) return false;

    QElement* root = BencodeParse(data.data(), static_cast<int32_t>(size));
    if (!root) return false;
    bool ok = false;
    do {
        QElement* key = root->Find("info_hash");
        QElement* hash = key ? root->Next(key) : nullptr;
        if (!hash || hash->GetType() != etInteger || !hash->IsValid() || hash->length != 20) break;
        SetHash(reinterpret_cast<const uint8_t*>(hash->text));
        key = root->Find("peers");
        QElement* list = key ? root->Next(key) : nullptr;
        if (!list || list->valid != etList) break;
        int64_t now = sys::Now();
        int32_t n = list->Count();
        for (int32_t i = 0; i < n; ++i) {
            QElement* item = list->ChildAt(i);
            if (!item || item->GetType() != etDictionary) continue;
            QElement* c0 = item->ChildAt(0);
            QElement* c1 = item->ChildAt(1);
            QElement* c2 = item->ChildAt(2);
            QElement* c3 = item->ChildAt(3);
            QElement* c4 = item->ChildAt(4);
            QElement* c5 = item->ChildAt(5);
            if (!TextIs(c0, "ip") || !c1 || c1->GetType() != etInteger || !TextIs(c2, "peer id") ||
                !c3 || c3->GetType() != etInteger || !c3->text || c3->length != 20 ||
                !TextIs(c4, "port"))
                continue;
            QString ip = ElementToQString(c1);
            if (ip.IsEmpty() || c4->integer < 1 || c4->integer > 65535) continue;
            auto* r = new QDownloader(nullptr);
            r->Job = this;
            r->Port = static_cast<int32_t>(c4->integer);
            r->Ip = std::move(ip);
            std::memcpy(r->PeerId, c3->text, 20);
            r->PeerIdText = UrlEncode(r->PeerId, 20);
            r->InfoHashText = InfoHashText;
            std::memcpy(r->InfoHash, InfoHash, 20);
            r->Left = (TextIs(c5, "ppp") && c5->integer != 0) ? 0 : 1;
            r->Time = now;
            AddPeer(r);
        }
        ok = true;
    } while (false);
    delete root;
    return ok;
}
