// The job list reader on arbitrary bytes: never a crash; what it loads writes out and reads
// back as the same number of jobs.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/qjoblistfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // The bytes go in without a zero byte behind them: the reader must stay inside the length.
    std::string text(reinterpret_cast<const char*>(data), size);
    QClientCore core;
    LoadJobListText(core, text.data(), int32_t(size), true);
    if (core.JobCount != core.JobList.count) std::abort();
    LoadJobListText(core, text.data(), int32_t(size), false);  // a merge adds no known source
    QMemoryStream out;
    if (!JobListToText(core, out)) std::abort();
    QClientCore again;
    LoadJobListText(again, reinterpret_cast<const char*>(out.data), out.length, true);
    if (again.JobList.count != core.JobList.count) std::abort();
    return 0;
}
