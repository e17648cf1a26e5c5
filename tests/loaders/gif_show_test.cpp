// The real binary showing a GIF87a picture written by an independent encoder, in a real window
// (a private Xvfb): the window's pixels are the picture as giflib decodes it, in its palette.
#include <gtest/gtest.h>

#include <future>
#include <random>

#include "loaders/gif_streams.h"
#include "platform/pc/vga.h"
#include "support/require.h"
#include "support/run.h"
#include "support/xvfb.h"

using namespace formats;
using namespace gift;

namespace {

constexpr int kW = 360, kH = 480;

// A 360 x 480 GIF87a written by pamtogif, in 256 colours in stripes and noise, so that a wrong
// row, column or palette entry shows; and giflib's decoding of it.
struct Shown {
    std::string file;
    Reference ref;
};

Shown make_picture() {
    std::mt19937 rng(3);
    std::string ppm = "P6\n360 480\n255\n";
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            int index = (x / 3 + y / 5) % 256;
            if (rng() % 7 == 0) index = static_cast<int>(rng() % 256);
            ppm += static_cast<char>(index);
            ppm += static_cast<char>((index * 5) & 0xFF);
            ppm += static_cast<char>(255 - index);
        }
    support::ScratchDir dir(false);
    dir.write("in.ppm", ppm);
    support::RunOptions encode;
    encode.program = "/usr/bin/pamtogif";
    encode.args = {dir.file("in.ppm")};
    Shown shown;
    shown.file = support::run(encode).out;
#ifdef TOLVAR_HAVE_GIFLIB
    shown.ref = giflib_decode(shown.file);
#endif
    return shown;
}

// Pixels of a frame that differ from the picture in its palette, leaving out the grab
// rectangle's outline (4 x 1 at 150/85); -1 for a frame of another size.
long wrong_pixels(const support::Image& shot, const Reference& ref) {
    auto expected = [&](int x, int y) {
        const uint8_t* rgb = &ref.palette[3 * ref.images[0][static_cast<size_t>(y) * kW + x]];
        return uint32_t(pc::vga::widen(rgb[0] >> 2)) << 16 | uint32_t(pc::vga::widen(rgb[1] >> 2)) << 8 |
               pc::vga::widen(rgb[2] >> 2);
    };
    return support::wrong_pixels(shot, kW, kH, expected, {148, 83, 8, 5});
}

void expect_report(const support::RunResult& result, const support::ScratchDir& dir) {
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.timed_out);
    EXPECT_NE(result.out.find("PIC.GIF is 360x480x8 bits and 8 bits/color with a global color map\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  decompressed image = 172800 pixels\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("temp.pix"));
}

support::RunOptions show(const support::ScratchDir& dir) {
    support::RunOptions o;
    o.args = {"pic.gif", "4", "1"};
    o.input = "9";  // the mode menu: 360 x 480
    o.cwd = dir.path();
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_ASPECT", "TOLVAR_NOMOUSE", "DISPLAY"};
    return o;
}

// The frame the program shows once it waits in the grab loop, taken by the headless host.
TEST(GifShow, FrameIsThePicture) {
#ifndef TOLVAR_HAVE_GIFLIB
    TOLVAR_MISSING("giflib not linked (apt-get install libgif-dev)");
#else
    Shown shown = make_picture();
    ASSERT_EQ(shown.file.substr(0, 6), "GIF87a");
    ASSERT_TRUE(shown.ref.ok);
    support::ScratchDir dir;
    dir.write("pic.gif", shown.file);
    dir.write("steps.txt", "dump " + dir.file("frame.ppm") + "\nclose\n");
    support::RunOptions o = show(dir);
    o.env = {{"TOLVAR_SCRIPT", dir.file("steps.txt")}};
    o.unset_env.erase(o.unset_env.begin());
    support::RunResult result = support::run(o);
    ASSERT_TRUE(dir.exists("frame.ppm")) << result.out << result.err;
    EXPECT_EQ(wrong_pixels(support::parse_ppm(dir.read("frame.ppm")), shown.ref), 0);
    expect_report(result, dir);
#endif
}

TEST(GifShow, WindowShowsThePicture) {
#ifndef TOLVAR_HAVE_GIFLIB
    TOLVAR_MISSING("giflib not linked (apt-get install libgif-dev)");
#else
    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    Shown shown = make_picture();
    ASSERT_EQ(shown.file.substr(0, 6), "GIF87a");
    ASSERT_TRUE(shown.ref.ok);
    support::ScratchDir dir;
    dir.write("pic.gif", shown.file);
    support::RunOptions o = show(dir);
    o.env = {{"DISPLAY", x.display()}, {"TOLVAR_SCALE", "1"}};
    std::future<support::RunResult> program = support::run_in_background(o);

    unsigned long window = support::find_window(x, "Tolvar");
    long wrong = -2;
    if (window != 0) {
        // The picture is drawn pixel by pixel after the window opens: look until it is all there.
        support::screenshot_until(x, window, [&](const support::Image& shot) {
            wrong = wrong_pixels(shot, shown.ref);
            return wrong == 0;
        });
        support::xdotool(x, "key --window " + std::to_string(window) + " Escape");
    }
    const support::RunResult result = program.get();
    EXPECT_NE(window, 0u) << result.err;
    EXPECT_EQ(wrong, 0);
    expect_report(result, dir);
#endif
}

}  // namespace
