// What one frame of the grab loop costs in the 360 x 480 mode, from the program's drawing to the
// window: a 20 x 30 rectangle moved by four pixels (the picture under it put back, the new place
// saved, the outline drawn, the frame presented), the same drawing without a frame, and a frame
// in which every row changed (the pel mask toggled). With the headless window always; with the
// SDL window too when DISPLAY is set (an X server such as Xvfb). The wall clock is the manual
// one, moved a refresh on per frame, so that the window's pacing lets every frame through.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/host/events.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"

namespace {

enum class Window { Headless, Sdl };

constexpr uint16_t kWidth = 20, kHeight = 30, kY = 85;
std::vector<uint8_t> g_under(2 + 4 * (kWidth / 4) * kHeight);
uint16_t g_x = 150;

void outline(uint16_t x, uint16_t y) {
    x_line(x, y, x + kWidth - 1, y, 15, 0);
    x_line(x, y, x, y + kHeight - 1, 15, 0);
    x_line(x + kWidth - 1, y, x + kWidth - 1, y + kHeight - 1, 15, 0);
    x_line(x, y + kHeight - 1, x + kWidth - 1, y + kHeight - 1, 15, 0);
}

void next_frame() {
    support::advance_clock(50'000'000);
    host::events::service();
}

// The window of the given kind, in mode 360 x 480 with a picture and the rectangle shown.
bool prepare(Window window) {
    static bool current_set = false;
    static Window current = Window::Headless;
    if (window == Window::Sdl && !std::getenv("DISPLAY")) return false;
    if (current_set && current == window) return true;
    support::use_manual_clock();
    if (window == Window::Sdl)
        host::use_host(host::make_window_host());
    else
        host::headless::install(false);
    x_set_mode(8, 360);
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>((i * 11 + i / 3) & 63);
    x_put_pal_raw(palette.data(), 256, 0);
    for (uint16_t y = 0; y < 480; ++y)
        for (uint16_t x = 0; x < 360; ++x)
            x_put_pix(x, y, 0, static_cast<uint16_t>((x * 3 + y * 5 + x * y) & 0xFF));
    g_x = 150;
    x_get_pbm(g_x, kY, kWidth / 4, kHeight, 0, g_under.data());
    outline(g_x, kY);
    next_frame();
    current = window;
    current_set = true;
    return true;
}

void move_by_four() {
    x_put_pbm(g_x, kY, 0, g_under.data());
    g_x = g_x == 150 ? 154 : 150;
    x_get_pbm(g_x, kY, kWidth / 4, kHeight, 0, g_under.data());
    outline(g_x, kY);
}

void BM_Move20x30(benchmark::State& state) {
    if (!prepare(static_cast<Window>(state.range(0)))) return state.SkipWithError("no DISPLAY");
    for (auto _ : state) {
        move_by_four();
        next_frame();
    }
}

void BM_Move20x30DrawingOnly(benchmark::State& state) {
    if (!prepare(static_cast<Window>(state.range(0)))) return state.SkipWithError("no DISPLAY");
    for (auto _ : state)
        move_by_four();
    next_frame();
}

void BM_FullRedraw(benchmark::State& state) {
    if (!prepare(static_cast<Window>(state.range(0)))) return state.SkipWithError("no DISPLAY");
    bool dim = false;
    for (auto _ : state) {
        dim = !dim;
        outp(0x3C6, dim ? 0xFE : 0xFF);
        next_frame();
    }
    outp(0x3C6, 0xFF);
    next_frame();
}

// 0: headless window, 1: SDL window.
BENCHMARK(BM_Move20x30)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move20x30DrawingOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    host::use_host(nullptr);
    benchmark::Shutdown();
    return 0;
}
