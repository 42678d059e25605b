// ParseHttpHeader on replies that arrive in pieces: every chunk size must give the same answer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/qhttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Input is capped at 1024 bytes because every chunk size from 1 to the length gets its own
    // run, so the runs grow with the square of the length.
    if (size > 1024) size = 1024;  // every chunk size of a longer input costs too much per run
    bool first = true;
    bool doneAll = false;
    int32_t codeAll = 0;
    std::string locationAll, restAll;
    // Each chunk size replays the same bytes. The first run's result becomes the reference that
    // every later run must equal.
    for (size_t chunk = 1; chunk <= size; ++chunk) {
        QMemoryStream pending, header;
        QString location;
        int32_t code = 0;
        bool done = false;
        size_t at = 0;
        // Feeding stops once the header is complete. The unfed tail is appended afterwards, so
        // every run ends with the whole input held and its leftovers compare alike.
        for (; at < size && !done; at += chunk) {
            pending.Append(data + at, static_cast<int64_t>(chunk < size - at ? chunk : size - at));
            done = ParseHttpHeader(pending, header, code, location);
        }
        if (at < size) pending.Append(data + at, static_cast<int64_t>(size - at));
        if (done && (header.length <= 0 || header.length > static_cast<int32_t>(size)))
            std::abort();
        // An unfinished header must leave a negative code, so the starting zero would itself fail
        // here.
        if (code >= 0 && !done) std::abort();
        std::string rest(reinterpret_cast<const char*>(pending.data),
                         pending.length > 0 ? pending.length : 0);
        if (first) {
            first = false;
            doneAll = done;
            codeAll = code;
            locationAll = location.Str();
            restAll = rest;
        } else if (done != doneAll || code != codeAll || location.Str() != locationAll ||
                   rest != restAll) {
            std::abort();
        }
    }
    return 0;
}
