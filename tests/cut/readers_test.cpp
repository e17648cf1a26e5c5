// tolvar-cut over the grabber's readers: pictures larger than the grabber's screen, the one limit
// it keeps for all of them and the one the IFF reader keeps for its rows, and the readers' own
// lines for a picture that can't be read.
#include <gtest/gtest.h>

#include "cut/cut_files.h"
#include "support/formats.h"
#include "support/sanitizers.h"

namespace {

using cut_test::cut;
using cut_test::files_in;
using cut_test::planar;
using cut_test::Sheet;

Sheet pattern_sheet(int w, int h) {
    Sheet s;
    s.width = w, s.height = h;
    s.pixels = formats::pattern_pixels(w, h);
    s.palette = formats::distinct_palette();
    return s;
}

using Writer = std::string (*)(int, int, const std::vector<uint8_t>&, const std::vector<uint8_t>&);

TEST(CutReaders, PicturesLargerThanTheScreenAreCutInEveryFormat) {
    // 1000 x 600 is past the grabber's 360 x 480 both ways; the IFF reader's rows stop at 640
    // bytes, so its picture is as wide as they go and taller than the screen.
    const struct {
        const char* name;
        Writer write;
        int w, h;
        bool palette_as_written;  // the PCX reader scales its 8-bit palette instead of shifting it
    } pictures[] = {
        {"big.pcx", formats::standard_pcx, 1000, 600, false},
        {"big.pix", formats::standard_pix, 1000, 600, true},
        {"big.gif", formats::standard_gif, 1000, 600, true},
        {"big.lbm", formats::standard_lbm, 640, 700, true},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        support::ScratchDir dir(false);
        const Sheet s = pattern_sheet(p.w, p.h);
        dir.write(p.name, p.write(p.w, p.h, s.palette, s.pixels));
        // The last cell reaches the picture's far corner.
        const int cw = 40, ch = 100, cells = (p.w / cw) * (p.h / ch);
        const support::RunResult r = cut(dir, {p.name, "--cell", "40x100", "--palette", "pal.bin"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        char last[24];
        snprintf(last, sizeof last, "PBM%03d.PBM", cells);
        EXPECT_EQ(r.out, std::to_string(cells) + " sprites 40x100 from " + p.name + ": PBM001.PBM.." + last + "\n");
        if (p.palette_as_written) {
            EXPECT_EQ(dir.read("pal.bin"), std::string(s.palette.begin(), s.palette.end()));
        }
        int wrong = 0;
        for (int i = 0; i < cells; ++i) {
            char name[24];
            snprintf(name, sizeof name, "PBM%03d.PBM", i + 1);
            wrong += dir.read(name) != planar(s, i % (p.w / cw) * cw, i / (p.w / cw) * ch, cw, ch);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A header that claims the picture, and nothing after it: a reader that allocated the pixels
// before it tested the size would, under the cutter's small address space, fail for want of
// memory instead.
TEST(CutReaders, AboveTheLimitIsRefusedInOneLineBeforeThePixelsAreAllocated) {
    if (support::address_sanitizer)
        GTEST_SKIP() << "AddressSanitizer holds terabytes of address space for its shadow memory";
    const std::string gif_tail = formats::color_map(8) + formats::image_at(0, 0, 1, 1) + "\x08";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wide.pcx", formats::pcx_header(16384, 0)},
        {"tall.pcx", formats::pcx_header(15, 16384)},
        {"huge.pcx", formats::pcx_header(16384, 16384)},
        {"wide.pix", formats::pix_header(16385, 16384)},
        {"tall.pix", formats::pix_header(16384, 16385)},
        {"wide.gif", formats::screen("GIF87a", 16385, 16385, 0xF7) + gif_tail},
        {"tall.gif", formats::screen("GIF89a", 1, 16385, 0xF7) + gif_tail},
        {"tall.lbm", formats::form("PBM ", formats::chunk("BMHD", formats::bmhd(640, 16385, 1)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir(false);
        dir.write(c.name, c.bytes);
        support::RunOptions o;
        o.program = "/usr/bin/prlimit";
        o.args = {"--as=160000000", TOLVAR_CUT_BIN, c.name, "--cell", "8x8"};
        o.cwd = dir.path();
        const support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("tolvar-cut: ") + c.name + ": the picture is larger than the 16384x16384 taken\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{c.name});
    }
}

TEST(CutReaders, APictureThatCantBeReadGetsItsReadersLines) {
    const Sheet s = pattern_sheet(8, 2);
    const std::string wide_lbm = formats::standard_lbm(641, 1, s.palette, std::vector<uint8_t>(641, 5));
    const struct {
        const char* name;
        std::string bytes;  // none: no file
        std::string err;
    } cases[] = {
        {"none.pix", "", "Picture not found!!!\n"},
        {"none.pcx", "", "Can't find NONE.PCX ...\n"},
        {"bad.pcx", "junk", "Not a valid PCX file \n"},
        {"bad.lbm", "junk", "Error: Invalid form!\nUnable to load BAD.LBM ...\n"},
        // Its rows pass the reader's 640-byte row buffer, however large a picture the cutter takes.
        {"wide.lbm", wide_lbm, "Error: Picture too wide!\nUnable to load WIDE.LBM ...\n"},
        {"short.gif", "GIF87a", "SHORT.GIF is not a GIF87a or GIF89a file.\nInvalid file...\n"},
        {"x.bmp", "BM", "Not a valid file type...\nPNG, GIF, PCX, LBM, BBM and PIX formats are read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir(false);
        if (!c.bytes.empty()) dir.write(c.name, c.bytes);
        const support::RunResult r = cut(dir, {c.name, "--cell", "8x8"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err + "tolvar-cut: " + c.name + ": the picture can't be read\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files_in(dir.path()).size(), c.bytes.empty() ? 0u : 1u);
    }
}

}  // namespace
