// The real binary in a real window (a private Xvfb): a 360 x 480 picture shown in each of the
// nine modes, the window's pixels compared with the picture and its palette.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/pc/vga.h"
#include "support/formats.h"
#include "support/run.h"
#include "support/xvfb.h"

namespace {

// The server drops a window when it notices that its client is gone, which may be a moment after
// the process ended: wait until the last run's window has left, so as not to find it again.
void wait_until_no_window(const support::Xvfb& x) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (support::shell(x, "xdotool search --onlyvisible --name '^Tolvar( - .*)?$' 2>/dev/null").status == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Window pixels that differ from the picture: its visible part at the top left, colour 0 beyond
// it; the grab rectangle's outline (4 x 1 at 150/85) is left out.
long wrong_pixels(const support::Image& shot, int width, int height, const std::vector<uint8_t>& palette,
                  const std::vector<uint8_t>& pixels, int picture_w, int picture_h) {
    auto expected = [&](int x, int y) {
        uint8_t i = x < picture_w && y < picture_h ? pixels[static_cast<size_t>(y) * picture_w + x] : 0;
        return uint32_t(pc::vga::widen(palette[3 * i])) << 16 | uint32_t(pc::vga::widen(palette[3 * i + 1])) << 8 |
               pc::vga::widen(palette[3 * i + 2]);
    };
    return support::wrong_pixels(shot, width, height, expected, {148, 83, 8, 5});
}

TEST(PipelineWindow, EachModeShowsThePictureAndItsPalette) {
    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    support::ScratchDir dir;
    constexpr int kW = 360, kH = 480;
    std::vector<uint8_t> palette = formats::distinct_palette();
    std::vector<uint8_t> pixels = formats::pattern_pixels(kW, kH);
    dir.write("pic.pix", formats::standard_pix(kW, kH, palette, pixels));

    const struct {
        char key;
        int width, height;
    } modes[] = {{'1', 320, 200}, {'2', 320, 240}, {'3', 360, 200}, {'4', 360, 240}, {'5', 376, 282},
                 {'6', 320, 400}, {'7', 320, 480}, {'8', 360, 400}, {'9', 360, 480}};
    for (const auto& m : modes) {
        SCOPED_TRACE(std::string("key ") + m.key);
        support::RunOptions o;
        o.args = {"pic.pix", "4", "1"};
        o.input = std::string(1, m.key);
        o.cwd = dir.path();
        o.env = {{"DISPLAY", x.display()}, {"TOLVAR_SCALE", "1"}};
        o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_ASPECT", "TOLVAR_NOMOUSE"};
        std::future<support::RunResult> program = support::run_in_background(o);

        unsigned long window = support::find_window(x, "Tolvar");
        long wrong = -2;
        if (window != 0) {
            // The picture is drawn pixel by pixel after the window opened: look until it is all
            // there.
            support::screenshot_until(x, window, [&](const support::Image& shot) {
                wrong = wrong_pixels(shot, m.width, m.height, palette, pixels, kW, kH);
                return wrong == 0;
            });
            support::WindowSize size = support::window_size(x, window);
            EXPECT_EQ(size.width, m.width);
            EXPECT_EQ(size.height, m.height);
            // ESC through the server's test extension to the focused window, as a real key press.
            support::xdotool(x, "windowfocus --sync " + std::to_string(window) + " key Escape");
        }
        const support::RunResult result = program.get();
        wait_until_no_window(x);
        EXPECT_NE(window, 0u) << result.err;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(result.timed_out);
    }
}

}  // namespace
