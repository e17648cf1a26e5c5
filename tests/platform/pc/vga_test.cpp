/*
 * Checks a VGA adapter through the port, memory and BIOS calls a program would use, against the
 * state its test hooks show. The fixture powers the adapter on under a hand-driven clock before
 * each test. Most tests then set mode 13h, and the plane tests unchain memory so that the map mask
 * and read map registers pick the planes. The last test depends on the clock, which its reads of
 * the status port move forward.
 */
#include <gtest/gtest.h>

#include "platform/host/clock.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"

namespace {

struct Adapter : ::testing::Test {
    void SetUp() override {
        support::use_manual_clock();
        pc::vga::power_on();
    }
    void TearDown() override { support::use_real_clocks(); }
    static void set_mode_13h() {
        BiosRegs r;
        r.ax = 0x0013;
        int10(r);
    }
};

TEST_F(Adapter, MapMaskWritesReachExactlyTheEnabledPlanes) {
    set_mode_13h();
    // outpw puts the low byte in the index register and the high byte in the data register behind
    // it, so 0x0604 writes 0x06 to register 4.
    outpw(0x3C4, 0x0604);  // unchained
    // Mask 0x18 reaches plane 3 alone, since bit 4 has no plane, and mask 0 still writes the value
    // 1, which must land nowhere.
    for (uint8_t mask : {0x01, 0x06, 0x0F, 0x18, 0x00}) {
        outpw(0x3C4, static_cast<uint16_t>(mask << 8 | 0x02));
        video_write(100, mask + 1);
        for (int p = 0; p < 4; ++p) {
            uint8_t expected = (mask & (1 << p)) ? mask + 1 : 0;
            EXPECT_EQ(pc::vga::test::plane_byte(p, 100), expected) << "mask " << int(mask) << " plane " << p;
        }
        for (int p = 0; p < 4; ++p) {
            // Clears the byte in all four planes, so the next mask isn't judged by what this one
            // left.
            outpw(0x3C4, 0x0F02);
            video_write(100, 0);
        }
    }
}

TEST_F(Adapter, ReadMapSelectReadsOnePlane) {
    set_mode_13h();
    outpw(0x3C4, 0x0604);
    for (int p = 0; p < 4; ++p) {
        outpw(0x3C4, static_cast<uint16_t>((1 << p) << 8 | 0x02));
        video_write(7, static_cast<uint8_t>(10 + p));
    }
    for (int p = 0; p < 4; ++p) {
        outpw(0x3CE, static_cast<uint16_t>(p << 8 | 0x04));
        EXPECT_EQ(video_read(7), 10 + p);
    }
}

TEST_F(Adapter, CrtcProtectionBitGuardsTheTimingRegisters) {
    set_mode_13h();
    ASSERT_TRUE(pc::vga::test::crtc(0x11) & 0x80);  // the BIOS leaves 00h-07h protected
    outpw(0x3D4, 0x6B00);
    EXPECT_EQ(pc::vga::test::crtc(0x00), 0x5F);
    outpw(0x3D4, 0x0007);  // only the line compare bit gets through
    EXPECT_EQ(pc::vga::test::crtc(0x07), 0x0F);
    outpw(0x3D4, 0x2D13);  // outside the guarded range
    EXPECT_EQ(pc::vga::test::crtc(0x13), 0x2D);
    outp(0x3D4, 0x11);
    uint8_t v = inp(0x3D5);
    // Writes back the value just read with only bit 7 cleared, keeping the register's other bits.
    outp(0x3D5, v & 0x7F);
    outpw(0x3D4, 0x6B00);
    EXPECT_EQ(pc::vga::test::crtc(0x00), 0x6B);
}

TEST_F(Adapter, DacTakesIndexThenRgbWithAutoIncrement) {
    outp(0x3C8, 254);
    for (uint8_t v : {1, 2, 3, 4, 5, 0xFF, 7, 8, 9})
        outp(0x3C9, v);
    const uint8_t* dac = pc::vga::test::dac();
    EXPECT_EQ(dac[254 * 3 + 0], 1);
    EXPECT_EQ(dac[254 * 3 + 2], 3);
    EXPECT_EQ(dac[255 * 3 + 0], 4);
    EXPECT_EQ(dac[255 * 3 + 2], 0x3F);  // 6 bits only
    EXPECT_EQ(dac[0 * 3 + 0], 7);       // the index wraps from 255 to 0
    EXPECT_EQ(dac[0 * 3 + 2], 9);
    outp(0x3C7, 255);
    EXPECT_EQ(inp(0x3C9), 4);
    EXPECT_EQ(inp(0x3C9), 5);
    EXPECT_EQ(inp(0x3C9), 0x3F);
    EXPECT_EQ(inp(0x3C9), 7);
}

TEST_F(Adapter, Mode13hShows320x200Chained) {
    set_mode_13h();
    pc::vga::Screen s = pc::vga::screen();
    EXPECT_TRUE(s.graphics);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 200);
    EXPECT_NEAR(1e9 / double(s.frame_ns), 70.0, 0.2);
    // Chained: CPU address y * 320 + x is pixel (x, y).
    video_write(5 * 320 + 7, 1);
    outp(0x3C8, 1);
    outp(0x3C9, 63);
    outp(0x3C9, 0);
    outp(0x3C9, 32);
    std::vector<uint32_t> rgb;
    pc::vga::render(rgb);
    ASSERT_EQ(rgb.size(), 320u * 200u);
    EXPECT_EQ(rgb[5 * 320 + 7], 0xFFFF0082u);  // 32 widens to 130
    EXPECT_EQ(rgb[5 * 320 + 8], 0xFF000000u);
}

TEST_F(Adapter, RetraceBitFollowsTheClock) {
    set_mode_13h();
    pc::vga::Screen s = pc::vga::screen();
    // A loop waiting for the retrace and then for its end sleeps to each edge: one frame per pair.
    uint64_t t0 = host::clock::now_ns();
    for (int frame = 0; frame < 3; ++frame) {
        while (!(inp(0x3DA) & 8)) {
        }
        uint64_t start = host::clock::now_ns();
        while (inp(0x3DA) & 8) {
        }
        EXPECT_NEAR(double(host::clock::now_ns() - start), double(s.retrace_ns), 1.0);
    }
    uint64_t elapsed = host::clock::now_ns() - t0;
    // The first wait may start anywhere in a frame, so three pairs span more than two frames but
    // at most three and a retrace.
    EXPECT_GT(elapsed, 2 * s.frame_ns);
    EXPECT_LT(elapsed, 3 * s.frame_ns + s.retrace_ns + 1);
    // A read a whole frame later is in another interval: it answers at once, without a wait.
    support::advance_clock(s.frame_ns);
    uint64_t before = host::clock::now_ns();
    // The loop stopped just after a retrace, and a whole frame keeps that phase, so the bit is
    // clear.
    EXPECT_EQ(inp(0x3DA) & 8, 0);
    EXPECT_EQ(host::clock::now_ns(), before);
}

}  // namespace
