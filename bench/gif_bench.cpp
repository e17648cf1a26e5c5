// Decoding speed of delzw against giflib's DGifSlurp on the same GIF87a files: a 360 x 480
// photo-like picture (the largest the grabber shows) and a 4096 x 4096 one, written once at start
// with giflib's encoder into in-memory files. Reports decoded megapixels per second and, at the
// end, the ratio of delzw's rate to giflib's.
#include <benchmark/benchmark.h>

#include <cstdio>

#ifndef TOLVAR_HAVE_GIFLIB
int main() {
    std::puts("gif_bench needs giflib");
    return 0;
}
#else

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "loaders/loaders.h"
#include "support/gif_memory.h"

namespace {

struct Sample {
    int w = 0, h = 0;
    std::string file;     // the GIF
    int fd = -1;          // a memfd holding it
    off_t raster = 0;     // offset of the first data sub-block
    int code_size = 0;
};

int write_memory(GifFileType* gf, const GifByteType* bytes, int len) {
    static_cast<std::string*>(gf->UserData)->append(reinterpret_cast<const char*>(bytes), len);
    return len;
}

// Smooth shading with a little grain, in 256 colours: compresses like a scanned photo.
Sample make_sample(int w, int h) {
    Sample s;
    s.w = w;
    s.h = h;
    std::mt19937 rng(1);
    std::vector<GifColorType> colours(256);
    for (int c = 0; c < 256; c++)
        colours[c] = {static_cast<GifByteType>(c), static_cast<GifByteType>(255 - c),
                      static_cast<GifByteType>(c * 7)};
    int error = 0;
    GifFileType* gf = EGifOpen(&s.file, write_memory, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gf, w, h, 8, 0, map);
    EGifPutImageDesc(gf, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> row(w);
    const double sx = 360.0 / w, sy = 480.0 / h;  // the same picture at every size
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double shade = 0.5 + 0.25 * std::sin(x * sx * 0.031 + y * sy * 0.017) +
                           0.2 * std::cos(std::hypot(x * sx - 216, y * sy - 144) * 0.045);
            int index = static_cast<int>(shade * 256) + static_cast<int>(rng() % 5) - 2;
            row[x] = static_cast<GifPixelType>(std::clamp(index, 0, 255));
        }
        EGifPutLine(gf, row.data(), w);
    }
    EGifCloseFile(gf, &error);
    GifFreeMapObject(map);

    const auto* b = reinterpret_cast<const uint8_t*>(s.file.data());
    off_t at = 13 + ((b[10] & 0x80) ? 3 << ((b[10] & 7) + 1) : 0);
    at += 10;  // ',' and the image descriptor; giflib writes no local map here
    s.code_size = b[at];
    s.raster = at + 1;
    s.fd = memfd_create("gif", 0);
    if (write(s.fd, s.file.data(), s.file.size()) != static_cast<ssize_t>(s.file.size())) std::abort();
    return s;
}

const Sample& sample(int w, int h) {
    static std::map<std::pair<int, int>, Sample> samples;
    auto found = samples.find({w, h});
    if (found == samples.end()) found = samples.emplace(std::pair{w, h}, make_sample(w, h)).first;
    return found->second;
}

void count(benchmark::State& state, const Sample& s) {
    double pixels = static_cast<double>(s.w) * s.h;
    state.counters["MPix/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["GIF_KB"] = static_cast<double>(s.file.size()) / 1024;
}

// delzw alone, from the raster data in the in-memory file to /dev/null.
void BM_delzw(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int out = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        lseek(s.fd, s.raster, SEEK_SET);
        int32_t got = delzw(s.fd, out, s.code_size);
        if (got != s.w * s.h) state.SkipWithError("delzw failed");
        benchmark::DoNotOptimize(got);
    }
    close(out);
    count(state, s);
}

// The whole conversion of the file into a PIX file in memory, as the grabber does it.
void BM_gif_to_pix(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int pix = memfd_create("pix", 0);
    int saved_stdout = dup(1);
    int quiet = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        lseek(s.fd, 0, SEEK_SET);
        ftruncate(pix, 0);
        lseek(pix, 0, SEEK_SET);
        fflush(stdout);
        dup2(quiet, 1);
        gif(dup(s.fd), dup(pix), 2);
        fflush(stdout);
        dup2(saved_stdout, 1);
    }
    close(quiet);
    close(saved_stdout);
    close(pix);
    count(state, s);
}

// giflib reading the same in-memory file through its descriptor (stdio buffering).
void BM_giflib_fd(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        lseek(s.fd, 0, SEEK_SET);
        int error = 0;
        GifFileType* gf = DGifOpenFileHandle(dup(s.fd), &error);
        if (!gf || DGifSlurp(gf) != GIF_OK) state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(gf->SavedImages[0].RasterBits[0]);
        DGifCloseFile(gf, &error);
    }
    count(state, s);
}

// giflib reading straight from the bytes in memory.
void BM_giflib_memory(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        support::GifMemory source{&s.file};
        int error = 0;
        GifFileType* gf = support::open_gif_memory(source, &error);
        if (!gf || DGifSlurp(gf) != GIF_OK) state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(gf->SavedImages[0].RasterBits[0]);
        DGifCloseFile(gf, &error);
    }
    count(state, s);
}

#define SIZES ->Args({360, 480})->Args({4096, 4096})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_delzw) SIZES;
BENCHMARK(BM_gif_to_pix) SIZES;
BENCHMARK(BM_giflib_fd) SIZES;
BENCHMARK(BM_giflib_memory) SIZES;

// Console output as usual, then delzw's rate over giflib's for each size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("MPix/s");
            if (run.run_type == Run::RT_Iteration && rate != run.counters.end())
                rates_[run.benchmark_name()] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* size : {"360/480", "4096/4096"}) {
            double ours = rates_["BM_delzw/" + std::string(size)];
            for (const char* theirs : {"BM_giflib_fd/", "BM_giflib_memory/"}) {
                double ref = rates_[theirs + std::string(size)];
                if (ours > 0 && ref > 0)
                    std::printf("%-10s delzw %8.1f MPix/s, %-17s %8.1f MPix/s, ratio %.2f\n", size,
                                ours, theirs, ref, ours / ref);
            }
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Sample& small = sample(360, 480);
    const Sample& large = sample(4096, 4096);
    std::printf("samples: 360x480 %s %zu bytes, 4096x4096 %s %zu bytes, code size %d\n",
                small.file.substr(0, 6).c_str(), small.file.size(), large.file.substr(0, 6).c_str(),
                large.file.size(), large.code_size);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#endif
