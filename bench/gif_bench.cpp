// Decoding speed of delzw against giflib's DGifSlurp on the same GIF87a files, written once at
// start with giflib's encoder into in-memory files: photographs (smooth shading with grain, and a
// dithered scene as GIF photographs usually are), noise, a flat picture of one colour and one of
// bands (eight bands with a box, a disc and a bar over them, as a cartoon or a screen shot is),
// each at 360 x 480 (the largest the grabber shows) and 4096 x 4096; and a thumbnail of a few
// hundred bytes, where the start of a decode is most of it. The sides take turns within each
// iteration, so that both see the same machine, and the ratio of their rates is reported per
// picture and, at the end, the smallest of each kind.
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
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "support/gif_context.h"
#include "support/gif_memory.h"

namespace {

enum class Kind { photo, dithered, noise, flat, banded, thumbnail };
const char* const kKindNames[] = {"photo", "dithered", "noise", "flat", "banded", "thumbnail"};

struct Sample {
    int w = 0, h = 0;
    std::string file;  // the GIF
    int fd = -1;       // a memfd holding it
    off_t raster = 0;  // offset of the first data sub-block
    int code_size = 0;
};

int write_memory(GifFileType* gf, const GifByteType* bytes, int len) {
    static_cast<std::string*>(gf->UserData)->append(reinterpret_cast<const char*>(bytes), len);
    return len;
}

// Smooth value noise in [0, 1): a few octaves of a hashed lattice, smoothly interpolated.
double lattice(int x, int y, uint32_t seed) {
    uint32_t v = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return (v & 0xFFFF) / 65536.0;
}
double value_noise(double x, double y, uint32_t seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double top = lattice(x0, y0, seed) * (1 - fx) + lattice(x0 + 1, y0, seed) * fx;
    double bottom = lattice(x0, y0 + 1, seed) * (1 - fx) + lattice(x0 + 1, y0 + 1, seed) * fx;
    return top * (1 - fy) + bottom * fy;
}
double scene(double x, double y, uint32_t seed) {
    double sum = 0, amplitude = 0.5, scale = 1.0 / 64;
    for (int octave = 0; octave < 5; octave++, amplitude *= 0.5, scale *= 2)
        sum += amplitude * value_noise(x * scale, y * scale, seed + static_cast<uint32_t>(octave));
    return sum;
}

// The pixels of each kind; the same picture at every size (coordinates scaled to 360 x 480).
// The dithered one is a landscape-like scene in 8 x 8 x 4 levels of red, green and blue,
// diffused with Floyd-Steinberg as photo-to-GIF converters do.
std::vector<GifPixelType> make_pixels(Kind kind, int w, int h, std::vector<GifColorType>& colours) {
    std::vector<GifPixelType> px(static_cast<size_t>(w) * h);
    std::mt19937 rng(1);
    const double sx = 360.0 / w, sy = 480.0 / h;
    colours.assign(256, {});
    if (kind == Kind::dithered) {
        for (int c = 0; c < 256; c++)
            colours[c] = {static_cast<GifByteType>((c >> 5) * 255 / 7),
                          static_cast<GifByteType>(((c >> 2) & 7) * 255 / 7),
                          static_cast<GifByteType>((c & 3) * 255 / 3)};
        std::vector<double> error(static_cast<size_t>(w + 2) * 3 * 2, 0.0);  // this row and the next
        for (int y = 0; y < h; y++) {
            double* here = &error[static_cast<size_t>(y % 2) * (w + 2) * 3];
            double* next = &error[static_cast<size_t>((y + 1) % 2) * (w + 2) * 3];
            std::fill(next, next + (w + 2) * 3, 0.0);
            for (int x = 0; x < w; x++) {
                double X = x * sx, Y = y * sy;
                double light = scene(X, Y, 1), tint = scene(X, Y, 9);
                double sky = Y < 160 + 60 * scene(X, 0, 5) ? 1 : 0;
                double rgb[3] = {sky ? 0.45 + 0.3 * light : 0.25 + 0.6 * light * tint,
                                 sky ? 0.6 + 0.3 * light : 0.2 + 0.7 * light,
                                 sky ? 0.85 + 0.15 * light : 0.1 + 0.4 * tint};
                const int levels[3] = {7, 7, 3};
                int q[3];
                for (int k = 0; k < 3; k++) {
                    double v = std::clamp(rgb[k] * 255 + here[(x + 1) * 3 + k], 0.0, 255.0);
                    q[k] = static_cast<int>(std::lround(v / 255 * levels[k]));
                    double err = v - q[k] * 255.0 / levels[k];
                    here[(x + 2) * 3 + k] += err * 7 / 16;
                    next[x * 3 + k] += err * 3 / 16;
                    next[(x + 1) * 3 + k] += err * 5 / 16;
                    next[(x + 2) * 3 + k] += err * 1 / 16;
                }
                px[static_cast<size_t>(y) * w + x] = static_cast<GifPixelType>(q[0] << 5 | q[1] << 2 | q[2]);
            }
        }
        return px;
    }
    for (int c = 0; c < 256; c++)
        colours[c] = {static_cast<GifByteType>(c), static_cast<GifByteType>(255 - c), static_cast<GifByteType>(c * 7)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int index = 0;
            if (kind == Kind::photo) {
                // Smooth shading with a little grain: compresses like a scanned photo.
                double shade = 0.5 + 0.25 * std::sin(x * sx * 0.031 + y * sy * 0.017) +
                               0.2 * std::cos(std::hypot(x * sx - 216, y * sy - 144) * 0.045);
                index = static_cast<int>(shade * 256) + static_cast<int>(rng() % 5) - 2;
            } else if (kind == Kind::noise) {
                index = static_cast<int>(rng() % 256);
            } else if (kind == Kind::banded || kind == Kind::thumbnail) {
                // Drawn at 360 x 480: eight bands, then a box, a disc and a bar over them.
                const double X = x * sx, Y = y * sy;
                index = 10 + 20 * static_cast<int>(Y / 60);
                if (X >= 40 && X < 160 && Y >= 50 && Y < 200) index = 201;
                if (std::hypot(X - 250, Y - 300) < 70) index = 222;
                if (Y >= 400 && Y < 420 && X >= 20 && X < 340) index = 243;
            } else {
                index = 77;
            }
            px[static_cast<size_t>(y) * w + x] = static_cast<GifPixelType>(std::clamp(index, 0, 255));
        }
    return px;
}

Sample make_sample(Kind kind, int w, int h) {
    Sample s;
    s.w = w;
    s.h = h;
    std::vector<GifColorType> colours;
    std::vector<GifPixelType> px = make_pixels(kind, w, h, colours);
    // A thumbnail has a palette of its own few colours, as icons do.
    const int entries = kind == Kind::thumbnail ? 16 : 256;
    if (entries < 256)
        for (GifPixelType& p : px)
            p = static_cast<GifPixelType>(p % entries);
    int error = 0;
    GifFileType* gf = EGifOpen(&s.file, write_memory, &error);
    ColorMapObject* map = GifMakeMapObject(entries, colours.data());
    EGifPutScreenDesc(gf, w, h, entries == 256 ? 8 : 4, 0, map);
    EGifPutImageDesc(gf, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; y++)
        EGifPutLine(gf, &px[static_cast<size_t>(y) * w], w);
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

const Sample& sample(Kind kind, int w, int h) {
    static std::map<std::tuple<Kind, int, int>, Sample> samples;
    auto key = std::tuple{kind, w, h};
    auto found = samples.find(key);
    if (found == samples.end()) found = samples.emplace(key, make_sample(kind, w, h)).first;
    return found->second;
}

const Sample& sample(const benchmark::State& state) {
    return sample(static_cast<Kind>(state.range(0)), static_cast<int>(state.range(1)),
                  static_cast<int>(state.range(2)));
}

void count(benchmark::State& state, const Sample& s) {
    double pixels = static_cast<double>(s.w) * s.h;
    state.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["GIF_KB"] = static_cast<double>(s.file.size()) / 1024;
}

// delzw alone, from the raster data in the in-memory file to /dev/null, keeping the output as a
// companion's conversion does (the grabber's pictures fit the decoder's own output).
bool run_delzw(const Sample& s, int out) {
    keep_gif_output(support::gif_context(), PictureLimit{16384, 16384});
    lseek(s.fd, s.raster, SEEK_SET);
    int32_t got = delzw(support::gif_context(), s.fd, out, s.code_size);
    benchmark::DoNotOptimize(got);
    return got == s.w * s.h;
}

// giflib reading the same file straight from the bytes in memory, or through its descriptor
// (stdio buffering).
bool run_giflib(const Sample& s, bool from_memory) {
    int error = 0;
    GifFileType* gf;
    support::GifMemory source{&s.file};
    if (from_memory) {
        gf = support::open_gif_memory(source, &error);
    } else {
        lseek(s.fd, 0, SEEK_SET);
        gf = DGifOpenFileHandle(dup(s.fd), &error);
    }
    bool ok = gf && DGifSlurp(gf) == GIF_OK;
    if (ok) benchmark::DoNotOptimize(gf->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gf, &error);
    return ok;
}

double seconds_of(const std::function<bool()>& run, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The three decoders on one picture, taking turns in a rotating order within every iteration.
// The counters are medians over the iterations of each side's rate and of delzw's ratio to
// giflib within the iteration, so that a moment's load elsewhere on the machine, which hits one
// side of one iteration, does not shift them.
void BM_paired(benchmark::State& state) {
    const Sample& s = sample(state);
    int out = open("/dev/null", O_WRONLY);
    std::vector<double> ours, memory, fd, x_memory, x_fd;
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        double t[3] = {};
        for (int step = 0; step < 3; step++) {
            int side = (turn + step) % 3;
            if (side == 0) t[0] = seconds_of([&] { return run_delzw(s, out); }, ok);
            if (side == 1) t[1] = seconds_of([&] { return run_giflib(s, true); }, ok);
            if (side == 2) t[2] = seconds_of([&] { return run_giflib(s, false); }, ok);
        }
        ours.push_back(t[0]);
        memory.push_back(t[1]);
        fd.push_back(t[2]);
        x_memory.push_back(t[1] / t[0]);
        x_fd.push_back(t[2] / t[0]);
        turn++;
    }
    close(out);
    if (!ok) state.SkipWithError("a decoder failed");
    double mpix = static_cast<double>(s.w) * s.h / 1e6;
    state.counters["delzw_MPix/s"] = mpix / median(ours);
    state.counters["giflib_mem_MPix/s"] = mpix / median(memory);
    state.counters["giflib_fd_MPix/s"] = mpix / median(fd);
    state.counters["x_mem"] = median(x_memory);
    state.counters["x_fd"] = median(x_fd);
    state.counters["GIF_KB"] = static_cast<double>(s.file.size()) / 1024;
}

// The whole conversion of the file into a PIX file in memory, as the grabber does it.
void BM_gif_to_pix(benchmark::State& state) {
    const Sample& s = sample(state);
    int pix = memfd_create("pix", 0);
    int saved_stdout = dup(1);
    int quiet = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        lseek(s.fd, 0, SEEK_SET);
        if (ftruncate(pix, 0) != 0) state.SkipWithError("ftruncate");
        lseek(pix, 0, SEEK_SET);
        fflush(stdout);
        dup2(quiet, 1);
        gif(dup(s.fd), dup(pix));
        fflush(stdout);
        dup2(saved_stdout, 1);
    }
    close(quiet);
    close(saved_stdout);
    close(pix);
    count(state, s);
}

void every_picture(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind <= static_cast<int>(Kind::banded); kind++)
        for (auto [w, h] : {std::pair{360, 480}, std::pair{4096, 4096}})
            b->Args({kind, w, h});
    b->Args({static_cast<int>(Kind::thumbnail), 24, 32});
    b->ArgNames({"kind", "w", "h"});
}
BENCHMARK(BM_paired)->Apply(every_picture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gif_to_pix)->Args({0, 360, 480})->Args({1, 360, 480})->Unit(benchmark::kMillisecond);

// Console output as usual, then for each picture delzw's rate over giflib's (the smaller of the
// two ways giflib reads), and the smallest ratio of each kind of picture.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto mem = run.counters.find("x_mem");
            auto fd = run.counters.find("x_fd");
            if (run.run_type != Run::RT_Iteration || mem == run.counters.end()) continue;
            rows_.push_back({run.benchmark_name(), run.counters.at("delzw_MPix/s").value,
                             run.counters.at("giflib_mem_MPix/s").value, mem->second.value, fd->second.value});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, double> smallest;
        std::printf("\n%-40s %12s %12s %8s %8s\n", "picture", "delzw MPix/s", "giflib MPix/s", "x mem", "x fd");
        for (const Row& r : rows_) {
            std::printf("%-40s %12.1f %12.1f %8.2f %8.2f\n", r.name.c_str(), r.ours, r.theirs, r.x_mem, r.x_fd);
            int kind = std::atoi(r.name.c_str() + r.name.find("kind:") + 5);
            std::string k = kKindNames[kind];
            double x = std::min(r.x_mem, r.x_fd);
            if (!smallest.count(k) || x < smallest[k]) smallest[k] = x;
        }
        for (const auto& [k, x] : smallest)
            std::printf("smallest ratio, %-9s %6.2f\n", k.c_str(), x);
    }

private:
    struct Row {
        std::string name;
        double ours, theirs, x_mem, x_fd;
    };
    std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#endif
