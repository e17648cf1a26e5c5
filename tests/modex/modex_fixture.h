#pragma once
// A fresh adapter on the manual clock for each display layer test, and ways to look at what
// the layer did: pixels by the planar addressing rule, whole-memory snapshots, and the Map Mask
// values in the port trace.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"

namespace modex_test {

using Pixel = std::pair<int, int>;    // (x, y)
using Memory = std::vector<uint8_t>;  // 4 planes x 64 KB, plane after plane

struct ModeX : ::testing::Test {
    void SetUp() override {
        support::use_manual_clock();
        pc::vga::power_on();
    }
    void TearDown() override {
        pc::vga::test::take_trace();
        support::use_real_clocks();
    }

    static void enter(uint16_t mode) { ASSERT_NE(x_set_mode(mode, 360), 0xFFFF); }

    static uint16_t offset_of(int x, int y) { return static_cast<uint16_t>(y * ScrnLogicalByteWidth + x / 4); }
    static uint8_t pixel(int x, int y) { return pc::vga::test::plane_byte(x & 3, offset_of(x, y)); }

    static Memory memory() {
        Memory m(4 * 65536);
        for (int p = 0; p < 4; ++p)
            for (int o = 0; o < 65536; ++o)
                m[p * 65536 + o] = pc::vga::test::plane_byte(p, static_cast<uint16_t>(o));
        return m;
    }
    static uint8_t& at(Memory& m, int x, int y) { return m[(x & 3) * 65536 + offset_of(x, y)]; }

    // Every non-zero byte of video memory, as a pixel of the page at offset 0.
    static std::set<Pixel> lit_pixels() {
        std::set<Pixel> lit;
        const int L = ScrnLogicalByteWidth;
        for (int p = 0; p < 4; ++p)
            for (int o = 0; o < 65536; ++o)
                if (pc::vga::test::plane_byte(p, static_cast<uint16_t>(o)) != 0) lit.insert({o % L * 4 + p, o / L});
        return lit;
    }

    static std::vector<uint8_t> map_mask_writes(const std::vector<pc::vga::test::PortEvent>& trace) {
        std::vector<uint8_t> masks;
        for (const auto& e : trace)
            if (e.kind == pc::vga::test::Kind::Out && e.port == SC_DATA && e.index == MAP_MASK)
                masks.push_back(e.value);
        return masks;
    }
};

}  // namespace modex_test
