/*
 * Parses, builds and writes a bencode-style tree. An item holds a length-prefixed byte string such
 * as 4:spam with an optional integer suffix such as i42e; dictionaries and lists hold children in
 * order, and in a dictionary a key item is followed by its value unless the key carries an
 * integer. BencodeParse picks the root by its first byte and recurses through ParseContainer and
 * ParseChildrenAt, storing each element's byte count in encodedLength, which Add, InsertElementAt
 * and TakeOut then keep in step. BencodeEncode writes the tree back from the stored text and
 * integers.
 */
#include "toolkit/qbencode.h"

#include <cstring>
#include <limits>

#include "toolkit/qfile.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsClose(char c) {
    return c == 'e' || c == 'E';
}
bool IsOpen(char c) {
    return c == 'd' || c == 'D' || c == 'l' || c == 'L';
}

// Number of characters of `v` in decimal, a minus sign included.
int32_t DecimalWidth(int64_t v) {
    // Negating in unsigned arithmetic also covers the most negative value; -42 starts at n = 2 and
    // one division makes it 3, for "-42".
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int32_t n = v < 0 ? 2 : 1;
    while (m >= 10) {
        m /= 10;
        ++n;
    }
    return n;
}

// Reads an optional "-" and digits from text[pos, end) up to the first other byte. False when
// the number does not fit 64 bits: such input is refused rather than wrapped.
bool ReadInteger(const char* text, int32_t pos, int32_t end, int64_t* value) {
    bool negative = false;
    if (pos < end && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    // A minus sign allows one more than the largest positive value, so the most negative 64-bit
    // number is accepted.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    // With no digits the value stays 0 and the read still succeeds, so a lone minus sign reads as
    // 0.
    uint64_t m = 0;
    for (; pos < end && IsDigit(text[pos]); ++pos) {
        uint64_t d = uint64_t(text[pos] - '0');
        // Refuses before m * 10 + d can pass the limit: for a positive number, m =
        // 922337203685477580 still takes d = 7 but not d = 8.
        if (m > (limit - d) / 10) return false;
        m = m * 10 + d;
    }
    *value = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
}

// The copy is always terminated, even for zero bytes, so the text can also be read as a C string.
char* CopyBytes(const char* from, int32_t n) {
    char* p = new char[size_t(n) + 1];
    if (n > 0) std::memcpy(p, from, size_t(n));
    p[n] = 0;
    return p;
}

QMultiElement* NewContainerFor(char c) {
    if (c == 'd' || c == 'D') return new QDictionaryElement;
    if (c == 'l' || c == 'L') return new QListElement;
    return nullptr;
}

// Zero or negative counts write nothing and succeed, so empty text encodes.
bool AppendBytes(QMemoryStream& out, const void* bytes, int64_t n) {
    return n < 1 || out.Append(bytes, n) == n;
}

bool AppendDecimal(QMemoryStream& out, int64_t v) {
    char digits[24];
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // Digits fill the buffer from the back: -305 leaves "305" at the end, then the sign, and the
    // last 4 bytes are appended.
    int i = sizeof digits;
    do {
        digits[--i] = char('0' + m % 10);
        m /= 10;
    } while (m);
    if (v < 0) digits[--i] = '-';
    return AppendBytes(out, digits + i, int64_t(sizeof digits) - i);
}

// Walks through Count and ChildAt; an item reports no children, so the recursion stops there.
void ForgetSources(QElement* e) {
    e->source = nullptr;
    for (int32_t i = 0, n = e->Count(); i < n; ++i)
        if (QElement* c = e->ChildAt(i)) ForgetSources(c);
}

}  // namespace

// ---- QElement -------------------------------------------------------------------------------

QElement::~QElement() {
    ClearElement();
}

void QElement::ClearElement() {
    // The element leaves its parent's list first, so the parent drops its pointer before the
    // element is freed.
    if (parent) parent->Detach(this);
    delete[] text;
    text = nullptr;
    length = 0;
    valid = 0;
    encodedLength = 0;
    parent = nullptr;
    integer = 0;
    hasInteger = 0;
    source = nullptr;
}

// Items have no children: these defaults make every child operation on an item return null, false
// or 0.
QElement* QElement::Next(QElement*) {
    return nullptr;
}
QElement* QElement::Prev(QElement*) {
    return nullptr;
}
QElement* QElement::ChildAt(int32_t) {
    return nullptr;
}
QElement* QElement::Find(const char*) {
    return nullptr;
}
QElement* QElement::Add(const char*, int32_t, int64_t) {
    return nullptr;
}
QElement* QElement::InsertAt(int32_t, const char*, int32_t, int64_t) {
    return nullptr;
}
QElement* QElement::Append(QElement*) {
    return nullptr;
}
QElement* QElement::InsertElementAt(int32_t, QElement*) {
    return nullptr;
}
bool QElement::Remove(QElement*) {
    return false;
}
bool QElement::RemoveAt(int32_t) {
    return false;
}
bool QElement::Detach(QElement*) {
    return false;
}
bool QElement::DetachAt(int32_t) {
    return false;
}
bool QElement::RemoveAll() {
    return false;
}
int32_t QElement::Count() {
    return 0;
}
QString QElement::GetText(const QString&) {
    return ElementToQString(this);
}
void QElement::Clear() {
    ClearElement();
}

QString ElementToQString(const QElement* e) {
    // Containers store text of zero bytes, so they, like items whose bytes begin with zero, come
    // out as an empty string.
    if (!e || !e->IsValid() || e->text[0] == 0) return QString();
    return QString(e->text, e->length);
}

// ---- QIntegerElement ------------------------------------------------------------------------

QIntegerElement::~QIntegerElement() = default;

void QIntegerElement::Clear() {
    ClearElement();
    type = etInteger;
}

// Counts the encoded form: "4:spam" is 1 + 1 + 4 = 6 bytes, and an integer of 42 adds its width 2
// plus "i" and "e", giving 10 for "4:spami42e"; an integer of 0 is never written and adds nothing.
void QIntegerElement::UpdateLength() {
    if (!IsValid()) return;
    encodedLength = DecimalWidth(length) + 1 + length;
    if (integer != 0) encodedLength += DecimalWidth(integer) + 2;
}

int32_t QIntegerElement::Parse(const char* in, int32_t len) {
    Clear();
    // 0 means no item starts here, -1 a malformed one and -3 a length the input cannot hold.
    if (!in || len < 1 || in[0] == 0 || !IsDigit(in[0])) return 0;
    // The byte count; one that does not fit 32 bits cannot fit in the input either.
    int64_t n = 0;
    for (int32_t i = 0; i < len && IsDigit(in[i]); ++i) {
        n = n * 10 + (in[i] - '0');
        if (n > std::numeric_limits<int32_t>::max()) return -3;
    }
    // Every scan stays inside `len` as well as before the zero byte, so a buffer without a
    // terminator is never read past its end.
    int32_t colon = 1;
    while (colon < len && in[colon] != ':' && in[colon] != 0) ++colon;
    if (colon >= len || in[colon] != ':') return -1;
    // Bytes left after the colon and the declared text: "4:spam" with len 6 leaves 0, with len 5
    // leaves -1 and fails.
    int64_t remaining = int64_t(len) - n - (colon + 1);
    if (remaining < 0) return -3;
    text = CopyBytes(in + colon + 1, int32_t(n));
    length = int32_t(n);
    int32_t end = colon + 1 + int32_t(n);
    if (remaining > 0 && (in[end] == 'i' || in[end] == 'I')) {
        int32_t e = end + 1;
        while (e < len && in[e] != 'e' && in[e] != 0) ++e;
        if (e >= len || in[e] != 'e') return -1;
        if (!ReadInteger(in, end + 1, e, &integer)) return -1;
        hasInteger = 1;
        end = e + 1;
    }
    valid = etInteger;
    return end;
}

// ---- QMultiElement --------------------------------------------------------------------------

QMultiElement::~QMultiElement() {
    ClearMulti();
}

void QMultiElement::ClearMulti() {
    ClearElement();
    // Clearing parent before delete keeps the child's own ClearElement from calling Detach back
    // into this list while it is walked; children whose parent is another element are left alone.
    for (int32_t i = 0; i < children.count; ++i) {
        QElement* c = children.At<QElement>(i);
        if (c && c->parent == this) {
            c->parent = nullptr;
            delete c;
        }
    }
    children.ForEachAndFree(nullptr, nullptr);
    type = etMulti;
}

void QMultiElement::Clear() {
    ClearMulti();
}

int32_t QMultiElement::Parse(const char* in, int32_t len) {
    return ParseContainer(in, len, 1);
}

int32_t QMultiElement::ParseContainer(const char* in, int32_t len, int depth) {
    if (depth > kMaxBencodeDepth) return -1;
    if (!in || in[0] == 0 || len < 2) return 0;
    bool bracketed = IsOpen(in[0]);
    if (bracketed) {
        ++in;
        // Reserves the opening and closing bytes, so in[n] below stays inside the input.
        len -= 2;
        // An immediate close makes the container empty whatever bytes follow it.
        if (IsClose(in[0])) len = 0;
    }
    int32_t n = 0;
    if (len < 1) {
        // An unbracketed sequence must have content; only "d" or "l" directly followed by a close
        // gives an empty container.
        if (!bracketed || !IsClose(in[0])) return -1;
        Clear();
    } else {
        n = ParseChildrenAt(in, len, depth);
        if (n < 1) return -1;
        // Children stop at a close byte, and a bracketed container needs one right after them.
        if (bracketed && !IsClose(in[n])) return -1;
    }
    if (bracketed) n += 2;
    delete[] text;
    // Containers keep two zero bytes as text, which makes Find skip them and ElementToQString
    // return empty for them.
    text = new char[3]();
    length = 2;
    // valid takes the type that Clear set, which BencodeEncode later switches on.
    valid = GetType();
    return n;
}

int32_t QMultiElement::ParseChildren(const char* in, int32_t len) {
    return ParseChildrenAt(in, len, 1);
}

int32_t QMultiElement::ParseChildrenAt(const char* in, int32_t len, int depth) {
    Clear();
    if (!in || len < 1 || in[0] == 0) return 0;
    int32_t consumed = 0;
    while (len > 0 && in[0] != 0) {
        char c = in[0];
        if (IsClose(c)) break;
        QElement* child;
        int32_t r;
        if (QMultiElement* m = NewContainerFor(c)) {
            child = m;
            r = m->ParseContainer(in, len, depth + 1);
        } else if (IsDigit(c)) {
            child = new QIntegerElement;
            r = child->Parse(in, len);
        } else {
            // A byte that starts neither a container nor an item ends the parse with 0, which
            // ParseContainer turns into -1.
            return 0;
        }
        // Each child keeps its byte count and its start in the input; a failed child is deleted,
        // but those parsed before it stay in the list.
        child->encodedLength = r;
        if (r < 1) child->valid = 0;
        child->source = in;
        if (r < 1 || !child->IsValid()) {
            delete child;
            return -1;
        }
        child->parent = this;
        children.Add(child);
        in += r;
        len -= r;
        consumed += r;
    }
    return consumed;
}

QElement* QMultiElement::Next(QElement* child) {
    if (!child || !IsValid()) return nullptr;
    int32_t i = children.IndexOf(child);
    if (i < 0 || i + 1 >= children.count) return nullptr;
    return children.At<QElement>(i + 1);
}

QElement* QMultiElement::Prev(QElement* child) {
    if (!child || !IsValid()) return nullptr;
    for (int32_t i = children.count - 1; i >= 0; --i)
        if (children.At<QElement>(i) == child)
            return i > 0 ? children.At<QElement>(i - 1) : nullptr;
    return nullptr;
}

QElement* QMultiElement::ChildAt(int32_t index) {
    if (index < 0 || index >= children.count) return nullptr;
    return children.At<QElement>(index);
}

QElement* QMultiElement::Find(const char* key) {
    if (!key || !*key || !IsValid()) return nullptr;
    for (int32_t i = 0; i < children.count; ++i) {
        QElement* c = children.At<QElement>(i);
        if (!c || !c->IsValid()) continue;
        // Skips texts holding a zero byte, so strcmp compares the whole text; unlike FindKey it
        // matches values as well as keys.
        if (std::strlen(c->text) != size_t(c->length)) continue;
        if (std::strcmp(c->text, key) == 0) return c;
    }
    return nullptr;
}

QElement* QMultiElement::FindKey(const char* key) {
    if (!key || !*key || !IsValid()) return nullptr;
    size_t keyLength = std::strlen(key);
    for (int32_t i = 0; i < children.count;) {
        QElement* c = children.At<QElement>(i);
        // A container or a broken item where a key belongs: the pairs cannot be told apart.
        if (!c || c->GetType() != etInteger || !c->IsValid()) return nullptr;
        if (size_t(c->length) == keyLength && std::memcmp(c->text, key, keyLength) == 0) return c;
        // A key with an integer suffix stands alone, while any other key is followed by its value:
        // with keys a, b carrying i5e, and c, they sit at 0, 2 and 3.
        i += c->hasInteger ? 1 : 2;
    }
    return nullptr;
}

QElement* QMultiElement::ValueOf(const char* key) {
    QElement* k = FindKey(key);
    if (!k || k->hasInteger) return nullptr;
    return Next(k);
}

QIntegerElement* QMultiElement::MakeItem(const char* t, int32_t len, int64_t value) {
    // A negative length means `t` is zero-terminated; null or empty text makes no item.
    if (len < 0 && t) len = int32_t(std::strlen(t));
    if (!t || len < 1) return nullptr;
    auto* item = new QIntegerElement;
    item->valid = etInteger;
    item->parent = this;
    item->text = CopyBytes(t, len);
    item->length = len;
    item->integer = value;
    // A value of 0 means no integer, so 0 itself cannot be stored.
    item->hasInteger = value != 0;
    item->UpdateLength();
    if (!item->IsValid()) {
        delete item;
        return nullptr;
    }
    return item;
}

void QMultiElement::Insert(int32_t index, QElement* element) {
    if (index < 0) index = 0;
    if (index > children.count) index = children.count;
    // Grows the list at the end, then shifts right: [A, B, C] with X at index 1 becomes [A, B, C,
    // X], then [A, X, B, C].
    children.Add(element);
    for (int32_t i = children.count - 1; i > index; --i) children.items[i] = children.items[i - 1];
    children.items[index] = element;
}

QElement* QMultiElement::Add(const char* t, int32_t len, int64_t value) {
    QIntegerElement* item = MakeItem(t, len, value);
    if (!item) return nullptr;
    children.Add(item);
    encodedLength += item->encodedLength;
    return item;
}

QElement* QMultiElement::InsertAt(int32_t index, const char* t, int32_t len, int64_t value) {
    QIntegerElement* item = MakeItem(t, len, value);
    if (!item) return nullptr;
    Insert(index, item);
    encodedLength += item->encodedLength;
    return item;
}

QElement* QMultiElement::InsertElementAt(int32_t index, QElement* element) {
    if (!element || !element->IsValid()) return nullptr;
    // A container taken into itself or into one of its own children would own itself.
    for (QElement* p = this; p; p = p->parent)
        if (p == element) return nullptr;
    if (element->parent) element->parent->Detach(element);
    Insert(index, element);
    element->parent = this;
    encodedLength += element->encodedLength;
    return element;
}

QElement* QMultiElement::Append(QElement* element) {
    return InsertElementAt(children.count, element);
}

bool QMultiElement::TakeOut(QElement* child, bool destroy) {
    if (!child || child->parent != this || !children.Remove(child)) return false;
    child->parent = nullptr;
    if (child->IsValid() && child->encodedLength < encodedLength)
        encodedLength -= child->encodedLength;
    if (destroy) delete child;
    return true;
}

bool QMultiElement::Remove(QElement* child) {
    return TakeOut(child, true);
}
bool QMultiElement::Detach(QElement* child) {
    return TakeOut(child, false);
}
bool QMultiElement::RemoveAt(int32_t index) {
    return Remove(ChildAt(index));
}
bool QMultiElement::DetachAt(int32_t index) {
    return Detach(ChildAt(index));
}

bool QMultiElement::RemoveAll() {
    // A valid container deletes every child and lowers its count; an invalid one deletes only
    // children it owns and leaves the count. Both report true.
    bool ok = IsValid();
    for (int32_t i = 0; i < children.count; ++i) {
        QElement* c = children.At<QElement>(i);
        if (!c) continue;
        if (ok) {
            if (c->IsValid() && c->encodedLength < encodedLength) encodedLength -= c->encodedLength;
        } else if (c->parent != this) {
            continue;
        }
        // As in ClearMulti, the parent link goes first so the child's destructor does not detach
        // from this list mid-walk.
        c->parent = nullptr;
        delete c;
    }
    children.ForEachAndFree(nullptr, nullptr);
    return true;
}

int32_t QMultiElement::Count() {
    return IsValid() ? children.count : 0;
}

QString QMultiElement::GetText(const QString& separator) {
    QString result;
    if (!IsValid()) return result;
    for (int32_t i = 0; i < children.count; ++i) {
        QElement* c = children.At<QElement>(i);
        if (!c) continue;
        QString t = ElementToQString(c);
        // While the result is still empty the next text replaces it instead of being joined, so
        // leading empty texts add no separator.
        if (result.IsEmpty())
            result = std::move(t);
        else
            result = QString::Concat(QString::Concat(result, separator), t);
    }
    return result;
}

QDictionaryElement::~QDictionaryElement() = default;
void QDictionaryElement::Clear() {
    ClearMulti();
    type = etDictionary;
}

QListElement::~QListElement() = default;
void QListElement::Clear() {
    ClearMulti();
    type = etList;
}

// ---- Entry points ---------------------------------------------------------------------------

QElement* BencodeParse(const char* in, int32_t len) {
    if (!in || len == 0 || in[0] == 0) return nullptr;
    QElement* root = NewContainerFor(in[0]);
    if (!root && IsDigit(in[0])) root = new QIntegerElement;
    if (!root) return nullptr;
    if (len < 0) len = int32_t(std::strlen(in));
    // Parse is virtual: containers go through ParseContainer at depth 1, items through the item
    // parser; bytes after the root's count are ignored.
    int32_t r = root->Parse(in, len);
    root->encodedLength = r;
    if (r < 1) root->valid = 0;
    root->source = in;
    if (r >= 1 && root->IsValid()) return root;
    delete root;
    return nullptr;
}

bool BencodeEncode(QElement* e, QMemoryStream& out) {
    if (!e || !e->IsValid()) return false;
    // Items are written from their text and integer, containers as d or l, their children and e;
    // the stored text is used, not the source bytes.
    switch (e->valid) {
        case 2:
            return BencodeAppendItem(out, e->text, e->length, e->integer);
        case 3:
        case 4: {
            if (!AppendBytes(out, e->valid == etDictionary ? "d" : "l", 1)) return false;
            auto* m = static_cast<QMultiElement*>(e);
            for (int32_t i = 0; i < m->children.count; ++i) {
                QElement* c = m->children.At<QElement>(i);
                if (c && !BencodeEncode(c, out)) return false;
            }
            return AppendBytes(out, "e", 1);
        }
        default:
            return false;
    }
}

bool BencodeAppendItem(QMemoryStream& out, const char* text, int32_t length, int64_t integer) {
    if (!AppendDecimal(out, length) || !AppendBytes(out, ":", 1) || !AppendBytes(out, text, length))
        return false;
    if (integer != 0)
        return AppendBytes(out, "i", 1) && AppendDecimal(out, integer) && AppendBytes(out, "e", 1);
    return true;
}

QDictionaryElement* NewDictionaryElement() {
    // Built through the parser so the empty container gets the same valid, text and length as a
    // parsed one; the string literal it keeps as source lives for the whole run.
    return static_cast<QDictionaryElement*>(BencodeParse("de", 2));
}

QListElement* NewListElement() {
    return static_cast<QListElement*>(BencodeParse("le", 2));
}

QElement* LoadBencodeFile(const char* path) {
    QFile file;
    char* data = nullptr;
    int64_t size = -1;
    if (file.Open(path, true)) {
        size = sys::FileSize(file.handle);
        // Lengths are 32-bit throughout the tree: a larger file is no bencoded file of ours.
        if (size >= 1 && size < std::numeric_limits<int32_t>::max()) {
            data = new char[size_t(size) + 1];
            if (file.ReadAt(data, int32_t(size), 0) != size) {
                delete[] data;
                data = nullptr;
            } else {
                data[size] = 0;
            }
        }
        file.Close();
    }
    if (!data) return nullptr;
    QElement* root = BencodeParse(data, int32_t(size));
    delete[] data;
    // The tree would point into the released buffer.
    if (root) ForgetSources(root);
    return root;
}
