// tolvar-cut beside the other two programs: the grabber's S over a rectangle writes the same
// bytes as the cutter's cut of it, and tolvar-sheet lays the cut files out as the cells were.
#include <gtest/gtest.h>

#include <sstream>

#include "cut/cut_files.h"
#include "support/formats.h"
#include "support/sprites.h"

namespace {

constexpr int kW = 320, kH = 200;

constexpr int kTransparent = 7;

// The picture in every format: pic.pix, pic.gif (GIF87a), pic.pcx and pic.lbm, which the grabber
// reads too, and for the cutter only sheet.png and Pillow's GIF89a pillow.gif (index 7 made
// transparent, its rows interlaced). Its palette repeats colours, so that only the indices tell
// those entries apart.
cut_test::Sheet both_pictures(const support::ScratchDir& dir) {
    cut_test::Sheet s;
    s.width = kW, s.height = kH;
    s.pixels = formats::pattern_pixels(kW, kH);
    s.palette = formats::distinct_palette();
    for (size_t i = 0; i < 768; i += 96)
        std::copy(s.palette.begin(), s.palette.begin() + 3, s.palette.begin() + static_cast<long>(i));
    dir.write("pic.pix", formats::standard_pix(kW, kH, s.palette, s.pixels));
    dir.write("pic.gif", formats::standard_gif(kW, kH, s.palette, s.pixels));
    dir.write("pic.pcx", formats::standard_pcx(kW, kH, s.palette, s.pixels));
    dir.write("pic.lbm", formats::standard_lbm(kW, kH, s.palette, s.pixels));
    cut_test::write_png(dir.file("sheet.png"), s);
    cut_test::write_png(dir.file("pillow.gif"), s, 8, kTransparent);
    return s;
}

TEST(CutAsTheGrabber, ACutRectangleIsTheBytesOfTheGrabbersSaveOverIt) {
    REQUIRE_PILLOW();
    const std::vector<support::Grab>& cases = support::grabs();
    // Each picture the grabber reads is grabbed and cut as it is; those it refuses are cut and
    // held against its save over the PIX of the same pixels.
    const struct {
        std::string grabbed, cut, summary_note;
    } pictures[] = {
        {"pic.pix", "pic.pix", ""},   {"pic.gif", "pic.gif", ""},
        {"pic.pcx", "pic.pcx", ""},   {"pic.lbm", "pic.lbm", ""},
        {"pic.pix", "sheet.png", ""}, {"pic.pix", "pillow.gif", "; the file makes index 7 transparent, kept as stored"},
    };
    support::ScratchDir dir;
    both_pictures(dir);
    ASSERT_EQ(dir.read("pillow.gif").substr(0, 6), "GIF89a");
    for (const auto& c : cases) {
        dir.write("steps.txt", c.moves + "text S\nkey 27\n");
        std::ostringstream rect;
        rect << c.x << " " << c.y << " " << c.w << " " << c.h << " cut.PBM\n";
        dir.write("rects.txt", rect.str());
        for (const auto& p : pictures) {
            SCOPED_TRACE(p.cut + ", " + rect.str());
            std::remove(dir.file("PBM001.PBM").c_str());
            std::remove(dir.file("cut.PBM").c_str());
            support::RunOptions o = support::scripted_grab(dir);
            o.args = {p.grabbed};
            o.args.insert(o.args.end(), c.sizes.begin(), c.sizes.end());
            const support::RunResult grabbed = support::run(o);
            ASSERT_EQ(grabbed.status, 0);
            ASSERT_TRUE(dir.exists("PBM001.PBM")) << grabbed.out;

            const support::RunResult r = cut_test::cut(dir, {p.cut, "--rects", "rects.txt"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "1 sprite " + std::to_string(c.w) + "x" + std::to_string(c.h) + " from " + p.cut +
                                 ": cut.PBM" + p.summary_note + "\n");
            EXPECT_EQ(dir.read("cut.PBM"), dir.read("PBM001.PBM"));
        }
    }
}

// The cells come back from the sheet tool whichever picture gives it the palette: the PIX, the
// indexed PNG that was cut (its repeated colours keep their indices), Pillow's GIF89a, and an
// LBM larger than the grabber's screen; the sheet's palette is that picture's, widened.
TEST(CutAsTheGrabber, TolvarSheetLaysTheCutFilesOutAsTheCellsWere) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    const cut_test::Sheet s = both_pictures(dir);
    const std::vector<uint8_t> large = formats::pattern_pixels(400, 300);
    dir.write("large.lbm", formats::standard_lbm(400, 300, s.palette, large));
    constexpr int kCellW = 32, kCellH = 20, kCells = 12;
    const support::RunResult r =
        cut_test::cut(dir, {"sheet.png", "--cell", "32x20", "--count", std::to_string(kCells)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> widened;
    for (uint8_t v : s.palette)
        widened.push_back((v * 255 + 31) / 63);

    for (const char* picture : {"pic.pix", "sheet.png", "pillow.gif", "large.lbm"}) {
        SCOPED_TRACE(picture);
        support::RunOptions o;
        o.program = TOLVAR_SHEET_BIN;
        o.cwd = dir.path();
        o.args = {"-p", picture, "-c", "10", "-o", "again.png"};
        const support::RunResult laid = support::run(o);
        ASSERT_EQ(laid.status, 0) << laid.err;

        const support::PillowPng decoded = support::pillow_decode(dir.file("again.png"));
        ASSERT_EQ(decoded.width, 10 * (kCellW + 1) - 1);
        ASSERT_EQ(decoded.height, 2 * (kCellH + 1) - 1);
        EXPECT_EQ(decoded.palette, widened);
        int wrong = 0;
        for (int cell = 0; cell < kCells; ++cell) {
            // Cell n of the cut is cell (n % 10, n / 10) of the laid-out sheet.
            const int px = cell % 10 * kCellW, py_ = cell / 10 * kCellH;
            const int sx = cell % 10 * (kCellW + 1), sy = cell / 10 * (kCellH + 1);
            for (int y = 0; y < kCellH; ++y)
                for (int x = 0; x < kCellW; ++x) {
                    wrong += decoded.at(sx + x, sy + y) != s.at(px + x, py_ + y);
                }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
