// A peer of a job, as compact as the table of a million peers needs it: the address, port, peer
// id, counters and time of its last announce, and no trace of the connection that brought it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/qstring.h"

// An announced address as the table compares it: the four bytes of a dotted quad written the
// one way this program writes them, else the text itself (a name, an IPv6 address, a quad with
// leading zeros). Two addresses are the same exactly when their texts are.
struct QPeerAddress {
    bool quad = false;
    uint32_t address = 0;   // network order, when `quad`
    std::string_view text;  // the text, when not

    QPeerAddress() = default;
    explicit QPeerAddress(std::string_view ip);
    bool IsEmpty() const { return !quad && text.empty(); }
};

struct QPeerTexts;

class QPeerEntry {
  public:
    // The fields in an order that leaves no holes (the entry is 56 bytes).
    uint8_t PeerId[20] = {};

  private:
    uint32_t address_ = 0;  // the dotted quad, network order; with kTexts the texts' slot

  public:
    uint16_t Port = 0;  // 0 once the peer said it stopped: out of every reply until the sweep

  private:
    uint8_t flags_ = 0;  // kTexts, kTextAddress, kTextPeerId and the id's escaping rule

  public:
    // Seconds since 1970 of the last announce; unsigned 32 bits hold them until 2106.
    uint32_t Time = 0;
    uint64_t Downloaded = 0;
    uint64_t Uploaded = 0;
    uint64_t Left = 0;  // 0 marks a seed

    QPeerEntry() = default;
    ~QPeerEntry() {
        if (flags_ & kTexts) ReleaseTexts();
    }
    QPeerEntry(QPeerEntry&& other) noexcept;
    QPeerEntry& operator=(QPeerEntry&& other) noexcept;
    QPeerEntry(const QPeerEntry&) = delete;
    QPeerEntry& operator=(const QPeerEntry&) = delete;

    // Still listed: not stopped.
    bool IsEntry() const { return Port > 0; }

    // A time as the entry keeps it: before 1970 as 1970, past 2106 as its last second.
    static uint32_t StoredTime(int64_t seconds);

    // The address as announced (or as the connection's dotted form).
    void SetIp(std::string_view ip);
    QString Ip() const;
    // The address text, written into `buffer` when it is a dotted quad.
    std::string_view IpView(char (&buffer)[16]) const;
    // The same address text as `a` (ports are the caller's to compare).
    bool SameAddress(const QPeerAddress& a) const;
    // A hash of the address and the port, equal for equal texts and ports.
    uint64_t AddressKey() const;

    // The raw "peer_id" text as the client escaped it (the console shows it so). Clients escape
    // by one of a few rules (nothing, every byte, every byte but letters and digits, ...), in
    // one case of hex digits: the rule is kept, and the text rebuilt from the id by it; only a
    // text that no rule gives back is kept whole. PeerId is set first: the rules are checked
    // against it.
    void SetPeerIdText(std::string_view text);
    QString PeerIdText() const;

  private:
    // The ways of escaping an id that the entry rebuilds (three bits of flags_).
    enum IdRule : uint8_t {
        kIdRaw = 0,         // no byte escaped
        kIdAlnum = 1,       // all but letters and digits escaped
        kIdUnreserved = 2,  // all but letters, digits and "-._~" escaped
        kIdEvery = 3,       // every byte escaped
        kIdUpper = 4,       // with upper-case hex digits (added to one of the above)
    };
    enum : uint8_t { kTexts = 8, kTextAddress = 16, kTextPeerId = 32, kRuleMask = 7 };
    // Texts that no rule gives back live in a shared table, allocated only for such a peer; the
    // entry keeps their slot where the address would be (the address moves with them).
    QPeerTexts& EnsureTexts();
    QPeerTexts& GetTexts() const;
    void ReleaseTexts();
    void DropTextsIfUnused();
    uint32_t Quad() const;
};

// A hash of an address and a port, as QPeerEntry::AddressKey gives it.
uint64_t PeerAddressKey(const QPeerAddress& a, int32_t port);
// A hash of a peer id.
uint64_t PeerIdKey(const uint8_t* id);

// Positions of a job's entries by a 64-bit key: open addressing over 32-bit slots, so that an
// entry costs a few bytes here instead of a node of its own. A lookup gives every position whose
// key may match; the caller checks the entry itself.
class QEntryIndex {
  public:
    // Empties the index and makes room for `n` positions.
    void Reset(size_t n);
    // Empties the index and lets its memory go.
    void Release();
    bool Empty() const { return slots_.empty(); }
    // False, with nothing inserted, when the index is too full: rebuild it with room for more.
    bool Insert(uint64_t key, uint32_t position);
    void Erase(uint64_t key, uint32_t position);
    template <class F>
    void Find(uint64_t key, F&& found) const {
        if (slots_.empty()) return;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            uint32_t s = slots_[i];
            if (s == kEmpty) return;
            if (s != kGone) found(s - 1);
        }
    }

  private:
    static constexpr uint32_t kEmpty = 0;
    static constexpr uint32_t kGone = UINT32_MAX;
    std::vector<uint32_t> slots_;  // position + 1, kEmpty or kGone
    size_t filled_ = 0;            // slots not empty, erased ones included
    size_t Home(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
};
