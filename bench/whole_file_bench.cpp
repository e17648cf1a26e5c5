// What whole-file output costs per small file (a sprite file's size) against a plain
// open/write/close of the same bytes under a fresh name: both in one run, batch by batch in
// turn, each batch into a folder of its own, and the ratio reported.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/whole_file.h"

namespace {

constexpr int kBatch = 256;
const std::vector<uint8_t> kSprite(2 + 32 * 32, 7);

std::string name(const std::string& dir, int n) {
    char b[32];
    snprintf(b, sizeof b, "/PBM%.3i.PBM", n);
    return dir + b;
}

// Replacing, the plain way writes over the old file in place (O_TRUNC), as no whole file does.
double plain_batch(const std::string& dir, bool replace) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kBatch; ++n) {
        const int fd = open(name(dir, n).c_str(), flags, 0666);
        if (fd < 0 || write(fd, kSprite.data(), kSprite.size()) != static_cast<ssize_t>(kSprite.size())) abort();
        close(fd);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double whole_batch(const std::string& dir, bool replace) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kBatch; ++n)
        if (!host::write_whole_file(name(dir, n), kSprite.data(), kSprite.size(), replace, error)) abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fresh(const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

// Arg 0: new files; arg 1: each file replaces one of the same name.
void WholeFileAgainstPlainWrite(benchmark::State& state) {
    const bool replace = state.range(0) == 1;
    const std::string base =
        std::filesystem::temp_directory_path() / ("tolvar-whole-bench-" + std::to_string(getpid()));
    const std::string a = base + "/a", b = base + "/b";
    double plain = 0, whole = 0;
    long files = 0;
    for (auto _ : state) {
        fresh(a);
        fresh(b);
        if (replace) {  // the files to replace
            plain_batch(a, false);
            plain_batch(b, false);
        }
        plain += plain_batch(a, replace);
        whole += whole_batch(b, replace);
        files += kBatch;
    }
    std::filesystem::remove_all(base);
    state.counters["plain_us_per_file"] = 1e6 * plain / static_cast<double>(files);
    state.counters["whole_us_per_file"] = 1e6 * whole / static_cast<double>(files);
    state.counters["ratio"] = whole / plain;
}
BENCHMARK(WholeFileAgainstPlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
