// An announce load generator for tracker benchmarks: one TCP connection per announce, random
// peer ids and ports over a fixed set of info hashes, a number of client threads. Loopback
// only, bounded in count and in time. With PEERS=fixed in the environment each thread
// re-announces one peer of its own instead (every announce a merge).
//   tracker_load PORT CONCURRENCY COUNT SECONDS [HASHES [RATE]]
// RATE, when given, paces the announces to about that many a second in all.
// Prints "announces_per_second=<r> p99_ms=<l> ok=<n> failed=<m>".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_request.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Escape(const uint8_t* b, int n) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += '%';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

// The info hashes the load spreads over: fixed, so that a whitelist can name them.
std::vector<std::string> Hashes(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        uint8_t h[20];
        for (int k = 0; k < 20; ++k) h[k] = static_cast<uint8_t>((i * 31 + k * 7 + 1) & 0xFF);
        v.push_back(Escape(h, 20));
    }
    return v;
}

// One announce; the latency in microseconds, or -1 when it failed.
int64_t AnnounceOnce(int port, const std::string& request) {
    auto start = Clock::now();
    std::string reply;
    bool ok = LoopbackRequest(port, request, 5, reply);
    bool status200 =
        reply.compare(0, 12, "HTTP/1.0 200") == 0 || reply.compare(0, 12, "HTTP/1.1 200") == 0;
    if (!ok || !status200) return -1;
    if (reply.find("failure reason") != std::string::npos) return -1;
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PORT CONCURRENCY COUNT SECONDS [HASHES]\n", argv[0]);
        return 2;
    }
    int port = std::atoi(argv[1]);
    int concurrency = std::clamp(std::atoi(argv[2]), 1, 512);
    long count = std::clamp(std::atol(argv[3]), 1L, 10000000L);
    double seconds = std::clamp(std::atof(argv[4]), 0.1, 600.0);
    int hashCount = argc > 5 ? std::clamp(std::atoi(argv[5]), 1, 100000) : 16;
    double rate = argc > 6 ? std::clamp(std::atof(argv[6]), 1.0, 1e6) : 0;
    if (port < 1 || port > 65535) return 2;

    std::vector<std::string> hashes = Hashes(hashCount);
    std::atomic<long> next{0};
    std::atomic<long> failed{0};
    std::mutex m;
    std::vector<int64_t> latencies;
    latencies.reserve(static_cast<size_t>(count));
    auto begin = Clock::now();
    auto deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    const char* peersMode = std::getenv("PEERS");
    const bool fixedPeers = peersMode && std::strcmp(peersMode, "fixed") == 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < concurrency; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(0x5eed0000u + static_cast<unsigned>(t));
            std::vector<int64_t> mine;
            // Each thread its share of the rate, on a fixed schedule.
            const auto step = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(concurrency / rate))
                                       : Clock::duration::zero();
            auto due = Clock::now();
            while (next.fetch_add(1) < count && Clock::now() < deadline) {
                if (rate > 0) {
                    std::this_thread::sleep_until(due);
                    due += step;
                }
                // A fixed peer draws the same id, port and torrent every time.
                if (fixedPeers) rng.seed(0x5eed0000u + static_cast<unsigned>(t));
                uint8_t id[20];
                for (auto& b : id) b = static_cast<uint8_t>(rng());
                int peerPort = 1024 + static_cast<int>(rng() % 64000);
                const std::string& hash = hashes[rng() % hashes.size()];
                std::string request =
                    "GET /announce?info_hash=" + hash + "&peer_id=" + Escape(id, 20) +
                    "&port=" + std::to_string(peerPort) +
                    "&uploaded=0&downloaded=0&left=" + std::to_string(rng() % 2 ? 1000 : 0) +
                    "&event=started&numwant=50&compact=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
                int64_t us = AnnounceOnce(port, request);
                if (us < 0)
                    failed.fetch_add(1);
                else
                    mine.push_back(us);
            }
            std::lock_guard<std::mutex> g(m);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    for (auto& th : threads) th.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::sort(latencies.begin(), latencies.end());
    double p99 =
        latencies.empty()
            ? 0
            : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] / 1000.0;
    std::printf("announces_per_second=%.1f p99_ms=%.3f ok=%zu failed=%ld\n",
                latencies.size() / elapsed, p99, latencies.size(), failed.load());
    return 0;
}
