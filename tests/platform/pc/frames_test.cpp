// What a frame takes to the window: the rows whose video memory was written, unless the whole
// screen may have changed; and the adapter's retrace waits, which cost no wall time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/host/events.h"
#include "platform/host/host.h"
#include "platform/host/platform.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"

namespace {

// A host that keeps the frame as a window would (the band only, for a band) and notes each call.
class Recorder final : public host::Host {
public:
    struct Call {
        bool whole;
        int first, rows;
    };
    // These three point into the fixture, so the test can read them while host::use_host owns the
    // recorder.
    std::vector<Call>* calls;
    std::vector<uint32_t>* shown;
    bool* redraw;

    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    void poll() override {}
    // No input ever arrives here, so a wait runs to its deadline on the host clock.
    void wait_events(uint64_t deadline_ns) override { host::clock::sleep_until(deadline_ns); }
    void present(const std::vector<uint32_t>& rgb, int width, int height) override {
        // A whole frame replaces the kept picture and clears the redraw request, so the next frame
        // may be a band again.
        calls->push_back({true, 0, height});
        *shown = rgb;
        width_ = width;
        *redraw = false;
    }
    void present_rows(const std::vector<uint32_t>& rgb, int width, int, int first, int rows) override {
        calls->push_back({false, first, rows});
        // Copies the band alone, so a row wrongly left out of it stays stale in the kept picture
        // and shows up in the comparison. With width 360, first 85 and rows 30, elements 30600 up
        // to 41400 are copied. The picture must already have its full size, which the whole frame
        // in SetUp provides.
        std::copy(rgb.begin() + first * width, rgb.begin() + (first + rows) * width, shown->begin() + first * width);
    }
    bool needs_redraw() const override { return *redraw; }
    uint64_t refresh_ns() const override { return 0; }

private:
    bool open_ = false;
    int width_ = 0;
};

// Starts each test with a 360 x 480 screen that has already been presented whole, with no change
// pending and an empty call list.
struct Frames : ::testing::Test {
    std::vector<Recorder::Call> calls;
    std::vector<uint32_t> shown;
    bool redraw = false;

    void SetUp() override {
        support::use_manual_clock();
        pc::vga::power_on();
        auto host = std::make_unique<Recorder>();
        host->calls = &calls;
        host->shown = &shown;
        host->redraw = &redraw;
        host::use_host(std::move(host));
        ASSERT_NE(x_set_mode(8, 360), 0xFFFF);
        // Something in every row, so that a wrong row shows.
        for (uint16_t y = 0; y < 480; ++y)
            x_rect_fill(0, y, 360, y + 1, 0, y % 7 + 1);
        // The first frame after the mode switch has to be a whole one. It also takes up the fills
        // above, so they do not widen the band of the first case.
        host::events::service();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls[0].whole);
        calls.clear();
    }
    void TearDown() override {
        host::use_host(nullptr);
        support::use_real_clocks();
    }
};

// The cases run in order on one screen and build on each other: "the same pixels again" expects no
// call because the first case already drew that box in colour 15.
TEST_F(Frames, OnlyTheRowsThatChangedGoUpUnlessTheWholeScreenMay) {
    struct Case {
        std::string what;
        std::function<void(bool& redraw)> act;
        std::vector<Recorder::Call> expected;
    };
    const std::vector<Case> cases = {
        {"a 20 x 30 box", [](bool&) { x_rect_fill(150, 85, 170, 115, 0, 15); }, {{false, 85, 30}}},
        {"two boxes far apart go up as one band",
         [](bool&) {
             // The boxes cover rows 10 to 11 and row 400. One band from 10 through 400 has 391
             // rows, including the unchanged ones between.
             x_rect_fill(0, 10, 4, 12, 0, 14);
             x_rect_fill(300, 400, 304, 401, 0, 14);
         },
         {{false, 10, 391}}},
        {"the last row", [](bool&) { x_put_pix(359, 479, 0, 9); }, {{false, 479, 1}}},
        {"the same pixels again", [](bool&) { x_rect_fill(150, 85, 170, 115, 0, 15); }, {}},
        {"memory after the visible page", [](bool&) { x_rect_fill(0, 500, 360, 510, 0, 3); }, {}},
        {"a DAC entry",
         [](bool&) {
             // Entry 15 may be used by pixels anywhere, so a palette change cannot be narrowed to
             // rows, although no video memory was written.
             x_put_pal_raw(std::vector<uint8_t>{63, 0, 0}.data(), 1, 15);
         },
         {{true, 0, 480}}},
        {"the pel mask", [](bool&) { outp(0x3C6, 0x01); }, {{true, 0, 480}}},
        {"the display start",
         [](bool&) {
             // CRTC register 0x0D is the low byte of the display start address. Changing it shifts
             // the whole picture without writing video memory.
             outp(0x3D4, 0x0D);
             outp(0x3D5, 0x01);
         },
         {{true, 0, 480}}},
        {"a window that lost its picture", [](bool& r) { r = true; }, {{true, 0, 480}}},
        {"a row changed with a redraw pending",
         [](bool& r) {
             // On its own this pixel would give a band of row 0. The pending redraw takes
             // precedence, and a single whole frame covers both.
             x_put_pix(0, 0, 0, 2);
             r = true;
         },
         {{true, 0, 480}}},
    };
    std::vector<uint32_t> full;
    for (const Case& c : cases) {
        c.act(redraw);
        // The action just changes state; servicing events is what makes the frame and fills the
        // call list.
        host::events::service();
        ASSERT_EQ(calls.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].whole, c.expected[i].whole) << c.what;
            EXPECT_EQ(calls[i].first, c.expected[i].first) << c.what;
            EXPECT_EQ(calls[i].rows, c.expected[i].rows) << c.what;
        }
        // Renders the complete screen afresh from the adapter's state, so the check does not
        // depend on which rows were reported as changed.
        pc::vga::render(full);
        EXPECT_TRUE(shown == full) << c.what << ": the window does not show the screen";
        calls.clear();
    }
}

TEST(AdapterClock, RetraceWaitsMoveTheAdaptersClockAndSpendNoWallTime) {
    pc::ManualClock wall;
    host::clock::set_wall(&wall);
    pc::vga::power_on();
    pc::vga::test::start_trace();
    ASSERT_NE(x_set_mode(8, 360), 0xFFFF);
    uint8_t pal[768] = {};
    x_put_pal_raw(pal, 256, 0);
    std::vector<pc::vga::test::PortEvent> trace = pc::vga::test::take_trace();
    host::clock::set_wall(nullptr);
    // The manual clock still reads zero, so neither the mode switch nor the palette upload waited
    // on wall time.
    EXPECT_EQ(wall.now_ns(), 0u);
    // The uploads still begin in five retraces after the one of the mode switch.
    std::vector<uint64_t> retraces;
    for (const auto& e : trace)
        if (e.kind == pc::vga::test::Kind::Out && e.port == 0x3C8)
            retraces.push_back(pc::vga::test::retrace_count(e.time_ns));
    // A write to port 0x3C8 selects a DAC entry, so 256 of them mean that the upload selects the
    // index anew for each colour.
    ASSERT_EQ(retraces.size(), 256u);
    EXPECT_GE(retraces[0], 1u);
    // Entries go up in groups of 61, one group per retrace: the groups begin at entries 0, 61,
    // 122, 183 and 244, and the last holds the remaining 12.
    for (size_t group = 1; group * 61 < 256; ++group)
        EXPECT_EQ(retraces[group * 61], retraces[0] + group) << group;
}

}  // namespace
