/*
 * Maps a text key to its English text: a few engine spellings are first renamed to their table
 * keys, then the key is looked up in kEnglishTexts by exact string comparison.
 */
#include "storage/qenglishtexts.h"

#include <cstring>

namespace {

struct KeySpelling {
    const char* engine;
    const char* key;
};
constexpr KeySpelling kEngineSpellings[] = {
    {"EVRINTERESTED", "EVRINTEREST"},
    {"EVRNOTINTERESTED", "EVRNOTINTEREST"},
    {"EVLINTERESTED", "EVLINTEREST"},
    {"EVLNOTINTERESTED", "EVLNOTINTEREST"},
};

}  // namespace

// A null key gives null, and a key not among the engine spellings comes back unchanged.
const char* EnglishTextKey(const char* key) {
    if (!key) return nullptr;
    for (const KeySpelling& s : kEngineSpellings)
        if (std::strcmp(s.engine, key) == 0) return s.key;
    return key;
}

const char* EnglishText(const char* key) {
    key = EnglishTextKey(key);
    if (!key) return nullptr;
    for (const QEnglishText& t : kEnglishTexts)
        if (std::strcmp(t.key, key) == 0) return t.english;
    return nullptr;
}
