// The tracker's query-string readers on arbitrary bytes: an announce, then a query, against a
// fresh table. Neither may crash, and an announce reply is either a failure reason or a list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tracker/core/consolelog.h"
#include "tracker/core/qdownloader.h"
#include "tracker/core/qtracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SetConsoleOutput(false);
    QTracker tracker;
    for (int round = 0; round < 2; ++round) {
        std::string query(reinterpret_cast<const char*>(data), size);
        auto* record = new QDownloader(nullptr, &tracker);
        QMemoryStream reply;
        record->AnswerAnnounce(query.data(), 0x0100007F, reply);
        std::string text(reply.c_str(), static_cast<size_t>(reply.length));
        if (text.find("\r\n\r\nd") == std::string::npos) std::abort();
        record->Finish();
        delete record;
    }
    std::string query(reinterpret_cast<const char*>(data), size);
    QDownloader asker(nullptr, &tracker);
    QMemoryStream reply;
    asker.AnswerQuery(query.data(), reply);
    if (reply.length < 1) std::abort();
    return 0;
}
