/*
 * Keeps each torrent's peer list and the table that finds jobs by info hash. QJobIndex is an
 * open-addressing table with linear probing and a tombstone marker; a second job with a hash
 * already present waits in later_ and takes the slot when the first job is removed. A QTorrentJob
 * holds Peers in join order, plus lookups by peer id and by address that exist only from
 * kLookupFrom entries on. UpdatePeer and AddPeer merge announces into the list, SelectPeers and
 * KeptPeerList build replies (the latter from bencoded bytes cached for one `wanted`), and
 * ExpirePeers compacts the list. StateBytes and LoadState write and read its bencoded form.
 */
#include "tracker/core/qtorrentjob.h"

#include <algorithm>
#include <charconv>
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

bool SameId(const QPeerEntry& e, const QDownloader* r) {
    return std::memcmp(e.PeerId, r->PeerId, 20) == 0;
}

void LogWithPeer(const char* tag, const QPeerEntry& e) {
    if (!ConsoleOutput()) return;
    LogQStr(QString::Concat(QString(tag), LogSafe(e.PeerIdText())));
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
    // Each byte becomes two uppercase hex digits; each snprintf writes its terminator where the
    // next byte's digits go, so buf ends as 40 digits and one zero.
    for (int i = 0; i < 20; ++i) std::snprintf(buf + 2 * i, 3, "%02X", bytes[i]);
    return QString(buf, 40);
}

uint64_t ParseUInt64(const char* text) {
    uint64_t v = 0;
    if (!text) return 0;
    // Reads leading decimal digits only: "123abc" gives 123, and "" or "x1" gives 0.
    for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + static_cast<uint64_t>(*text - '0');
    return v;
}

void AppendPeer(const QPeerEntry& e, std::string& out, bool seedMark) {
    // Numbers written by hand: a reply writes these for every peer it lists.
    char number[24];
    char quad[16];
    std::string_view ip = e.IpView(quad);
    out += "d2:ip";
    out.append(number, std::to_chars(number, number + sizeof number, ip.size()).ptr);
    out += ':';
    out += ip;
    out += "7:peer id20:";
    out.append(reinterpret_cast<const char*>(e.PeerId), 20);
    out += "4:porti";
    out.append(number, std::to_chars(number, number + sizeof number, e.Port).ptr);
    // The first "e" closes the port integer; a seed written with seedMark gets a "ppp" key of 1
    // before the dictionary closes, which LoadState reads back as Left 0.
    out += seedMark && e.Left == 0 ? "e3:pppi1ee" : "ee";
}

namespace {
// A tombstone: neither null nor a job, so probe chains stay unbroken after a removal.
QTorrentJob* const kGone = reinterpret_cast<QTorrentJob*>(uintptr_t{1});
}

size_t QJobIndex::Home(const uint8_t* infoHash) const {
    uint64_t k;
    std::memcpy(&k, infoHash, 8);
    // Multiplies the first 8 hash bytes by a fixed odd constant and keeps bits from 32 up; the
    // mask works because Grow keeps the slot count a power of two.
    return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

size_t QJobIndex::SlotOf(const uint8_t* infoHash) const {
    // Also keeps Home from masking an empty table.
    if (slots_.empty()) return SIZE_MAX;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(infoHash);; i = (i + 1) & mask) {
        QTorrentJob* j = slots_[i];
        // Only an empty slot ends a probe; tombstones are stepped over, so a hash stored past a
        // removed job is still found.
        if (!j) return SIZE_MAX;
        if (j != kGone && std::memcmp(j->InfoHash, infoHash, 20) == 0) return i;
    }
}

QTorrentJob* QJobIndex::Find(const uint8_t* infoHash) const {
    const size_t i = SlotOf(infoHash);
    return i == SIZE_MAX ? nullptr : slots_[i];
}

void QJobIndex::Grow() {
    std::vector<QTorrentJob*> old;
    old.swap(slots_);
    size_t capacity = 16;
    while (capacity < (live_ + 1) * 2) capacity *= 2;  // at most half full after a rebuild
    slots_.assign(capacity, nullptr);
    used_ = live_;
    const size_t mask = capacity - 1;
    for (QTorrentJob* j : old) {
        if (!j || j == kGone) continue;
        size_t i = Home(j->InfoHash);
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = j;
    }
}

void QJobIndex::Add(QTorrentJob* job) {
    // A duplicate hash never enters the table; it waits in later_, in the order it was added.
    if (Find(job->InfoHash)) {
        later_.push_back(job);
        return;
    }
    // Grows once slots in use (tombstones included) would pass three quarters: 16 slots take 12
    // jobs and the 13th triggers Grow; an empty table grows to 16 on its first Add.
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = Home(job->InfoHash);
    while (slots_[i] && slots_[i] != kGone) i = (i + 1) & mask;
    // A reused tombstone was already counted in used_.
    if (!slots_[i]) ++used_;
    slots_[i] = job;
    ++live_;
}

void QJobIndex::Remove(QTorrentJob* job) {
    for (size_t k = 0; k < later_.size(); ++k)
        if (later_[k] == job) {
            later_.erase(later_.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    const size_t i = SlotOf(job->InfoHash);
    // A job that is not in the table, or a different job with the same hash, is left alone.
    if (i == SIZE_MAX || slots_[i] != job) return;
    // The next job of the same hash, if any, takes its place.
    for (size_t k = 0; k < later_.size(); ++k)
        if (std::memcmp(later_[k]->InfoHash, job->InfoHash, 20) == 0) {
            slots_[i] = later_[k];
            later_.erase(later_.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    // used_ stays as it is: the tombstone still lengthens probes until the next Grow.
    slots_[i] = kGone;
    --live_;
}

void QJobIndex::Clear() {
    std::vector<QTorrentJob*>().swap(slots_);
    later_.clear();
    used_ = live_ = 0;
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

QTorrentJob::~QTorrentJob() = default;

void QTorrentJob::Index(uint32_t position) {
    if (byId_.Empty()) {
        // A job that grew past a walk's length gets its lookups, with room to grow on.
        if (Peers.size() >= kLookupFrom) Reindex(Peers.size() * 2);
        return;
    }
    const QPeerEntry& e = Peers[position];
    if (!byId_.Insert(PeerIdKey(e.PeerId), position) || !byAddr_.Insert(e.AddressKey(), position))
        Reindex(Peers.size() * 2);  // too full: made anew with room, this entry included
}

void QTorrentJob::Unindex(uint32_t position) {
    if (byId_.Empty()) return;
    const QPeerEntry& e = Peers[position];
    byId_.Erase(PeerIdKey(e.PeerId), position);
    byAddr_.Erase(e.AddressKey(), position);
}

void QTorrentJob::Reindex(size_t room) {
    // Below kLookupFrom the lookups are released, and Index and UpdatePeer walk Peers instead.
    if (Peers.size() < kLookupFrom) {
        byId_.Release();
        byAddr_.Release();
        return;
    }
    byId_.Reset(room);
    byAddr_.Reset(room);
    // Every position goes in, not only live entries; UpdatePeer's collect filters with IsEntry.
    for (uint32_t i = 0; i < Peers.size(); ++i) {
        byId_.Insert(PeerIdKey(Peers[i].PeerId), i);
        byAddr_.Insert(Peers[i].AddressKey(), i);
    }
}

bool QTorrentJob::UpdatePeer(QDownloader* record) {
    if (!record) return false;
    // The entries that match, in join order: the walk over the list, without the walk.
    QPeerAddress address(record->Ip.View());
    std::vector<uint32_t> matches;
    auto collect = [&](uint32_t i) {
        if (Peers[i].IsEntry()) matches.push_back(i);
    };
    if (byId_.Empty()) {
        // A small job is walked: its entries lie side by side, and reading them in order costs
        // less than the scattered reads of two lookups.
        for (uint32_t i = 0; i < Peers.size(); ++i) {
            const QPeerEntry& e = Peers[i];
            if (e.IsEntry() &&
                (SameId(e, record) ||
                 (!address.IsEmpty() && e.Port == record->Port && e.SameAddress(address))))
                matches.push_back(i);
        }
    } else {
        // One entry can match both by id and by address, so a position may come twice; the sort
        // and unique below remove the repeats.
        byId_.Find(PeerIdKey(record->PeerId), collect);
        byAddr_.Find(PeerAddressKey(address, record->Port), collect);
    }
    if (matches.size() > 1) {
        std::sort(matches.begin(), matches.end());
        matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    }
    // The address the client announced: the record's own is emptied after the first match, and a
    // later entry that takes over the peer's fields must not get an empty address from it.
    const QString announcedIp = record->Ip;
    for (uint32_t i : matches) {
        QPeerEntry& e = Peers[i];
        bool sameAddress = !address.IsEmpty() && e.Port == record->Port && e.SameAddress(address);
        // Rechecked for each entry: after the first match the address is empty, so a later entry
        // matches only by peer id.
        if (!e.IsEntry() || !(sameAddress || SameId(e, record))) continue;
        // An announce older than the entry returns false at once, after any earlier matches have
        // already been updated.
        if (record->Time < e.Time) return false;
        // The kept reply bytes cover only the positions below keptEnd_, so a change there drops
        // them.
        if (i < keptEnd_) DropKeptList();
        e.Downloaded = record->Downloaded;
        e.Uploaded = record->Uploaded;
        e.Left = record->Left;
        e.Time = QPeerEntry::StoredTime(record->Time);
        // Serial 0 is a stop: hasStopped_ makes the next ExpirePeers run its pass instead of
        // returning early.
        if (record->Serial != 0) {
            // Compared with announcedIp because an earlier match may already have cleared
            // record->Ip.
            bool same = e.Port == record->Port && e.SameAddress(QPeerAddress(announcedIp.View())) &&
                        SameId(e, record);
            if (!same) {
                // Unindexed before the id and address change and indexed after, so both lookups
                // hold the new keys.
                Unindex(i);
                std::memcpy(e.PeerId, record->PeerId, 20);
                e.SetPeerIdText(record->PeerIdText.View());
                e.SetIp(announcedIp.View());
                e.Port = static_cast<uint16_t>(record->Port);
                Index(i);
                Changed = true;
            }
            LogWithPeer("[Client Updated]: ", e);
        } else {
            Unindex(i);
            e.Port = 0;  // out of every later reply; the next sweep removes it
            hasStopped_ = true;
            Index(i);
            LogWithPeer("[Client Stopped]: ", e);
        }
        record->Ip.Clear();
        address = QPeerAddress();
    }
    // True while the peer stays active; false after a stop.
    return record->Serial != 0;
}

bool QTorrentJob::AddPeer(const QDownloader* record) {
    if (!record) return false;
    // keptAll_ means the kept list reached the end of Peers; a new entry at the end would be
    // missing from it.
    if (keptAll_) DropKeptList();  // one more entry to list
    QPeerEntry& e = Peers.emplace_back();
    std::memcpy(e.PeerId, record->PeerId, 20);
    e.SetPeerIdText(record->PeerIdText.View());
    e.SetIp(record->Ip.View());
    e.Port = static_cast<uint16_t>(record->Port);
    e.Downloaded = record->Downloaded;
    e.Uploaded = record->Uploaded;
    e.Left = record->Left;
    e.Time = QPeerEntry::StoredTime(record->Time);
    oldestTime_ = std::min<int64_t>(oldestTime_, e.Time);
    Index(static_cast<uint32_t>(Peers.size() - 1));
    return true;
}

bool QTorrentJob::SelectPeers(StlList& result, int32_t& seeds, int32_t wanted,
                              const QDownloader* asker) {
    int32_t limit = wanted > 0 ? wanted : 16777215;
    int32_t listed = 0;
    seeds = 0;
    const QPeerAddress askerAddress(asker ? asker->Ip.View() : std::string_view());
    for (size_t i = 0; i < Peers.size() && listed < limit; ++i) {
        QPeerEntry& e = Peers[i];
        if (!e.IsEntry()) continue;
        // A peer announcing again asks through a new record: its own entry (which the merge
        // gave its peer id) is not a peer for it, nor counted.
        if (asker && (SameId(e, asker) || (!askerAddress.IsEmpty() && e.Port == asker->Port &&
                                           e.SameAddress(askerAddress))))
            continue;
        // result holds pointers into Peers, which stay valid only until Peers reallocates or is
        // compacted.
        result.Add(&e);
        ++listed;
        if (e.Left == 0) ++seeds;
    }
    return true;
}

void QTorrentJob::DropKeptList() {
    if (keptWanted_ == 0) return;
    keptWanted_ = 0;
    keptEnd_ = 0;
    keptAll_ = false;
    keptBytes_.clear();
    kept_.clear();
}

void QTorrentJob::KeepList(int32_t wanted) {
    DropKeptList();
    // One more than wanted is kept, so that skipping the asker's own entry still leaves wanted
    // entries.
    const size_t most = static_cast<size_t>(wanted) + 1;
    keptBytes_.reserve(most * 64);
    kept_.reserve(most);
    size_t i = 0;
    for (; i < Peers.size() && kept_.size() < most; ++i) {
        const QPeerEntry& e = Peers[i];
        if (!e.IsEntry()) continue;
        AppendPeer(e, keptBytes_, false);
        // Each record holds where its bytes end in keptBytes_, whether it is a seed, and its
        // position in Peers.
        kept_.push_back(
            {static_cast<uint32_t>(keptBytes_.size()), e.Left == 0, static_cast<uint32_t>(i)});
    }
    keptWanted_ = wanted;
    // keptEnd_ is one past the last position looked at; UpdatePeer drops the list when it changes
    // an entry before it.
    keptEnd_ = i;
    keptAll_ = i == Peers.size();
}

bool QTorrentJob::KeptPeerList(int32_t wanted, const QDownloader* asker, std::string_view& first,
                               std::string_view& second, int32_t& count, int32_t& seeds) {
    // Only where the kept bytes stay small beside the entries themselves (a few bytes a peer).
    if (wanted < 1 || Peers.size() < kKeepListFrom ||
        Peers.size() / kEntriesPerKept < static_cast<size_t>(wanted) + 1)
        return false;
    if (keptWanted_ != wanted) KeepList(wanted);
    // The asker's own entries, as SelectPeers leaves them out: at most one among those kept.
    const QPeerAddress askerAddress(asker ? asker->Ip.View() : std::string_view());
    size_t skip = kept_.size();
    if (asker) {
        for (size_t k = 0; k < kept_.size(); ++k) {
            const QPeerEntry& e = Peers[kept_[k].position];
            if (SameId(e, asker) ||
                (!askerAddress.IsEmpty() && e.Port == asker->Port && e.SameAddress(askerAddress))) {
                // A second entry of the asker cannot be cut out with a single gap, so the kept
                // list is not used.
                if (skip != kept_.size()) return false;
                skip = k;
            }
        }
    }
    // The listed entries are the first `wanted` kept ones but the asker's.
    const size_t listed =
        std::min(static_cast<size_t>(wanted) + (skip < kept_.size() ? 1 : 0), kept_.size());
    // E.g. wanted 3 with 4 kept and the asker at index 1: listed is 4, one is skipped and 3
    // remain, so the list is served.
    if (!keptAll_ && listed - (skip < listed ? 1 : 0) < static_cast<size_t>(wanted))
        return false;  // the list would go on past what is kept
    // Where record k's bytes begin: 0 for the first record, otherwise the end of the one before
    // it.
    auto start = [&](size_t k) { return k == 0 ? size_t{0} : size_t{kept_[k - 1].end}; };
    const std::string_view bytes(keptBytes_);
    count = 0;
    seeds = 0;
    for (size_t k = 0; k < listed; ++k) {
        if (k == skip) continue;
        ++count;
        if (kept_[k].seed) ++seeds;
    }
    // The asker's record is cut out: first runs up to it, and second runs from its end to the end
    // of the last listed record.
    if (skip < listed) {
        first = bytes.substr(0, start(skip));
        second = bytes.substr(kept_[skip].end, start(listed) - kept_[skip].end);
    } else {
        first = bytes.substr(0, start(listed));
        second = std::string_view();
    }
    return true;
}

void QTorrentJob::ExpirePeers(int64_t now, int32_t expired) {
    // Refreshes only make entries younger, so the bound still holds.
    if (!hasStopped_ && now - oldestTime_ <= expired) return;
    hasStopped_ = false;
    oldestTime_ = INT64_MAX;
    size_t kept = 0;
    for (size_t i = 0; i < Peers.size(); ++i) {
        QPeerEntry& e = Peers[i];
        bool remove = false;
        // Only a live entry that expires marks the job Changed; entries that are not IsEntry are
        // removed even when fresh.
        if (now - e.Time > expired) {
            remove = true;
            if (e.IsEntry()) Changed = true;
        } else if (!e.IsEntry()) {
            remove = true;
        }
        if (remove) continue;
        oldestTime_ = std::min<int64_t>(oldestTime_, e.Time);
        if (kept != i) Peers[kept] = std::move(e);
        ++kept;
    }
    if (kept == Peers.size()) return;
    // Positions have shifted, so the kept list is dropped and the lookups are rebuilt below.
    DropKeptList();
    Peers.erase(Peers.begin() + static_cast<std::ptrdiff_t>(kept), Peers.end());
    // After a load has gone, its memory goes with it.
    if (Peers.capacity() > 64 && Peers.size() < Peers.capacity() / 4) Peers.shrink_to_fit();
    Reindex(Peers.size());
}

std::string QTorrentJob::StateBytes() const {
    // Built whole in memory, room for every entry reserved at once.
    std::string out;
    out.reserve(64 + Peers.size() * 60);
    out += "d9:info_hash20:";
    out.append(reinterpret_cast<const char*>(InfoHash), 20);
    out += "5:peersl";
    for (const QPeerEntry& e : Peers) AppendPeer(e, out, true);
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
    // The line is written for any file that was read whole, even an empty one, which then fails.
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
        // Loaded entries are appended after any already present, so kept reply bytes would no
        // longer match.
        DropKeptList();
        int32_t n = list->Count();
        Peers.reserve(Peers.size() + static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            QElement* item = list->ChildAt(i);
            if (!item || item->GetType() != etDictionary) continue;
            QElement* c0 = item->ChildAt(0);
            QElement* c1 = item->ChildAt(1);
            QElement* c2 = item->ChildAt(2);
            QElement* c3 = item->ChildAt(3);
            QElement* c4 = item->ChildAt(4);
            QElement* c5 = item->ChildAt(5);
            // Keys are checked by position, ip, peer id and port at children 0, 2 and 4, so a
            // dictionary with its keys in any other order is skipped.
            if (!TextIs(c0, "ip") || !c1 || c1->GetType() != etInteger || !TextIs(c2, "peer id") ||
                !c3 || c3->GetType() != etInteger || !c3->text || c3->length != 20 ||
                !TextIs(c4, "port"))
                continue;
            QString ip = ElementToQString(c1);
            // Entries with an empty ip or a port outside 1 to 65535 are skipped without a message.
            if (ip.IsEmpty() || c4->integer < 1 || c4->integer > 65535) continue;
            QPeerEntry& e = Peers.emplace_back();
            e.Port = static_cast<uint16_t>(c4->integer);
            e.SetIp(ip.View());
            std::memcpy(e.PeerId, c3->text, 20);
            e.SetPeerIdText(UrlEncode(e.PeerId, 20).View());
            // Left is not saved: a seed comes back as 0 and any other entry as 1.
            e.Left = (TextIs(c5, "ppp") && c5->integer != 0) ? 0 : 1;
            // Every loaded entry is stamped with the load time, so unrefreshed ones all expire
            // together.
            e.Time = QPeerEntry::StoredTime(now);
            oldestTime_ = std::min(oldestTime_, now);
        }
        // Entries skipped above leave no room behind.
        if (Peers.capacity() > Peers.size() + Peers.size() / 8) Peers.shrink_to_fit();
        Reindex(Peers.size());
        ok = true;
    } while (false);
    // The parsed tree is freed on both the success and the failure path once parsing succeeded.
    delete root;
    return ok;
}
