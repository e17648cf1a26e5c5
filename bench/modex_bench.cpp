// The display layer's hot paths on the modelled adapter: the picture drawn pixel by pixel as
// the loader does it, the sprite-sized bitmap moves of the grab loop, and the full-screen clear.
#include <benchmark/benchmark.h>

#include <vector>

#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"

namespace {

// Each benchmark calls this before its timed loop, so the mode set is not measured and no
// benchmark depends on what the previous one left on the adapter.
void enter_mode_8() {
    // Nothing here should wait on a real retrace.
    support::use_manual_clock();
    pc::vga::power_on();
    x_set_mode(8, 360);
}

void BM_PutPixPicture360x480(benchmark::State& state) {
    enter_mode_8();
    std::vector<uint8_t> picture(360 * 480);
    // The row term shifts the pattern: pixel 0 gets 0, and the pixel below it, i = 360, gets 2520
    // + 1 = 2521, stored as 217.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7 + i / 360);
    for (auto _ : state) {
        const uint8_t* p = picture.data();
        for (uint16_t y = 0; y < 480; ++y)
            for (uint16_t x = 0; x < 360; ++x)
                x_put_pix(x, y, 0, *p++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 360 * 480);
}
BENCHMARK(BM_PutPixPicture360x480)->Unit(benchmark::kMillisecond);

// Two header bytes, the width in groups of four pixels (25 for 100) and the height, then four
// planes of 25 * 100 bytes: 10002 in all. Of the 10000 pixel bytes, 769 are zero.
std::vector<uint8_t> sprite_100x100() {
    std::vector<uint8_t> bm(2 + 4 * 25 * 100);
    bm[0] = 25;
    bm[1] = 100;
    for (size_t i = 2; i < bm.size(); ++i)
        bm[i] = static_cast<uint8_t>(i % 13);  // some transparent bytes
    return bm;
}

void BM_PutPbm100x100(benchmark::State& state) {
    enter_mode_8();
    std::vector<uint8_t> bm = sprite_100x100();
    for (auto _ : state) {
        // 101 is 4 * 25 + 1, so the left edge falls off a four-pixel boundary.
        x_put_pbm(101, 57, 0, bm.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 100);
}
BENCHMARK(BM_PutPbm100x100)->Unit(benchmark::kMicrosecond);

void BM_PutMaskedPbm100x100(benchmark::State& state) {
    enter_mode_8();
    std::vector<uint8_t> bm = sprite_100x100();
    for (auto _ : state) {
        // Same sprite and place as the unmasked benchmark, so the two rates compare directly;
        // transparent pixels count as processed too.
        x_put_masked_pbm(101, 57, 0, bm.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 100);
}
BENCHMARK(BM_PutMaskedPbm100x100)->Unit(benchmark::kMicrosecond);

void BM_GetPbm100x100(benchmark::State& state) {
    enter_mode_8();
    std::vector<uint8_t> bm(2 + 4 * 25 * 100);
    for (auto _ : state) {
        x_get_pbm(101, 57, 25, 100, 0, bm.data());
        // Letting the pointer escape makes the clobber below cover the buffer, so the copy into it
        // cannot be dropped.
        benchmark::DoNotOptimize(bm.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 100);
}
BENCHMARK(BM_GetPbm100x100)->Unit(benchmark::kMicrosecond);

void BM_RectFillFullScreen(benchmark::State& state) {
    enter_mode_8();
    uint16_t colour = 0;
    for (auto _ : state) {
        x_rect_fill(0, 0, ScrnPhysicalPixelWidth, ScrnPhysicalHeight, 0, colour++);
        benchmark::ClobberMemory();
    }
    // Fixed at 360 x 480, while the fill takes its size from the mode; change both together.
    state.SetItemsProcessed(state.iterations() * 360 * 480);
}
BENCHMARK(BM_RectFillFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
