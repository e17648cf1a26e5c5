// tolvar-cut beside the other two programs: the grabber's S over a rectangle writes the same
// bytes as the cutter's cut of it, and tolvar-sheet lays the cut files out as the cells were.
#include <gtest/gtest.h>

#include <sstream>

#include "cut/cut_files.h"
#include "support/formats.h"

namespace {

constexpr int kW = 320, kH = 200;

// The picture twice: pic.pix for the grabber (and tolvar-sheet's -p), sheet.png for the cutter.
// Its palette repeats colours, so that only the indices tell those entries apart.
cut_test::Sheet both_pictures(const support::ScratchDir& dir) {
    cut_test::Sheet s;
    s.width = kW, s.height = kH;
    s.pixels = formats::pattern_pixels(kW, kH);
    s.palette = formats::distinct_palette();
    for (size_t i = 0; i < 768; i += 96) std::copy(s.palette.begin(), s.palette.begin() + 3, s.palette.begin() + static_cast<long>(i));
    dir.write("pic.pix", formats::standard_pix(kW, kH, s.palette, s.pixels));
    cut_test::write_png(dir.file("sheet.png"), s);
    return s;
}

TEST(CutAsTheGrabber, ACutRectangleIsTheBytesOfTheGrabbersSaveOverIt) {
    REQUIRE_PILLOW();
    const struct {
        std::vector<std::string> sizes;
        std::string moves;
        int x, y, w, h;
    } cases[] = {
        {{}, "", 150, 85, 20, 30},
        {{"4", "1"}, "move -149 -85\n", 1, 0, 4, 1},
        {{"12", "7"}, "move -147 500\n", 3, 193, 12, 7},
        {{"100", "100"}, "move 68 15\n", 218, 100, 100, 100},
    };
    for (const auto& c : cases) {
        support::ScratchDir dir;
        both_pictures(dir);
        dir.write("steps.txt", c.moves + "text S\nkey 27\n");
        support::RunOptions o = support::scripted_grab(dir);
        o.args.insert(o.args.end(), c.sizes.begin(), c.sizes.end());
        const support::RunResult grabbed = support::run(o);
        ASSERT_EQ(grabbed.status, 0);
        ASSERT_TRUE(dir.exists("PBM001.PBM")) << grabbed.out;

        std::ostringstream rect;
        rect << c.x << " " << c.y << " " << c.w << " " << c.h << " cut.PBM\n";
        dir.write("rects.txt", rect.str());
        const support::RunResult r = cut_test::cut(dir, {"sheet.png", "--rects", "rects.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("cut.PBM"), dir.read("PBM001.PBM")) << rect.str();
    }
}

TEST(CutAsTheGrabber, TolvarSheetLaysTheCutFilesOutAsTheCellsWere) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    const cut_test::Sheet s = both_pictures(dir);
    constexpr int kCellW = 32, kCellH = 20, kCells = 12;
    const support::RunResult r = cut_test::cut(dir, {"sheet.png", "--cell", "32x20", "--count", std::to_string(kCells)});
    ASSERT_EQ(r.status, 0) << r.err;

    support::RunOptions o;
    o.program = TOLVAR_SHEET_BIN;
    o.cwd = dir.path();
    o.args = {"-p", "pic.pix", "-c", "10", "-o", "again.png"};
    ASSERT_EQ(support::run(o).status, 0);

    support::RunOptions py;
    py.program = cut_test::kPython;
    py.args = {std::string(TOLVAR_SOURCE_DIR) + "/tests/sheet/decode_png.py", dir.file("again.png")};
    const support::RunResult decoded = support::run(py);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::istringstream in(decoded.out);
    std::string line, format, mode;
    int width = 0, height = 0;
    std::getline(in, line);
    std::istringstream(line) >> format >> mode >> width >> height;
    ASSERT_EQ(width, 10 * (kCellW + 1) - 1);
    ASSERT_EQ(height, 2 * (kCellH + 1) - 1);
    for (int skip = 0; skip < 3; ++skip) std::getline(in, line);
    int wrong = 0;
    for (int cell = 0; cell < kCells; ++cell) {
        // Cell n of the cut is cell (n % 10, n / 10) of the laid-out sheet.
        const int px = cell % 10 * kCellW, py_ = cell / 10 * kCellH;
        const int sx = cell % 10 * (kCellW + 1), sy = cell / 10 * (kCellH + 1);
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x) {
                const size_t at = (static_cast<size_t>(sy + y) * width + sx + x) * 2;
                wrong += std::stoi(line.substr(at, 2), nullptr, 16) != s.at(px + x, py_ + y);
            }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
