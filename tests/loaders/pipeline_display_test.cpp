// load_picture in-process, on the modelled adapter: for each of the nine menu choices the mode
// entered, MX/MY, the picture in video memory and on the screen with its palette, and the user
// font made current.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "app/tolvar.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "modex/modex.h"
#include "platform/pc/vga.h"
#include "support/formats.h"
#include "support/run.h"

namespace {

struct Shown {
    int mx = -1, my = -1, width = -1, height = -1;
    long screen_mismatches = -1;  // visible pixels not showing the picture (or colour 0 beyond it)
    long memory_mismatches = -1;  // picture pixels missing from video memory, shown or not
    bool dac_is_palette = false;
    bool font_current = false;    // newfnt registered and selected
    bool font_tail_zero = false;  // what the short font file did not fill
};

// Runs load_picture in a child, in `dir`, with `key` as the menu answer, and reports.
Shown show(const support::ScratchDir& dir, int w, int h, char key) {
    std::vector<uint8_t> palette = formats::distinct_palette();
    std::vector<uint8_t> pixels = formats::pattern_pixels(w, h);
    dir.write("pic.pix", formats::standard_pix(w, h, palette, pixels));
    support::RunResult r = support::run(
        [&] {
            pc::vga::power_on();
            std::memset(colordat, 0, sizeof colordat);
            char name[] = "pic.pix";
            load_picture(name);

            pc::vga::Screen s = pc::vga::screen();
            std::vector<uint32_t> frame;
            pc::vga::render(frame);
            auto colour = [&](uint8_t index) {
                return 0xFF000000u | uint32_t(pc::vga::widen(palette[3 * index])) << 16 |
                       uint32_t(pc::vga::widen(palette[3 * index + 1])) << 8 | pc::vga::widen(palette[3 * index + 2]);
            };
            long screen_bad = 0, memory_bad = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    uint8_t index = (x < w && y < h) ? pixels[static_cast<size_t>(y) * w + x] : 0;
                    if (frame[static_cast<size_t>(y) * s.width + x] != colour(index)) ++screen_bad;
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint16_t offset = static_cast<uint16_t>(y * ScrnLogicalByteWidth + x / 4);
                    if (pc::vga::test::plane_byte(x & 3, offset) != pixels[static_cast<size_t>(y) * w + x])
                        ++memory_bad;
                }
            bool dac = std::memcmp(pc::vga::test::dac(), palette.data(), 768) == 0;
            bool font = UserFontPtr == newfnt + 4 && FontPtr == UserFontPtr && CharWidth == 6 && CharHeight == 8;
            bool tail = true;
            for (int i = 1000; i < 4100; ++i)
                tail = tail && newfnt[i] == 0;
            std::printf("\n=%d %d %d %d %ld %ld %d %d %d\n", MX, MY, s.width, s.height, screen_bad, memory_bad, dac,
                        font, tail);
        },
        {.input = std::string(1, key), .cwd = dir.path()});
    Shown shown;
    size_t at = r.out.rfind("\n=");
    EXPECT_EQ(r.status, 99) << r.out;
    if (at == std::string::npos) return shown;
    std::istringstream in(r.out.substr(at + 2));
    int dac, font, tail;
    in >> shown.mx >> shown.my >> shown.width >> shown.height >> shown.screen_mismatches >> shown.memory_mismatches >>
        dac >> font >> tail;
    shown.dac_is_palette = dac;
    shown.font_current = font;
    shown.font_tail_zero = tail;
    return shown;
}

TEST(PipelineDisplay, EachMenuChoiceShowsThePictureInItsMode) {
    support::ScratchDir dir(false);
    // A font file shorter than the 4100 bytes read: first character 32, 8 rows, 6 pixels wide.
    std::string font(1000, '\x11');
    font[0] = 32, font[1] = 0, font[2] = 8, font[3] = 6;
    dir.write("fixed6x8.fnt", font);

    const struct {
        char key;
        int width, height, mx, my;
        int picture_w, picture_h;  // smaller than the screen, larger, or both in turn
    } modes[] = {
        {'1', 320, 200, 100, 50, 360, 480},  {'2', 320, 240, 100, 70, 200, 150},  {'3', 360, 200, 120, 50, 352, 300},
        {'4', 360, 240, 120, 70, 1, 1},      {'5', 376, 282, 128, 91, 360, 480},  {'6', 320, 400, 100, 150, 352, 300},
        {'7', 320, 480, 100, 190, 320, 480}, {'8', 360, 400, 120, 150, 200, 150}, {'9', 360, 480, 120, 190, 360, 480},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(std::string("key ") + m.key);
        Shown s = show(dir, m.picture_w, m.picture_h, m.key);
        EXPECT_EQ(s.width, m.width);
        EXPECT_EQ(s.height, m.height);
        EXPECT_EQ(s.mx, m.mx);
        EXPECT_EQ(s.my, m.my);
        EXPECT_EQ(s.screen_mismatches, 0);
        EXPECT_EQ(s.memory_mismatches, 0);
        EXPECT_TRUE(s.dac_is_palette);
        EXPECT_TRUE(s.font_current);
        EXPECT_TRUE(s.font_tail_zero);
    }
}

}  // namespace
