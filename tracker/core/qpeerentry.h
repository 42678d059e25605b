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

class QPeerEntry {
  public:
    // The fields in an order that leaves no holes (the entry is 72 bytes).
    uint8_t PeerId[20] = {};

  private:
    uint32_t address_ = 0;    // the dotted quad, network order, unless kTextAddress
    uint32_t idEscaped_ = 0;  // bit i: byte i of the peer id came as %XX

  public:
    uint16_t Port = 0;  // 0 once the peer said it stopped: out of every reply until the sweep

  private:
    uint8_t flags_ = 0;

  public:
    uint64_t Downloaded = 0;
    uint64_t Uploaded = 0;
    uint64_t Left = 0;  // 0 marks a seed
    int64_t Time = 0;   // seconds since 1970 of the last announce

    // Still listed: not stopped.
    bool IsEntry() const { return Port > 0; }

    // The address as announced (or as the connection's dotted form).
    void SetIp(std::string_view ip);
    QString Ip() const;
    // The address text, written into `buffer` when it is a dotted quad.
    std::string_view IpView(char (&buffer)[16]) const;
    // The same address text as `a` (ports are the caller's to compare).
    bool SameAddress(const QPeerAddress& a) const;
    // A hash of the address and the port, equal for equal texts and ports.
    uint64_t AddressKey() const;

    // The raw "peer_id" text as the client escaped it (the console shows it so). Most clients
    // escape each byte or not, in one case of hex digits: that is kept in a few bits, and only
    // any other text is kept whole. PeerId is set first: the bits are checked against it.
    void SetPeerIdText(std::string_view text);
    QString PeerIdText() const;

  private:
    // Texts that the bits cannot give back; allocated only for such a peer.
    struct Texts {
        QString ip;
        QString peerId;
    };
    std::unique_ptr<Texts> texts_;

    enum : uint8_t { kTextAddress = 1, kTextPeerId = 2, kUpperHex = 4 };
    Texts& EnsureTexts();
    void DropTextsIfUnused();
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
