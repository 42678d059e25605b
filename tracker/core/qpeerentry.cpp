#include "tracker/core/qpeerentry.h"

#include <cstring>
#include <functional>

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

// The peer id text that the escape bits give.
size_t BuildIdText(char* out, const uint8_t* id, uint32_t escaped, bool upper) {
    const char* hex = upper ? kUpperHex : kLowerHex;
    size_t n = 0;
    for (int i = 0; i < 20; ++i) {
        if (escaped & (1u << i)) {
            out[n++] = '%';
            out[n++] = hex[id[i] >> 4];
            out[n++] = hex[id[i] & 15];
        } else {
            out[n++] = static_cast<char>(id[i]);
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

QPeerEntry::Texts& QPeerEntry::EnsureTexts() {
    if (!texts_) texts_ = std::make_unique<Texts>();
    return *texts_;
}

void QPeerEntry::DropTextsIfUnused() {
    if (texts_ && !(flags_ & (kTextAddress | kTextPeerId))) texts_.reset();
}

void QPeerEntry::SetIp(std::string_view ip) {
    QPeerAddress a(ip);
    if (a.quad) {
        address_ = a.address;
        flags_ &= static_cast<uint8_t>(~kTextAddress);
        if (texts_) texts_->ip.Clear();
        DropTextsIfUnused();
    } else {
        address_ = 0;
        flags_ |= kTextAddress;
        EnsureTexts().ip = QString(ip);
    }
}

QString QPeerEntry::Ip() const {
    char buf[16];
    return QString(IpView(buf));
}

std::string_view QPeerEntry::IpView(char (&buffer)[16]) const {
    if (flags_ & kTextAddress) return texts_->ip.View();
    return std::string_view(buffer, static_cast<size_t>(FormatQuad(buffer, address_)));
}

bool QPeerEntry::SameAddress(const QPeerAddress& a) const {
    if (flags_ & kTextAddress) return !a.quad && !a.text.empty() && texts_->ip.View() == a.text;
    return a.quad && a.address == address_;
}

uint64_t QPeerEntry::AddressKey() const {
    QPeerAddress a;
    if (flags_ & kTextAddress) {
        a.text = texts_->ip.View();
    } else {
        a.quad = true;
        a.address = address_;
    }
    return PeerAddressKey(a, Port);
}

void QPeerEntry::SetPeerIdText(std::string_view text) {
    // The bits are read off the text, then checked by writing the text back from them.
    uint32_t escaped = 0;
    bool upper = false;
    size_t at = 0;
    for (int i = 0; i < 20 && at < text.size(); ++i) {
        if (text[at] == '%' && text.size() - at >= 3) {
            escaped |= 1u << i;
            for (size_t k = at + 1; k < at + 3; ++k)
                if (text[k] >= 'A' && text[k] <= 'F') upper = true;
            at += 3;
        } else {
            ++at;
        }
    }
    char built[60];
    size_t n = BuildIdText(built, PeerId, escaped, upper);
    idEscaped_ = escaped;
    flags_ = static_cast<uint8_t>(upper ? flags_ | kUpperHex : flags_ & ~kUpperHex);
    if (std::string_view(built, n) == text) {
        flags_ &= static_cast<uint8_t>(~kTextPeerId);
        if (texts_) texts_->peerId.Clear();
        DropTextsIfUnused();
    } else {
        flags_ |= kTextPeerId;
        EnsureTexts().peerId = QString(text);
    }
}

QString QPeerEntry::PeerIdText() const {
    if (flags_ & kTextPeerId) return texts_->peerId;
    char built[60];
    size_t n = BuildIdText(built, PeerId, idEscaped_, (flags_ & kUpperHex) != 0);
    return QString(built, static_cast<int32_t>(n));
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

// A million peers at this size stay under 128 bytes each with their lookups.
static_assert(sizeof(QPeerEntry) == 72, "a peer entry grew");
