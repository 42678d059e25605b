// One job of the tracker's table: an info hash and its peers, with the merge, selection and
// expiry rules, and its ".psr" state file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"
#include "tracker/core/qpeerentry.h"

class QDownloader;

class QTorrentJob {
  public:
    bool Changed = false;  // differs from its state file
    uint8_t InfoHash[20] = {};
    QString InfoHashText;  // UrlEncode of the hash
    QString HexName;       // 40 upper-case hex digits: the state file's stem
    // The peers in join order, stopped ones included until the sweep. Held by value: a peer
    // is its entry and nothing else.
    std::vector<QPeerEntry> Peers;

    // Set by the sweep while a served connection still points to this job.
    bool InService = false;

    explicit QTorrentJob(const uint8_t* infoHash);
    ~QTorrentJob();
    QTorrentJob(const QTorrentJob&) = delete;
    QTorrentJob& operator=(const QTorrentJob&) = delete;

    // Merges `record` into every matching entry; true when it may still join as a new entry.
    bool UpdatePeer(QDownloader* record);
    // Appends an entry made from the record's peer fields to Peers (no duplicate check); the
    // record stays its caller's.
    bool AddPeer(const QDownloader* record);
    // At most `wanted` entries (QPeerEntry*, all when below 1) in join order, never the asker's
    // own; `seeds` counts the listed ones with nothing left.
    bool SelectPeers(StlList& result, int32_t& seeds, int32_t wanted, const QDownloader* asker);
    // The same list already written, as AppendPeer writes each entry without its seed mark:
    // `first` then `second`, with its count and seeds. A big job keeps these bytes between
    // announces, since the first entries of its list change far more rarely than it is asked.
    // False when it keeps none for `wanted` or the asker's own entry cannot be left out of them
    // (the caller selects and writes the list itself then).
    bool KeptPeerList(int32_t wanted, const QDownloader* asker, std::string_view& first,
                      std::string_view& second, int32_t& count, int32_t& seeds);
    // Removes entries silent for longer than `expired` seconds, and stopped entries.
    void ExpirePeers(int64_t now, int32_t expired);

    // The whole content of the job's state file.
    std::string StateBytes() const;
    bool SaveState(const char* path);
    bool LoadState(const char* path);

  private:
    // Lookups by peer id and by address and port; the keys are hashes, so every hit is checked
    // against the entry's own fields. A job of fewer peers than kLookupFrom has none and is
    // walked instead.
    static constexpr size_t kLookupFrom = 128;
    QEntryIndex byId_;
    QEntryIndex byAddr_;
    // No record is older than this, and no stopped entry waits unless the flag says so: a sweep
    // that can find nothing to remove skips the walk over a job's records.
    int64_t oldestTime_ = INT64_MAX;
    bool hasStopped_ = false;

    // The kept list: the first listed entries (one more than asked, for the asker's own) as a
    // reply writes them. Any change to an entry before keptEnd_, and a join while every listed
    // entry is kept, drops it.
    struct KeptEntry {
        uint32_t end;  // where its bytes end in keptBytes_
        bool seed;
        uint32_t position;
    };
    // Jobs of fewer entries, or of fewer than kEntriesPerKept for each kept one, write theirs.
    static constexpr size_t kKeepListFrom = 1024;
    static constexpr size_t kEntriesPerKept = 16;
    std::string keptBytes_;
    std::vector<KeptEntry> kept_;
    int32_t keptWanted_ = 0;  // 0: nothing kept
    size_t keptEnd_ = 0;      // the position after the last kept entry
    bool keptAll_ = false;    // every listed entry of the job is kept
    void DropKeptList();
    void KeepList(int32_t wanted);

    void Index(uint32_t position);
    void Unindex(uint32_t position);
    // Both lookups made anew from Peers, with room for `room` entries (growing jobs get room
    // for twice their peers, so that they are not made anew every few joins).
    void Reindex(size_t room);
    void SetHash(const uint8_t* infoHash);
};

// The jobs of a table by info hash: open addressing over the job pointers, so that a job costs
// a slot or two here instead of a node with its key and a list. Jobs of one hash (two state
// files of one torrent) are found in the order they were added.
class QJobIndex {
  public:
    void Add(QTorrentJob* job);
    void Remove(QTorrentJob* job);
    // The first job added of that hash, or null.
    QTorrentJob* Find(const uint8_t* infoHash) const;
    void Clear();

  private:
    std::vector<QTorrentJob*> slots_;  // null: empty; kGone: erased
    size_t used_ = 0;                  // slots not empty, erased ones included
    size_t live_ = 0;
    // Jobs added while one of their hash was there already, in order (rare).
    std::vector<QTorrentJob*> later_;
    size_t Home(const uint8_t* infoHash) const;
    size_t SlotOf(const uint8_t* infoHash) const;  // the slot holding the hash, or SIZE_MAX
    void Grow();
};

// 40 upper-case hex digits of 20 bytes; empty for none.
QString HashToHex(const uint8_t* bytes);
// Decimal digits from the start, no sign, wrapping modulo 2^64; 0 for none.
uint64_t ParseUInt64(const char* text);
// Appends the entry's peer dictionary; with `seedMark` a seed's ends in "e3:pppi1ee".
void AppendPeer(const QPeerEntry& entry, std::string& out, bool seedMark);
