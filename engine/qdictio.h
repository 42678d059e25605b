// Reading and writing the option and job dictionaries of the program's own stores.
//
// An integer field is ONE item, the key with its integer (nothing after the key when it is 0);
// a text field is the key item followed by a nested dictionary holding the text as its only
// item ("de" for an empty text). Readers take the first valid child with exactly the key.
#pragma once
#include <cstdint>

#include "toolkit/qbencode.h"
#include "toolkit/qstring.h"

namespace dictio {

void PutInt(QMultiElement* dict, const char* key, int64_t value);
void PutBool(QMultiElement* dict, const char* key, bool value);
void PutText(QMultiElement* dict, const char* key, const QString& text);

// The key item, or null when missing.
QElement* Key(QElement* dict, const char* key);
// The key item's integer (clamped to 32 bits), or `missing`.
int32_t GetInt(QElement* dict, const char* key, int32_t missing);
// True when the key item's integer is not 0; `missing` when the key is absent.
bool GetBool(QElement* dict, const char* key, bool missing);
// The text of the first child of the container that follows the key; empty in every other case.
QString GetText(QElement* dict, const char* key);
// The element that follows the key item, or null.
QElement* After(QElement* dict, const char* key);

bool IsDictionary(const QElement* e);
bool IsContainer(const QElement* e);
// Appends the platform's separator "/" to a non-empty text that lacks it.
void EnsureTrailingSeparator(QString& text);
int32_t ClampToInt32(int64_t v);

}  // namespace dictio
