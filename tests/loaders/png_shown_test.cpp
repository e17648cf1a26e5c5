// The grabber reads an indexed PNG itself, its indices and palette as stored: the frame it shows
// holds the picture's colours, and a sprite grabbed from it the bytes tolvar-cut cuts from the
// same file. A PNG of colours, one past the screen and one that is no PNG are refused in its
// own words.
#include <gtest/gtest.h>

#include "support/pillow.h"
#include "support/run.h"
#include "support/shown.h"
#include "support/sprites.h"
#include "support/texts.h"

namespace {

void make_png(const support::ScratchDir& dir, int width, int height, const char* name = "pic.png") {
    const support::RunResult made =
        support::python(dir.path(), std::string(TOLVAR_SOURCE_DIR) + "/tests/loaders/indexed_png.py",
                        {std::to_string(width), std::to_string(height), name});
    ASSERT_EQ(made.status, 0) << made.err;
}

TEST(PngShown, TheGrabberShowsAnIndexedPngInItsOwnColours) {
    REQUIRE_PILLOW();
    support::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(make_png(dir, 300, 180));
    const auto [r, shot] = support::show_in_320x200(dir, "pic.png");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Your file has 300x180 pixels."), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 320);
    const auto expected = [](int x, int y) {
        const int i = x < 300 && y < 180 ? (x * 7 + y * 13) % 256 : 0;
        uint32_t rgb = 0;
        for (int v = 0; v < 3; ++v)
            rgb = rgb << 8 | (((i * 3 + v * 50) % 256 >> 2) * 255 + 31) / 63;
        return rgb;
    };
    EXPECT_EQ(support::wrong_pixels(shot, 320, 200, expected, {150, 85, 20, 30}), 0);
}

// The indices a sprite grabbed from the PNG holds are the file's: the ones tolvar-cut cuts.
TEST(PngShown, ASpriteGrabbedFromAPngIsTheCuttersCutOfIt) {
    REQUIRE_PILLOW();
    support::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(make_png(dir, 320, 200));
    dir.write("script", "key 115\nkey 27\n");
    support::RunOptions options;
    options.args = {"pic.png"};
    options.input = "1";
    options.env = {{"TOLVAR_SCRIPT", dir.file("script")}};
    options.cwd = dir.path();
    const support::RunResult r = support::run(options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string grabbed = dir.read("PBM001.PBM");
    dir.write("rect.txt", "150 85 20 30 cut.PBM\n");
    const support::RunResult cut = support::run_in(dir, TOLVAR_CUT_BIN, {"pic.png", "--rects", "rect.txt", "--pad"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(grabbed, dir.read("cut.PBM"));
}

TEST(PngShown, APngTheGrabberCantShowIsRefusedInItsOwnWords) {
    REQUIRE_PILLOW();
    support::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(make_png(dir, 400, 100, "wide.png"));
    ASSERT_EQ(support::python(dir.path(), "from PIL import Image\nImage.new('RGB', (4, 4)).save('rgb.png')\n").status,
              0);
    dir.write("bad.png", "not a png");
    const struct {
        const char* name;
        std::string says;
    } cases[] = {
        {"rgb.png",
         "\nRGB.PNG holds colours, not palette indices: make it a PNG of 256 colours,\n"
         "for example with 'convert IN.png -colors 256 PNG8:OUT.png' or 'pngquant 256 IN.png'\n\n"},
        {"wide.png", "\nSorry, file is too big for Mode-X...\n\n\n"},
        {"bad.png", "\nNot a valid PNG file: not a PNG file\n\n"},
        {"none.png", "\nCan't find NONE.PNG ...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunOptions options;
        options.args = {c.name};
        options.cwd = dir.path();
        const support::RunResult r = support::run(options);
        EXPECT_EQ(r.status, 0);
        const std::string banner = support::kBanner;
        ASSERT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
        EXPECT_EQ(r.out.substr(banner.size()), c.says);
    }
}

}  // namespace
