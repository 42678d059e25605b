// One job of the tracker's table: an info hash and its peers, with the merge, selection and
// expiry rules, and its ".psr" state file.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

class QDownloader;

class QTorrentJob {
  public:
    bool Changed = false;  // differs from its state file
    uint8_t InfoHash[20] = {};
    QString InfoHashText;  // UrlEncode of the hash
    QString HexName;       // 40 upper-case hex digits: the state file's stem
    StlList Peers;         // QDownloader*, owned, in join order

    // Set by the sweep while a served connection still points to this job.
    bool InService = false;

    explicit QTorrentJob(const uint8_t* infoHash);
    ~QTorrentJob();
    QTorrentJob(const QTorrentJob&) = delete;
    QTorrentJob& operator=(const QTorrentJob&) = delete;

    // Merges `record` into every matching entry; true when it may still join as a new entry.
    bool UpdatePeer(QDownloader* record);
    // Appends the record to Peers (no duplicate check).
    bool AddPeer(QDownloader* record);
    // At most `wanted` entries (all when below 1) in join order, never `asker`; `seeds` counts
    // the listed ones with nothing left.
    bool SelectPeers(StlList& result, int32_t& seeds, int32_t wanted, const QDownloader* asker);
    // Removes records silent for longer than `expired` seconds, and stopped entries.
    void ExpirePeers(int64_t now, int32_t expired);

    // The whole content of the job's state file.
    std::string StateBytes() const;
    bool SaveState(const char* path);
    bool LoadState(const char* path);

  private:
    // Lookups by peer id and by address and port; the keys are hashes, so every hit is checked
    // against the record's own fields.
    std::unordered_multimap<uint64_t, QDownloader*> byId_;
    std::unordered_multimap<uint64_t, QDownloader*> byAddr_;
    uint64_t nextJoin_ = 0;
    // No record is older than this, and no stopped entry waits unless the flag says so: a sweep
    // that can find nothing to remove skips the walk over a job's records.
    int64_t oldestTime_ = INT64_MAX;
    bool hasStopped_ = false;

    void Index(QDownloader* record);
    void Unindex(QDownloader* record);
    void SetHash(const uint8_t* infoHash);
};

// 40 upper-case hex digits of 20 bytes; empty for none.
QString HashToHex(const uint8_t* bytes);
// Decimal digits from the start, no sign, wrapping modulo 2^64; 0 for none.
uint64_t ParseUInt64(const char* text);
// Appends each record's peer dictionary; with `seedMark` a seed's ends in "e3:pppi1ee".
bool WritePeerList(const StlList& records, QMemoryStream& out, bool seedMark);
void AppendPeerList(const StlList& records, std::string& out, bool seedMark);
