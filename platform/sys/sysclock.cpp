/*
 * Routes every clock and sleep call through one atomic backend pointer, which starts at a real
 * backend built on steady_clock, time() and sleep_for. SetClockBackend swaps the pointer and
 * returns the old one so a test can put it back, and each free function loads the pointer afresh
 * on every call. Local time and available memory go to the system directly.
 */
#include "platform/sys/sysclock.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace sys {
namespace {

class RealClockBackend final : public ClockBackend {
  public:
    uint32_t TickCount() override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        // Truncated to 32 bits, so it wraps about every 49.7 days; only the difference between two
        // readings means anything.
        return static_cast<uint32_t>(ms.count());
    }
    int64_t Now() override { return static_cast<int64_t>(::time(nullptr)); }
    void SleepMs(uint32_t ms) override {
        if (ms == 0)
            sched_yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

RealClockBackend g_real;
std::atomic<ClockBackend*> g_backend{&g_real};

}  // namespace

ClockBackend& RealClock() {
    return g_real;
}

ClockBackend* SetClockBackend(ClockBackend* backend) {
    return g_backend.exchange(backend ? backend : &g_real);
}

uint32_t TickCount() {
    return g_backend.load()->TickCount();
}
int64_t Now() {
    return g_backend.load()->Now();
}
void Sleep(uint32_t ms) {
    g_backend.load()->SleepMs(ms);
}
void IdleSleep(uint32_t ms) {
    g_backend.load()->IdleMs(ms);
}

bool LocalTime(int64_t time, std::tm* out) {
    if (!out) return false;
    time_t t = static_cast<time_t>(time);
    return ::localtime_r(&t, out) != nullptr;
}

uint64_t AvailablePhysicalMemory() {
    // MemAvailable counts reclaimable cache too, as Windows' "available" figure does.
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        // The figure is in kB: "MemAvailable: 2048 kB" gives 2097152 bytes.
        if (found) return kb * 1024ULL;
    }
    struct sysinfo si;
    // The fallback counts free RAM only, without cache; the result is 0 when both sources fail.
    if (::sysinfo(&si) == 0) return static_cast<uint64_t>(si.freeram) * si.mem_unit;
    return 0;
}

}  // namespace sys
