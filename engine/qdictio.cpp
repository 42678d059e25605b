/*
 * Writes integer, flag and text fields into a multi-element dictionary and reads them back by key.
 * The value of a text or list is taken from the element that follows its key item, so Put and Get
 * pairs must agree on that layout.
 */
#include "engine/qdictio.h"

#include <cstdint>

namespace dictio {

int32_t ClampToInt32(int64_t v) {
    // For example 3000000000 becomes INT32_MAX and -3000000000 becomes INT32_MIN.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void PutInt(QMultiElement* dict, const char* key, int64_t value) {
    dict->Add(key, -1, value);
}

void PutBool(QMultiElement* dict, const char* key, bool value) {
    PutInt(dict, key, value ? 1 : 0);
}

void PutText(QMultiElement* dict, const char* key, const QString& text) {
    dict->Add(key, -1, 0);
    QDictionaryElement* nested = NewDictionaryElement();
    // An empty text leaves the nested dictionary with no items, which GetText reads back as an
    // empty text.
    if (!text.IsEmpty()) nested->Add(text.text, text.length, 0);
    dict->Append(nested);
}

bool IsDictionary(const QElement* e) {
    return e && e->IsValid() && e->valid == etDictionary;
}

bool IsContainer(const QElement* e) {
    return e && e->IsValid() && (e->valid == etDictionary || e->valid == etList);
}

QElement* Key(QElement* dict, const char* key) {
    return dict ? dict->Find(key) : nullptr;
}

int32_t GetInt(QElement* dict, const char* key, int32_t missing) {
    QElement* k = Key(dict, key);
    return k ? ClampToInt32(k->integer) : missing;
}

bool GetBool(QElement* dict, const char* key, bool missing) {
    QElement* k = Key(dict, key);
    return k ? k->integer != 0 : missing;
}

QElement* After(QElement* dict, const char* key) {
    QElement* k = Key(dict, key);
    return k ? dict->Next(k) : nullptr;
}

QString GetText(QElement* dict, const char* key) {
    QElement* next = After(dict, key);
    // Anything but a dictionary or list after the key, or one with no children, gives an empty
    // text.
    if (!IsContainer(next) || next->Count() < 1) return QString();
    return ElementToQString(next->ChildAt(0));
}

void EnsureTrailingSeparator(QString& text) {
    // For example "a/b" becomes "a/b/", while "a/b/" and an empty text stay as they are.
    if (!text.IsEmpty() && text.text[text.length - 1] != '/') text = QString::ConcatCStr(text, "/");
}

}  // namespace dictio
