// SHA-1 throughput, portable compression and SHA extensions, over buffers of piece sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "storage/sha1.h"

namespace {

void Run(benchmark::State& state, Sha1Engine engine) {
    // A false return means this engine cannot be selected here, so the benchmark skips instead of
    // timing it.
    if (!Sha1UseEngine(engine)) {
        state.SkipWithError("this processor has no SHA extensions");
        return;
    }
    std::vector<uint8_t> data(size_t(state.range(0)));
    uint32_t x = 1;
    // A fixed-seed linear congruential generator, keeping bits 16 and up of each state, gives
    // every run the same bytes.
    for (auto& b : data) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    uint8_t digest[20];
    for (auto _ : state) {
        Sha1Digest(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    // Iterations times buffer size lets Google Benchmark report bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    // Restores automatic engine choice so the next benchmark does not inherit the forced one.
    Sha1UseEngine(Sha1Engine::Auto);
}

void Portable(benchmark::State& s) {
    Run(s, Sha1Engine::Portable);
}
void ShaExtensions(benchmark::State& s) {
    Run(s, Sha1Engine::ShaExtensions);
}

}  // namespace

BENCHMARK(Portable)->Arg(64)->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20);
BENCHMARK(ShaExtensions)->Arg(64)->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20);
BENCHMARK_MAIN();
