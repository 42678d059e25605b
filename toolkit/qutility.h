// Version, time and duration texts, URL encoding, and the unit's global locks.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "toolkit/qstring.h"
#include "toolkit/qtmutex.h"

// The program's own version word, one byte a component, most significant first: 1.2.0.228.
constexpr uint32_t kProgramVersion = 0x010200E4;
// The global version word; the update check raises it once it has announced a newer version.
uint32_t GlobalVersionWord();
void SetGlobalVersionWord(uint32_t version);

std::string FormatVersionLong();  // "Ver: 1.2.0.228" of the global word
std::string FormatVersionTag();   // "v1.2.0.228" of the program's own word
QString FormatVersionString();    // the same text as a QString

// The local-time conversion under the time lock; false when `out` is null or it fails.
bool SafeLocalTime(int64_t time, std::tm* out);
QString FormatDateTime(int64_t time);         // "2004-01-04 09:05:03"
QString FormatDateTimeCompact(int64_t time);  // "040104090503"
QString FormatDuration(int64_t seconds);      // "01:02:05"; empty below 1

// Every byte that is not an ASCII letter or digit becomes "%" and two lowercase hex digits.
QString UrlEncode(const uint8_t* bytes, int32_t length);

// The time lock (leaf).
QTMutex& TimeLock();
