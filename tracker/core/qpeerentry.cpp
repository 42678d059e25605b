#include "tracker/core/qpeerentry.h"

#include <cstring>
#include <functional>
#include <mutex>

namespace {

// The dotted form of four address bytes (network order), as every address text of this program
// is written; returns its length. Written by hand: a reply writes one for every peer it lists.
int FormatQuad(char* buf, uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) buf[n++] = '.';
        const unsigned v = b[i];
        if (v >= 100) buf[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) buf[n++] = static_cast<char>('0' + v / 10 % 10);
        buf[n++] = static_cast<char>('0' + v % 10);
    }
    return n;
}

// The address of a text that is a dotted quad in exactly that form.
bool ParseQuad(std::string_view text, uint32_t& address) {
    if (text.size() < 7 || text.size() > 15) return false;
    uint8_t bytes[4];
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        size_t start = at;
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        if (at == start || value > 255 || (text[start] == '0' && at - start > 1)) return false;
        bytes[part] = static_cast<uint8_t>(value);
    }
    if (at != text.size()) return false;
    std::memcpy(&address, bytes, 4);
    return true;
}

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

uint64_t TextHash(std::string_view text) {
    return std::hash<std::string_view>()(text);
}

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Whether a rule (its base, without the case bit) leaves the byte as it is.
bool KeptPlain(uint8_t c, uint8_t rule) {
    if (rule == 0) return true;   // nothing escaped
    if (rule == 3) return false;  // everything escaped
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return rule == 2 && (c == '-' || c == '.' || c == '_' || c == '~');
}

// The peer id text that an escaping rule gives.
size_t BuildIdText(char* out, const uint8_t* id, uint8_t rule) {
    const char* hex = (rule & 4) ? kUpperHex : kLowerHex;
    const uint8_t base = rule & 3;
    size_t n = 0;
    for (int i = 0; i < 20; ++i) {
        if (KeptPlain(id[i], base)) {
            out[n++] = static_cast<char>(id[i]);
        } else {
            out[n++] = '%';
            out[n++] = hex[id[i] >> 4];
            out[n++] = hex[id[i] & 15];
        }
    }
    return n;
}

}  // namespace

QPeerAddress::QPeerAddress(std::string_view ip) {
    quad = ParseQuad(ip, address);
    if (!quad) text = ip;
}

uint64_t PeerAddressKey(const QPeerAddress& a, int32_t port) {
    uint64_t h = a.quad ? Mix(a.address) : TextHash(a.text);
    return h ^ (static_cast<uint64_t>(static_cast<uint32_t>(port)) * 0x9E3779B97F4A7C15ull);
}

uint64_t PeerIdKey(const uint8_t* id) {
    return TextHash(std::string_view(reinterpret_cast<const char*>(id), 20));
}

struct QPeerTexts {
    uint32_t address = 0;  // the dotted quad, when the address is not a text
    QString ip;
    QString peerId;
};

namespace {

// The texts of every entry that has some, by slot: entries of several tables (and threads) may
// hold slots at once. A slot's texts stay where they are until the slot is let go.
struct TextTable {
    std::mutex lock;
    std::vector<std::unique_ptr<QPeerTexts>> slots;
    std::vector<uint32_t> unused;
};

TextTable& Table() {
    static TextTable table;
    return table;
}

}  // namespace

QPeerEntry::QPeerEntry(QPeerEntry&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    other.flags_ = 0;  // the texts are this entry's now
}

QPeerEntry& QPeerEntry::operator=(QPeerEntry&& other) noexcept {
    if (this != &other) {
        if (flags_ & kTexts) ReleaseTexts();
        std::memcpy(static_cast<void*>(this), &other, sizeof *this);
        other.flags_ = 0;
    }
    return *this;
}

uint32_t QPeerEntry::StoredTime(int64_t seconds) {
    if (seconds < 0) return 0;
    return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

QPeerTexts& QPeerEntry::GetTexts() const {
    TextTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return *t.slots[address_];
}

QPeerTexts& QPeerEntry::EnsureTexts() {
    if (flags_ & kTexts) return GetTexts();
    TextTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t slot;
    if (!t.unused.empty()) {
        slot = t.unused.back();
        t.unused.pop_back();
    } else {
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[slot] = std::make_unique<QPeerTexts>();
    t.slots[slot]->address = address_;
    address_ = slot;
    flags_ |= kTexts;
    return *t.slots[slot];
}

void QPeerEntry::ReleaseTexts() {
    TextTable& t = Table();
    std::unique_ptr<QPeerTexts> gone;
    {
        std::lock_guard<std::mutex> g(t.lock);
        gone = std::move(t.slots[address_]);
        t.unused.push_back(address_);
    }
    address_ = gone->address;
    flags_ &= static_cast<uint8_t>(~(kTexts | kTextAddress | kTextPeerId));
}

void QPeerEntry::DropTextsIfUnused() {
    if ((flags_ & kTexts) && !(flags_ & (kTextAddress | kTextPeerId))) ReleaseTexts();
}

uint32_t QPeerEntry::Quad() const {
    return (flags_ & kTexts) ? GetTexts().address : address_;
}

void QPeerEntry::SetIp(std::string_view ip) {
    QPeerAddress a(ip);
    if (a.quad) {
        if (flags_ & kTexts) {
            QPeerTexts& t = GetTexts();
            t.address = a.address;
            t.ip.Clear();
            flags_ &= static_cast<uint8_t>(~kTextAddress);
            DropTextsIfUnused();
        } else {
            address_ = a.address;
        }
    } else {
        QPeerTexts& t = EnsureTexts();
        t.address = 0;
        t.ip = QString(ip);
        flags_ |= kTextAddress;
    }
}

QString QPeerEntry::Ip() const {
    char buf[16];
    return QString(IpView(buf));
}

std::string_view QPeerEntry::IpView(char (&buffer)[16]) const {
    if (flags_ & kTextAddress) return GetTexts().ip.View();
    return std::string_view(buffer, static_cast<size_t>(FormatQuad(buffer, Quad())));
}

bool QPeerEntry::SameAddress(const QPeerAddress& a) const {
    if (flags_ & kTextAddress) return !a.quad && !a.text.empty() && GetTexts().ip.View() == a.text;
    return a.quad && a.address == Quad();
}

uint64_t QPeerEntry::AddressKey() const {
    QPeerAddress a;
    if (flags_ & kTextAddress) {
        a.text = GetTexts().ip.View();
    } else {
        a.quad = true;
        a.address = Quad();
    }
    return PeerAddressKey(a, Port);
}

void QPeerEntry::SetPeerIdText(std::string_view text) {
    // The first rule that writes the text back from the id is kept; the lengths of the texts the
    // rules give (escapes each add two) pass over the rules that cannot.
    size_t escapes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        for (uint8_t rule = 1; rule < 4; ++rule)
            if (!KeptPlain(PeerId[i], rule)) ++escapes[rule];
    static constexpr uint8_t kRules[] = {
        kIdRaw,   kIdAlnum,           kIdAlnum | kIdUpper, kIdUnreserved, kIdUnreserved | kIdUpper,
        kIdEvery, kIdEvery | kIdUpper};
    char built[60];
    for (uint8_t rule : kRules) {
        if (text.size() != 20 + 2 * escapes[rule & 3]) continue;
        size_t n = BuildIdText(built, PeerId, rule);
        if (std::string_view(built, n) != text) continue;
        flags_ = static_cast<uint8_t>((flags_ & ~(kRuleMask | kTextPeerId)) | rule);
        if (flags_ & kTexts) {
            GetTexts().peerId.Clear();
            DropTextsIfUnused();
        }
        return;
    }
    QPeerTexts& t = EnsureTexts();
    t.peerId = QString(text);
    flags_ |= kTextPeerId;
}

QString QPeerEntry::PeerIdText() const {
    if (flags_ & kTextPeerId) return GetTexts().peerId;
    char built[60];
    size_t n = BuildIdText(built, PeerId, flags_ & kRuleMask);
    return QString(built, static_cast<int32_t>(n));
}

void QEntryIndex::Release() {
    std::vector<uint32_t>().swap(slots_);
    filled_ = 0;
}

void QEntryIndex::Reset(size_t n) {
    size_t capacity = 8;
    while (capacity * 3 < (n + 1) * 4) capacity *= 2;  // at most three quarters full
    slots_.assign(capacity, kEmpty);
    filled_ = 0;
}

bool QEntryIndex::Insert(uint64_t key, uint32_t position) {
    if (slots_.empty() || (filled_ + 1) * 4 > slots_.size() * 3) return false;
    const size_t mask = slots_.size() - 1;
    size_t i = Home(key);
    while (slots_[i] != kEmpty && slots_[i] != kGone) i = (i + 1) & mask;
    if (slots_[i] == kEmpty) ++filled_;
    slots_[i] = position + 1;
    return true;
}

void QEntryIndex::Erase(uint64_t key, uint32_t position) {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(key); slots_[i] != kEmpty; i = (i + 1) & mask)
        if (slots_[i] == position + 1) {
            slots_[i] = kGone;
            return;
        }
}

// A million peers at this size stay under 64 bytes each with their jobs.
static_assert(sizeof(QPeerEntry) == 56, "a peer entry grew");
