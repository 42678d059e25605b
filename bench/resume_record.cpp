// The resume record of a job of 10,000 and of 100,000 tiny files (Google Benchmark). Save: the
// record as a stopping job writes it (a look at every file on disk, the encoding, the file
// written beside and renamed into place); Load: the record read and checked against the files
// as a starting job does; Encode: the record's tree encoded again; Write: the record's bytes
// written as Save writes them, in one piece: the floor under Save.
// "per_file" is what a file costs: equal at both sizes when the work grows with the files, ten
// times larger at 100,000 files when it grows with the square of the record.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "bench/manyfiles.h"
#include "platform/sys/sysfile.h"
#include "storage/qpieces.h"

namespace {

struct Job {
    std::string folder;
    std::string torrent;
    QPieces pieces;
    QMemoryStream record;  // as the first save wrote it
};

// One loaded job a size, made on first use and kept for every run of that size.
Job* JobOf(int32_t count) {
    static std::map<int32_t, std::unique_ptr<Job>> jobs;
    static struct Cleanup {
        ~Cleanup() {
            for (auto& [n, job] : jobs) std::filesystem::remove_all(job->folder);
        }
    } cleanup;
    auto& job = jobs[count];
    if (!job) {
        job = std::make_unique<Job>();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qresume-XXXXXX";
        job->folder = mkdtemp(pattern.data()) ? pattern : "";
        if (job->folder.empty()) return nullptr;
        job->torrent = manyfiles::Make(job->folder, count, "http://127.0.0.1:1/announce");
        job->pieces.folder = QString((job->folder + "/").c_str());
        job->pieces.resumePath = QString((job->folder + "/job.bits").c_str());
        if (!job->pieces.LoadMetainfo(job->torrent.data(), int32_t(job->torrent.size()), 0) ||
            !job->pieces.SaveResume())
            return nullptr;
        std::ifstream in(job->folder + "/job.bits", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        job->record.Append(bytes.data(), int64_t(bytes.size()));
    }
    return job.get();
}

void Finish(benchmark::State& state, int64_t bytes) {
    state.counters["per_file"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["record_MB"] = double(bytes) / 1e6;
}

void Save(benchmark::State& state) {
    Job* job = JobOf(int32_t(state.range(0)));
    if (!job) return state.SkipWithError("could not make the job's files");
    for (auto _ : state)
        if (!job->pieces.SaveResume()) return state.SkipWithError("no record");
    Finish(state, job->record.length);
}

void Load(benchmark::State& state) {
    Job* job = JobOf(int32_t(state.range(0)));
    if (!job) return state.SkipWithError("could not make the job's files");
    job->pieces.SaveResume();
    for (auto _ : state)
        if (!job->pieces.LoadResume()) return state.SkipWithError("the record was refused");
    Finish(state, job->record.length);
}

void Encode(benchmark::State& state) {
    Job* job = JobOf(int32_t(state.range(0)));
    if (!job) return state.SkipWithError("could not make the job's files");
    std::unique_ptr<QElement> tree(BencodeParse(job->record.c_str(), job->record.length));
    if (!tree) return state.SkipWithError("the record does not parse");
    for (auto _ : state) {
        QMemoryStream out;
        if (!BencodeEncode(tree.get(), out) || out.length != job->record.length ||
            std::memcmp(out.data, job->record.data, size_t(out.length)) != 0)
            return state.SkipWithError("the encoding differs from the saved record");
        benchmark::DoNotOptimize(out.data);
    }
    Finish(state, job->record.length);
}

void Write(benchmark::State& state) {
    Job* job = JobOf(int32_t(state.range(0)));
    if (!job) return state.SkipWithError("could not make the job's files");
    std::string path = job->folder + "/copy.bits";
    for (auto _ : state)
        if (!sys::ReplaceFileContents(path.c_str(), job->record.data, job->record.length))
            return state.SkipWithError("could not write");
    Finish(state, job->record.length);
}

}  // namespace

BENCHMARK(Save)->ArgName("files")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->ArgName("files")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->ArgName("files")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->ArgName("files")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
