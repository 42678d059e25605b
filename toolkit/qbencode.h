// The bencode element tree, its dialect, the encoder and the file loader.
//
// A dictionary is an ordered sequence of children, not a map: a key and the integer that
// follows it in the text are ONE scalar element; any other value is the next child after its
// key. Every store of the programs relies on this shape, so it is not a textbook bencode tree.
#pragma once
#include <cstdint>

#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

class QMultiElement;
class QIntegerElement;

// The type code of an element, as GetType gives it and `type` holds it.
enum QElementType : uint8_t {
    etMulti = 1,       // the container base
    etInteger = 2,     // a scalar item: a string, perhaps with an integer
    etDictionary = 3,  // "d" ... "e"
    etList = 4,        // "l" ... "e"
};

// Nesting deeper than this fails the parse (-1) instead of exhausting the stack.
constexpr int kMaxBencodeDepth = 256;

class QElement {
  public:
    const char* source = nullptr;  // first byte of this element in the parsed input; not owned
    char* text = nullptr;          // owned, `length` bytes and a zero byte behind
    int32_t length = 0;
    uint8_t type = 0;
    uint8_t valid = 0;  // 0 while empty, else the type code
    // 64-bit so that file lengths of 2 GiB and more read exactly; a number that does not fit
    // fails the parse instead of wrapping.
    int64_t integer = 0;
    int32_t encodedLength = 0;
    QMultiElement* parent = nullptr;
    // Set when the integer came from an "i...e" part in the text (or a made item carries a
    // non-zero one): tells a key that holds its integer value from a key whose value follows.
    uint8_t hasInteger = 0;

    QElement() = default;
    QElement(const QElement&) = delete;
    QElement& operator=(const QElement&) = delete;
    virtual ~QElement();

    virtual int32_t Parse(const char* text, int32_t length) = 0;
    virtual QElementType GetType() = 0;
    virtual QElement* Next(QElement* child);
    virtual QElement* Prev(QElement* child);
    virtual QElement* ChildAt(int32_t index);
    virtual QElement* Find(const char* key);
    virtual QElement* Add(const char* text, int32_t length, int64_t integer);
    virtual QElement* InsertAt(int32_t index, const char* text, int32_t length, int64_t integer);
    virtual QElement* Append(QElement* element);
    virtual QElement* InsertElementAt(int32_t index, QElement* element);
    virtual bool Remove(QElement* child);
    virtual bool RemoveAt(int32_t index);
    virtual bool Detach(QElement* child);
    virtual bool DetachAt(int32_t index);
    virtual bool RemoveAll();
    virtual int32_t Count();
    virtual QString GetText(const QString& separator);
    virtual void Clear();

    bool IsValid() const { return valid != 0 && text != nullptr && length >= 0; }

  protected:
    void ClearElement();
};

// The scalar item: a byte string, optionally with the integer that followed it.
class QIntegerElement : public QElement {
  public:
    QIntegerElement() { type = etInteger; }
    ~QIntegerElement() override;
    int32_t Parse(const char* text, int32_t length) override;
    QElementType GetType() override { return etInteger; }
    void Clear() override;
    // The length of this item's encoding (only when valid).
    void UpdateLength();
};

// The container base: the owned list of children.
class QMultiElement : public QElement {
  public:
    StlList children;

    QMultiElement() { type = etMulti; }
    ~QMultiElement() override;

    int32_t Parse(const char* text, int32_t length) override;
    QElementType GetType() override { return etMulti; }
    QElement* Next(QElement* child) override;
    QElement* Prev(QElement* child) override;
    QElement* ChildAt(int32_t index) override;
    QElement* Find(const char* key) override;
    QElement* Add(const char* text, int32_t length, int64_t integer) override;
    QElement* InsertAt(int32_t index, const char* text, int32_t length, int64_t integer) override;
    QElement* Append(QElement* element) override;
    QElement* InsertElementAt(int32_t index, QElement* element) override;
    bool Remove(QElement* child) override;
    bool RemoveAt(int32_t index) override;
    bool Detach(QElement* child) override;
    bool DetachAt(int32_t index) override;
    bool RemoveAll() override;
    int32_t Count() override;
    QString GetText(const QString& separator) override;
    void Clear() override;
    virtual void Hook() = 0;  // a container hook that nothing calls

    QIntegerElement* MakeItem(const char* text, int32_t length, int64_t integer);
    // Parses a container's content; the result is the number of bytes consumed, 0 or -1.
    int32_t ParseChildren(const char* text, int32_t length);

    // For outside input (metainfo, tracker replies): looks `key` up at key positions only,
    // walking the children as key/value pairs, so a string value that equals a key is never
    // taken for it. Returns the key element (its integer holds an integer value), or null.
    QElement* FindKey(const char* key);
    // The value element that follows a key found by FindKey; null when the key holds its
    // value as an integer or no value follows.
    QElement* ValueOf(const char* key);

    int32_t ParseContainer(const char* text, int32_t length, int depth);

  protected:
    void ClearMulti();
    int32_t ParseChildrenAt(const char* text, int32_t length, int depth);
    bool TakeOut(QElement* child, bool destroy);
    void Insert(int32_t index, QElement* element);
};

class QDictionaryElement : public QMultiElement {
  public:
    QDictionaryElement() { type = etDictionary; }
    ~QDictionaryElement() override;
    QElementType GetType() override { return etDictionary; }
    void Clear() override;
    void Hook() override {}
};

class QListElement : public QMultiElement {
  public:
    QListElement() { type = etList; }
    ~QListElement() override;
    QElementType GetType() override { return etList; }
    void Clear() override;
    void Hook() override {}
};

// The text of an element as a QString (up to its first zero byte); empty unless valid.
QString ElementToQString(const QElement* element);

// Parses one element from `text` (negative length: up to the first zero byte); the caller owns
// the root. Null when nothing valid was parsed. Bytes after the first element are ignored.
QElement* BencodeParse(const char* text, int32_t length);
// Appends the encoding of `element` to `out` (zero bytes inside strings included); false when
// the element or any element below it is not valid (the part written so far stays).
bool BencodeEncode(QElement* element, QMemoryStream& out);
// Appends one scalar item as BencodeEncode writes a made one: the length, ":", the bytes, and
// "i" integer "e" when the integer is not 0. Lets a writer of a long flat record stream it
// without building the tree first. False when the stream could not take the bytes.
bool BencodeAppendItem(QMemoryStream& out, const char* text, int32_t length, int64_t integer);
QDictionaryElement* NewDictionaryElement();
QListElement* NewListElement();
// Reads a whole file and parses it; null when missing, empty, short or malformed.
QElement* LoadBencodeFile(const char* path);
