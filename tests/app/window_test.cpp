// The grabber in a real window on a private X server: the menu answered on standard input,
// keys and mouse sent to the window with xdotool, the window's pixels compared with what the
// grabber should show, and the sprites saved checked byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app/screen.h"
#include "app/tolvar.h"
#include "modex/modex.h"
#include "platform/host/platform.h"
#include "support/formats.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/xvfb.h"

namespace {

using namespace app_test;

const std::string kOutput = support::kBanner + support::mode_menu(320, 200) + "\n\n";

// Looks at the window until it shows the expected screen; "" then, else how it differs.
std::string wait_for_screen(const support::Xvfb& x, unsigned long window, const std::function<void(Screen&)>& draw) {
    Screen want = picture();
    draw(want);
    std::string diff;
    support::screenshot_until(
        x, window,
        [&](const support::Image& shot) {
            diff = difference(from_image(shot), want);
            return diff.empty();
        },
        15000, 50);
    return diff;
}

TEST(GrabberWindow, KeysAndMouseGrabSprites) {
    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    support::ScratchDir dir;
    dir.write("pic.pix", picture_pix());

    support::RunOptions o;
    o.args = {"pic.pix"};
    o.input = "1";
    o.cwd = dir.path();
    o.env = {{"DISPLAY", x.display()}, {"TOLVAR_SCALE", "1"}};
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_ASPECT", "TOLVAR_NOMOUSE"};
    o.timeout_ms = 60000;
    std::future<support::RunResult> program = support::run_in_background(o);

    const unsigned long window = support::find_window(x, "Tolvar");
    if (window != 0) {
        const std::string id = std::to_string(window);
        auto send = [&](const std::string& args) { EXPECT_TRUE(support::xdotool(x, args)) << args; };
        // The pointer rests inside the window before any motion counts.
        send("mousemove --window " + id + " 160 100");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 150, 85, 20, 30); }), "") << "start";

        send("key --window " + id + " Right");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 151, 85, 20, 30); }), "") << "Right";

        send("key --window " + id + " s");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { saved_box(s, 100, 50, "PBM001.PBM"); }), "") << "s";

        // The key that closes the box is the next event.
        send("key --window " + id + " Down");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 151, 86, 20, 30); }), "") << "Down";

        send("mousemove_relative --sync -- 20 10");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 171, 96, 20, 30); }), "") << "mouse";

        // The program looks at the buttons' state: a click is held until it has been seen.
        send("mousedown --window " + id + " 3");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { help_box(s, 100, 50); }), "") << "right button";
        send("mouseup --window " + id + " 3");
        send("mousedown --window " + id + " 1");
        EXPECT_EQ(wait_for_screen(x, window,
                                  [](Screen& s) {
                                      outline(s, 171, 96, 20, 30);
                                      size_label(s, 171, 127, 33, "20x30");
                                  }),
                  "")
            << "left button";
        send("mouseup --window " + id + " 1");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 171, 96, 20, 30); }), "") << "released";

        send("key --window " + id + " shift+s");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { saved_box(s, 100, 50, "PBM002.PBM"); }), "") << "S";
        // The program may end on the key press, before xdotool has sent the release to its window.
        support::xdotool(x, "key --window " + id + " Escape");
    }
    const support::RunResult result = program.get();
    ASSERT_NE(window, 0u) << "no window; the program said: " << result.out << result.err;
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kOutput);
    EXPECT_EQ(dir.read("PBM001.PBM"), grab(151, 85, 20, 30));
    EXPECT_EQ(dir.read("PBM002.PBM"), grab(171, 96, 20, 30));
}

// Reads the window's title until it is `want` or a few seconds passed; the last title read.
std::string wait_for_title(const support::Xvfb& x, unsigned long window, const std::string& want) {
    std::string got;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        got = support::window_title(x, window);
        if (got == want) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < give_up);
    return got;
}

support::RunOptions grabber(const support::Xvfb& x, const support::ScratchDir& dir, const std::string& mode_key) {
    support::RunOptions o;
    o.args = {"pic.pix"};
    o.input = mode_key;
    o.cwd = dir.path();
    o.env = {{"DISPLAY", x.display()}};
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_ASPECT", "TOLVAR_NOMOUSE", "TOLVAR_SCALE", "TOLVAR_RENDERER"};
    o.timeout_ms = 30000;
    return o;
}

// No window manager here puts a window back on the screen: where the program puts it is where it
// stays.
TEST(GrabberWindow, EachModeOpensOnTheDesktopAtItsOwnSize) {
    support::Xvfb x;  // 1280 x 1024
    TOLVAR_REQUIRE_XVFB(x);
    support::ScratchDir dir;
    dir.write("pic.pix", picture_pix());
    const struct {
        char key;
        int width, height;
        const char* scale;
    } modes[] = {{'1', 320, 200, ""}, {'2', 320, 240, ""},   {'3', 360, 200, ""},  {'4', 360, 240, ""},
                 {'5', 376, 282, ""}, {'6', 320, 400, ""},   {'7', 320, 480, ""},  {'8', 360, 400, ""},
                 {'9', 360, 480, ""}, {'9', 360, 480, "34"}, {'1', 320, 200, "34"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(std::string("key ") + m.key + (*m.scale ? std::string(", TOLVAR_SCALE=") + m.scale : ""));
        support::RunOptions o = grabber(x, dir, std::string(1, m.key));
        if (*m.scale) o.env["TOLVAR_SCALE"] = m.scale;
        std::future<support::RunResult> program = support::run_in_background(o);
        const unsigned long window = support::find_window(x, "Tolvar");
        support::WindowSize first, last;
        if (window != 0) {
            first = support::window_size(x, window);
            // Once the grab loop runs, the window has long had all it will get.
            wait_for_title(x, window,
                           "Tolvar - pic.pix - " + std::to_string(m.width) + "x" + std::to_string(m.height) +
                               " - 150,85 20x30 - next PBM001.PBM");
            last = support::window_size(x, window);
            support::xdotool(x, "windowfocus --sync " + std::to_string(window) + " key Escape");
        }
        const support::RunResult result = program.get();
        while (support::find_window(x, "Tolvar", 0) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(window, 0u) << "no window; the program said: " << result.out << result.err;
        EXPECT_EQ(result.status, 0);

        EXPECT_EQ(first.width, last.width) << "the window was shown at another size first";
        EXPECT_EQ(first.height, last.height) << "the window was shown at another size first";
        EXPECT_EQ(first.x, last.x);
        EXPECT_EQ(first.y, last.y);
        const int scale = last.width / m.width;
        EXPECT_GE(scale, 2);
        EXPECT_EQ(last.width, scale * m.width);
        EXPECT_EQ(last.height, scale * m.height);
        EXPECT_GE(last.x, 0);
        EXPECT_GE(last.y, 0);
        EXPECT_LE(last.x + last.width, 1280);
        EXPECT_LE(last.y + last.height, 1024);
        // Centred.
        EXPECT_LE(std::abs(2 * last.x + last.width - 1280), 1);
        EXPECT_LE(std::abs(2 * last.y + last.height - 1024), 1);
        if (*m.scale) {
            EXPECT_EQ(result.err, "tolvar: TOLVAR_SCALE=34 does not fit the desktop (1280x1024); scale " +
                                      std::to_string(scale) + " instead\n");
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

// The w x h screen that `image` shows at `scale` with its corner at (x, y), each screen pixel taken
// at the centre of where it is shown; a screen of size 0 when the image is too small for it.
Screen sampled(const support::Image& image, int scale, int x, int y, int w, int h) {
    if (x + w * scale > image.width || y + h * scale > image.height) return from_rgb(0, 0, {});
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx)
            rgb[static_cast<size_t>(sy) * w + sx] = image.pixel(x + sx * scale + scale / 2, y + sy * scale + scale / 2);
    return from_rgb(w, h, rgb);
}

// The window's size and place until they are `want`, or a few seconds passed; the last read.
support::WindowSize wait_for_size(const support::Xvfb& x, unsigned long window, int width, int height) {
    support::WindowSize got;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        got = support::window_size(x, window);
        if (got.width == width && got.height == height) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < give_up);
    return got;
}

TEST(GrabberWindow, AltEnterTwiceGivesTheSameWindowBackWithAndWithoutAWindowManager) {
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "window manager" : "bare X server");
        support::Xvfb x;  // 1280 x 1024
        TOLVAR_REQUIRE_XVFB(x);
        std::optional<support::WindowManager> wm;
        if (managed) {
            wm.emplace(x);
            TOLVAR_REQUIRE_WINDOW_MANAGER(*wm);
        }
        support::ScratchDir dir;
        dir.write("pic.pix", picture_pix());
        // A window manager that has only just started may take its time to map a new window on
        // a loaded machine (SDL waits for the map before it goes on), so both wait longer here.
        support::RunOptions o = grabber(x, dir, "1");
        o.timeout_ms = 60000;
        std::future<support::RunResult> program = support::run_in_background(o);
        const unsigned long window = support::find_window(x, "Tolvar", 40000);
        support::WindowSize before, full, after;
        support::Image shown, back;
        if (window != 0) {
            const std::string id = std::to_string(window);
            Screen want = picture();
            outline(want, 150, 85, 20, 30);
            // Scale 3 is the largest that fits the desktop with a frame.
            std::string diff;
            support::screenshot_until(x, window, [&](const support::Image& shot) {
                shown = shot;
                diff = difference(sampled(shot, 3, 0, 0, 320, 200), want);
                return diff.empty();
            });
            EXPECT_EQ(diff, "") << "before";
            before = support::window_size(x, window);

            EXPECT_TRUE(support::xdotool(x, "key --window " + id + " alt+Return"));
            full = wait_for_size(x, window, 1280, 1024);
            // Scale 4 fills the screen's width: 1280 x 800, 112 rows of black above and below.
            support::screenshot_until(x, window, [&](const support::Image& shot) {
                diff = difference(sampled(shot, 4, 0, 112, 320, 200), want);
                return diff.empty();
            });
            EXPECT_EQ(diff, "") << "fullscreen";

            EXPECT_TRUE(support::xdotool(x, "key --window " + id + " alt+Return"));
            wait_for_size(x, window, before.width, before.height);
            support::screenshot_until(x, window, [&](const support::Image& shot) {
                back = shot;
                return back.width == shown.width && back.height == shown.height && back.rgb == shown.rgb;
            });
            after = support::window_size(x, window);
            support::xdotool(x, "key --window " + id + " Escape");
        }
        const support::RunResult result = program.get();
        ASSERT_NE(window, 0u) << "no window; the program said: " << result.out << result.err;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(before.width, 960);
        EXPECT_EQ(before.height, 600);
        EXPECT_EQ(full.width, 1280);
        EXPECT_EQ(full.height, 1024);
        EXPECT_EQ(full.x, 0);
        EXPECT_EQ(full.y, 0);
        EXPECT_EQ(after.width, before.width) << "the window came back at another size";
        EXPECT_EQ(after.height, before.height);
        EXPECT_EQ(after.x, before.x) << "the window came back at another place";
        EXPECT_EQ(after.y, before.y);
        EXPECT_TRUE(back.width == shown.width && back.height == shown.height && back.rgb == shown.rgb)
            << "the window shows other pixels than before";
    }
}

// TOLVAR_ASPECT=1 on a desktop without a window manager, so without a frame: the 4:3 screen
// takes the largest 4:3 size there is room for, and stays sharp. TOLVAR_SCALE keeps its meaning.
TEST(GrabberWindow, TheFourThreeScreenTakesTheLargestFourThreeSizeAndStaysSharp) {
    support::Xvfb x;  // 1280 x 1024
    TOLVAR_REQUIRE_XVFB(x);
    support::ScratchDir dir;
    // A checkerboard of black and white, one screen pixel to a square: any blur shows as grey.
    std::vector<uint8_t> palette(768, 0), pixels;
    for (int i : {1, 15})
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 63;
    for (int y = 0; y < 480; ++y)
        for (int px = 0; px < 360; ++px)
            pixels.push_back(static_cast<uint8_t>((px + y) & 1));
    dir.write("pic.pix", formats::standard_pix(360, 480, palette, pixels));
    const struct {
        const char* scale;  // TOLVAR_SCALE
        int width, height;
    } cases[] = {{"", 1280, 960}, {"1", 640, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("TOLVAR_SCALE=") + c.scale);
        support::RunOptions o = grabber(x, dir, "9");
        o.env["TOLVAR_ASPECT"] = "1";
        if (*c.scale) o.env["TOLVAR_SCALE"] = c.scale;
        std::future<support::RunResult> program = support::run_in_background(o);
        const unsigned long window = support::find_window(x, "Tolvar");
        support::WindowSize size;
        support::Image shot;
        if (window != 0) {
            wait_for_title(x, window, "Tolvar - pic.pix - 360x480 - 150,85 20x30 - next PBM001.PBM");
            size = support::window_size(x, window);
            // Drawn once the lowest rows are the checkerboard's.
            support::screenshot_until(x, window, [&](const support::Image& s) {
                shot = s;
                return s.width == c.width && s.height == c.height && s.pixel(0, c.height - 1) != 0;
            });
            support::xdotool(x, "windowfocus --sync " + std::to_string(window) + " key Escape");
        }
        const support::RunResult result = program.get();
        ASSERT_NE(window, 0u) << "no window; the program said: " << result.out << result.err;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(2 * size.x + size.width, 1280) << "centred";
        EXPECT_EQ(2 * size.y + size.height, 1024) << "centred";
        if (*c.scale || shot.width != c.width || shot.height != c.height) continue;
        // 480 rows twice over are 960: every row pure. 360 columns three times over are 1080,
        // stretched to 1280 with blending: only where two screen pixels meet may a column be
        // grey, at most two columns to a seam. Below the grab rectangle, which is drawn in white.
        int grey_columns = 0, grey_in_rows = 0;
        for (int px = 0; px < shot.width; ++px) {
            bool grey = false;
            for (int y = 2 * 130; y < shot.height; ++y) {
                uint32_t p = shot.pixel(px, y);
                if (p != 0 && p != 0xFFFFFF) grey = true;
                if (p != 0 && p != 0xFFFFFF && shot.pixel(px, y - 1) != p && y % 2 == 1) ++grey_in_rows;
            }
            grey_columns += grey;
        }
        EXPECT_GT(grey_columns, 0) << "the fraction is blended";
        EXPECT_LE(grey_columns, 2 * 359) << "blurred: blended inside the screen's pixels";
        EXPECT_EQ(grey_in_rows, 0) << "rows are enlarged pixel by pixel";
    }
}

TEST(GrabberWindow, TheTitleSaysWhereTheRectangleIs) {
    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    support::ScratchDir dir;
    dir.write("pic.pix", picture_pix());
    std::future<support::RunResult> program = support::run_in_background(grabber(x, dir, "1"));

    const unsigned long window = support::find_window(x, "Tolvar");
    if (window != 0) {
        const std::string id = std::to_string(window);
        // Keys sent, then the title they lead to.
        const struct {
            const char* keys;
            const char* title;
        } steps[] = {
            {"", "150,85 20x30 - next PBM001.PBM"},
            {"Right alt+Down", "151,91 20x30 - next PBM001.PBM"},
            {"r Right Right Up", "151,91 resizing 28x29 - next PBM001.PBM"},
            // R, then the next key ends the resizing; that key then moves the rectangle.
            {"r Left", "150,91 28x29 - next PBM001.PBM"},
            {"s", "150,91 28x29 - next PBM002.PBM"},
            // The key that closes the box loads the sprite just saved.
            {"l", "150,91 PBM001.PBM - next PBM002.PBM"},
            {"Down", "150,92 28x29 - next PBM002.PBM"},
        };
        for (const auto& step : steps) {
            if (*step.keys) {
                EXPECT_TRUE(support::xdotool(x, "key --window " + id + " " + step.keys));
            }
            const std::string want = std::string("Tolvar - pic.pix - 320x200 - ") + step.title;
            EXPECT_EQ(wait_for_title(x, window, want), want) << "after " << step.keys;
        }
        support::xdotool(x, "key --window " + id + " Escape");
    }
    const support::RunResult result = program.get();
    ASSERT_NE(window, 0u) << "no window; the program said: " << result.out << result.err;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("PBM001.PBM"), grab(150, 91, 28, 29));
}

TEST(WindowTitle, ThePictureNameCannotSendCommandsToTheWindowSystem) {
    ScrnPhysicalPixelWidth = 0;  // before the mode set
    title_picture("bad\x1b]0;x\x07\xff.gif");
    EXPECT_EQ(window_title(), "Tolvar - bad\\x1b]0;x\\x07\\xff.gif");
    host::set_title_source(nullptr);
}

}  // namespace
