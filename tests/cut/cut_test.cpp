// tolvar-cut, the real binary: its files against bytes computed from the picture, its manifests
// read by the tools a game build uses (python's json, the C compiler, make), and its ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "cut/cut_files.h"

namespace {

using cut_test::cut;
using cut_test::files_in;
using cut_test::planar;
using cut_test::Sheet;

// A sheet.png of the patterned sheet in a fresh folder.
struct Folder {
    support::ScratchDir dir{false};
    Sheet sheet;
    // The default 100 x 70 is no multiple of 32 either way, so a 32 x 32 grid has cells running
    // over the right and bottom edges. The sheet stays in memory beside the PNG because the
    // expected sprite bytes are computed from it.
    explicit Folder(int w = 100, int h = 70) : sheet(cut_test::patterned(w, h)) {
        cut_test::write_png(dir.file("sheet.png"), sheet);
    }
};

// A refusal is status 2 with nothing on standard output, as opposed to status 1, which the later
// tests expect when a well formed command fails on its files. The cases look for a fragment of the
// message, so its surrounding text may change without breaking them.
TEST(CutUsage, EachBadCommandLineIsRefusedWithItsLineAndNothingWritten) {
    REQUIRE_PILLOW();
    Folder f;
    // rects.txt is well formed and fails only by its width of 30, while bad.txt lacks the fourth
    // number. The two must stay different faults, since one case expects the advice about widths
    // and another the line's format.
    f.dir.write("rects.txt", "0 0 30 8\n");
    f.dir.write("bad.txt", "0 0 8\n");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "no PICTURE given"},
        {{"sheet.png", "other.png"}, "one PICTURE only, not also 'other.png'"},
        {{"sheet.png", "--cell", "30x32"}, "--cell: the width 30 is not a multiple of 4: take 28 or 32, or add --pad"},
        {{"sheet.png", "--cell", "2x32"}, "the width 2 is not a multiple of 4: take 4, or add --pad"},
        {{"sheet.png", "--cell", "1024x8"}, "--cell wants WxH, W 4 to 1020 and H 1 to 255, not '1024x8'"},
        {{"sheet.png", "--cell", "32x256"}, "--cell wants WxH"},
        {{"sheet.png", "--cell", "32"}, "--cell wants WxH"},
        {{"sheet.png", "--offset", "4,4"}, "--offset, --spacing and --order need --cell"},
        {{"sheet.png", "--cell", "8x8", "--spacing", "4"}, "--spacing wants X,Y"},
        {{"sheet.png", "--cell", "8x8", "--order", "diagonal"}, "--order wants rows or columns, not 'diagonal'"},
        {{"sheet.png", "--cell", "8x8", "--count", "0"}, "--count wants a whole number from 1"},
        {{"sheet.png", "--cell", "8x8", "--first", "-1"}, "--first wants a whole number from 0"},
        {{"sheet.png", "--transparent", "256"}, "--transparent wants an index from 0 to 255, not '256'"},
        {{"sheet.png", "--cell", "8x8", "--rects", "rects.txt"}, "--cell and --rects can't be used together"},
        {{"sheet.png", "--rects", "rects.txt"},
         "rects.txt:1: w 30 is not a multiple of 4: take 28 or 32, or add --pad"},
        {{"sheet.png", "--rects", "bad.txt"}, "bad.txt:1: wants 'x y w h [name]'"},
        {{"sheet.png", "--rects", "missing.txt"}, "'missing.txt' can't be read"},
        {{"sheet.png", "--name", "a{m}.PBM"}, "{m} is none of"},
        {{"sheet.png", "--name", "a{n.PBM"}, "a '{' without its pair"},
        {{"sheet.png", "--name", "d/{n}.PBM"}, "without '/'"},
        {{"sheet.png", "--manifest", "list.txt"}, "'list.txt' ends in none of .json, .h, .inc"},
        {{"sheet.png", "--palette", "sheet.png"}, "'sheet.png' is an input too"},
        {{"sheet.png", "--bogus"}, "unknown option '--bogus'"},
        {{"sheet.png", "-x"}, "unknown option '-x'"},
        {{"sheet.png", "--cell"}, "--cell wants a value"},
        {{"sheet.png", "-o", ""}, "wants a value that is not empty"},
        {{"sheet.png", "--unique=twice"}, "--unique takes =mirrored or nothing, not 'twice'"},
        {{"sheet.png", "--embed", "--manifest", "m.json"}, "--embed puts the sprites in a .h or .inc manifest"},
        {{"sheet.png", "--embed"}, "--embed puts the sprites in a .h or .inc manifest"},
        {{"sheet.png", "--prune"}, "--prune goes by the manifest: give --manifest"},
        {{"sheet.png", "--anim", "walk=3-1"}, "--anim wants NAME=FIRST-LAST[@MS], FIRST at most LAST"},
        {{"sheet.png", "--anim", "walk=0-1@0"}, "MS 1 to 60000, not 'walk=0-1@0'"},
        {{"sheet.png", "--anim", "walk"}, "--anim wants NAME=FIRST-LAST[@MS]"},
        {{"sheet.png", "--anim", "2walk=0-1"}, "--anim: '2walk' is not a name"},
        {{"sheet.png", "--anim", "we-st=0-1"}, "--anim: 'we-st' is not a name"},
        {{"sheet.png", "--anim-rows", "a,b"}, "--anim-rows names the rows of a grid: give --cell"},
        {{"sheet.png", "--cell", "8x8", "--anim-rows", "a,,b"}, "--anim-rows: '' is not a name"},
        {{"sheet.png", "--name", "a{row:0}.PBM"}, "{row:0} is none of"},
        // Found once the picture is read, still before anything is written.
        {{"sheet.png", "--cell", "8x8", "--name", "same.PBM"}, "two sprites would be same.PBM"},
        {{"sheet.png", "--cell", "8x8", "--name", "a-{n}.PBM", "--first", "2", "--count", "1", "--rects", "x"},
         "--cell and --rects"},
        {{"sheet.png", "--cell", "32x32", "--anim", "walk=0-6"},
         "--anim walk: there is no sprite 6; this cut has 0 to 5"},
        {{"sheet.png", "--cell", "32x32", "--anim-rows", "a,b,c"},
         "--anim-rows: row 2 (c) holds no sprite of this cut"},
        {{"sheet.png", "--cell", "32x32", "--anim", "a=0-1", "--anim-rows", "a"}, "two animations are named a"},
    };
    // One folder serves the whole table because a refused run must leave it as it was. A case that
    // did write something would therefore also upset the listing check of the cases after it.
    for (const auto& c : cases) {
        const support::RunResult r = cut(f.dir, c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The full listing is compared, not just the absence of sprites, so a stray manifest,
        // palette or temporary file fails too. files_in sorts by name, which fixes the order here.
        EXPECT_EQ(files_in(f.dir.path()), (std::vector<std::string>{"bad.txt", "rects.txt", "sheet.png"}));
    }
}

// Names and outputs that no build could use are found before anything is written.
TEST(CutUsage, HostileNamesAndOutputsAreRefusedBeforeAnythingIsWritten) {
    REQUIRE_PILLOW();
    Folder f;
    // The folder has to exist before the listing is taken below, as it counts as an entry there
    // and is later named as input and as output.
    mkdir(f.dir.file("folder").c_str(), 0755);
    // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
    // \x01b would be a single escape and the letter b would be lost from the name.
    f.dir.write("control.txt",
                "0 0 8 8 a\x01"
                "b\n");
    // A lone 0xE9 byte followed by a line end is not valid UTF-8. The case that uses this file
    // asks for a JSON manifest, and the expected refusal comes from that format.
    f.dir.write("latin1.txt", "0 0 8 8 caf\xe9\n");
    const std::vector<std::string> before = files_in(f.dir.path());
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"sheet.png", "--rects", "control.txt"}, "control.txt:1: 'a\\x01b' is not a file name"},
        {{"sheet.png", "--cell", "8x8", "--name", "a\tb{n}"},
         "--name: a pattern names files without control characters"},
        {{"sheet.png", "--name", ""}, "tolvar-cut: --name wants a value that is not empty"},
        {{"sheet.png", "-o", ""}, "tolvar-cut: -o wants a value that is not empty"},
        {{"sheet.png", "--rects", "folder"}, "'folder' can't be read: Is a directory"},
        {{"sheet.png", "--cell", "8x8", "--palette", "folder"}, "folder is a folder"},
        {{"sheet.png", "--cell", "8x8", "--manifest", "folder/../folder.json", "--depfile", "folder"},
         "folder is a folder"},
        {{"sheet.png", "--rects", "latin1.txt", "--manifest", "m.json"},
         "the JSON manifest can't hold 'caf\\xe9': not UTF-8"},
    };
    for (const auto& c : cases) {
        const support::RunResult r = cut(f.dir, c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The case with folder.json as manifest and a folder as depfile depends on this: the
        // manifest's path could be written, so finding it here would show that outputs were not
        // checked together first.
        EXPECT_EQ(files_in(f.dir.path()), before);
        EXPECT_EQ(files_in(f.dir.file("folder")), std::vector<std::string>{});
    }
}

// With neither --cell nor --rects the picture itself is the sprite and must fit its header. The
// width is held in one byte as a count of fours, so 4 * 255 = 1020 is the limit; the height has
// one byte, so 255 is.
TEST(CutUsage, AWholePictureThatIsNoSpriteIsRefused) {
    REQUIRE_PILLOW();
    const struct {
        int width, height;
        std::string says;
    } cases[] = {
        {1024, 8,
         "tolvar-cut: sheet.png: a picture of 1024x8 is larger than one sprite (1020x255); cut it with --cell or "
         "--rects\n"},
        {8, 256,
         "tolvar-cut: sheet.png: a picture of 8x256 is larger than one sprite (1020x255); cut it with --cell or "
         "--rects\n"},
        {30, 8, "tolvar-cut: sheet.png: its width 30 is not a multiple of 4: take 28 or 32, or add --pad\n"},
    };
    // The picture's size is what varies here, so each case needs its own folder. 1024 divides by 4
    // and 8 x 256 has a legal width, so each of these two breaks the size limit alone.
    for (const auto& c : cases) {
        Folder f(c.width, c.height);
        const support::RunResult r = cut(f.dir, {"sheet.png"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(files_in(f.dir.path()), std::vector<std::string>{"sheet.png"});
    }
}

TEST(CutUsage, HelpListsEveryOptionAndVersionIsOneLine) {
    support::ScratchDir dir(false);
    const support::RunResult help = cut(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The space after --palette matters: without it the search would be satisfied by
    // --palette-from, and a help text that had lost --palette would still pass.
    for (const char* option :
         {"--output",   "--cell",         "--offset",      "--spacing",    "--order",   "--first",  "--count",
          "--rects",    "--pad",          "--transparent", "--skip-empty", "--trim",    "--name",   "--force",
          "--palette ", "--palette-from", "--manifest",    "--depfile",    "--dry-run", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const support::RunResult version = cut(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tolvar-cut 1.0\n");
}

// The x and y are places in the picture, and w is the width in the file, padding included. The -1
// in inside is handed on to planar, which then takes the full width from the picture.
struct Expected {
    std::string file;
    int x, y, w, h;
    int inside = -1;  // columns from the picture; the rest the transparent index
};

// Grids in every arrangement: each file the bytes of its rectangle of the picture.
TEST(CutGrid, EachCellIsThePictureUnderIt) {
    REQUIRE_PILLOW();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<Expected> sprites;
        std::string summary;
    } cases[] = {
        {"cells past the edge skipped",
         {"--cell", "32x32"},
         {{"PBM001.PBM", 0, 0, 32, 32},
          {"PBM002.PBM", 32, 0, 32, 32},
          {"PBM003.PBM", 64, 0, 32, 32},
          {"PBM004.PBM", 0, 32, 32, 32},
          {"PBM005.PBM", 32, 32, 32, 32},
          {"PBM006.PBM", 64, 32, 32, 32}},
         "6 sprites 32x32 from sheet.png: PBM001.PBM..PBM006.PBM; 6 past the picture skipped\n"},
        {"offset, spacing, columns first, first and count",
         {"--cell", "16x20", "--offset", "4,2", "--spacing", "4,3", "--order", "columns", "--first", "2", "--count",
          "3"},
         {{"PBM001.PBM", 4, 48, 16, 20}, {"PBM002.PBM", 24, 2, 16, 20}, {"PBM003.PBM", 24, 25, 16, 20}},
         "3 sprites 16x20 from sheet.png: PBM001.PBM..PBM003.PBM\n"},
        {"padded on the right with the transparent index",
         {"--cell", "30x35", "--pad", "--transparent", "7", "--count", "2"},
         {{"PBM001.PBM", 0, 0, 32, 35, 30}, {"PBM002.PBM", 30, 0, 32, 35, 30}},
         "2 sprites 32x35 from sheet.png: PBM001.PBM..PBM002.PBM\n"},
        {"the widest and tallest cell",
         {"--cell", "100x70"},
         {{"PBM001.PBM", 0, 0, 100, 70}},
         "1 sprite 100x70 from sheet.png: PBM001.PBM\n"},
    };
    // The second case steps 16 + 4 across and 20 + 3 down from 4,2, giving rows at 2, 25 and 48.
    // Counted down the columns, cell 2 is 4,48 and cells 3 and 4 are 24,2 and 24,25, which are the
    // three expected. In the padded case the second cell starts at 30, not 32: padding widens the
    // file, not the step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        std::vector<std::string> args = {"sheet.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::RunResult r = cut(f.dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.summary);
        std::vector<std::string> want = {"sheet.png"};
        for (const Expected& e : c.sprites) {
            want.push_back(e.file);
            // This goes by position: --transparent is the fourth argument in the padded case
            // alone, so its fill is 7 and the others get 0. Reordering that case's arguments would
            // make the expected padding wrong.
            const uint8_t fill = c.args.size() > 3 && c.args[3] == "--transparent" ? 7 : 0;
            EXPECT_EQ(f.dir.read(e.file), planar(f.sheet, e.x, e.y, e.w, e.h, e.inside, fill)) << e.file;
        }
        // want begins with sheet.png and files_in returns names sorted, so both need the same
        // order before they are compared. Equality also proves that the skipped cells left no
        // file.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(files_in(f.dir.path()), want);
    }
}

// A sheet of 32 x 16 cells: one with a blot of colour at 5..9 x 3..6, one empty, one full.
Sheet blotted() {
    Sheet s;
    s.width = 96, s.height = 16;
    s.pixels.assign(96 * 16, 3);
    s.palette.assign(768, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            s.pixels[static_cast<size_t>(y) * 96 + x] = 3;
    // Blot values run from 20 + 5 + 3 = 28 to 20 + 9 + 6 = 35, so none can be taken for index 3,
    // the index the trim tests declare transparent.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            s.pixels[static_cast<size_t>(y) * 96 + x] =
                (x >= 5 && x <= 9 && y >= 3 && y <= 6) ? static_cast<uint8_t>(20 + x + y) : 3;
    return s;
}

TEST(CutTrim, TheBoundingBoxOnFourPixelColumnsAndTheEmptyCellWholeOrSkipped) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    const Sheet s = blotted();  // cells: blot, empty (all 3), full of 3 too but the last is index 3 only
    cut_test::write_png(dir.file("sheet.png"), s);
    {
        // Columns 5 to 9 widen to 4 to 11, since a sprite's width goes in fours, while rows 3 to 6
        // are kept exactly: the result is 8 x 4 at 4,3. The summary says "up to" because the other
        // two sprites stay 32 x 16.
        const support::RunResult r =
            cut(dir, {"sheet.png", "--cell", "32x16", "--trim", "--transparent", "3", "--manifest", "m.json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "3 sprites up to 32x16 from sheet.png: PBM001.PBM..PBM003.PBM\n");
        EXPECT_EQ(dir.read("PBM001.PBM"), planar(s, 4, 3, 8, 4));
        EXPECT_EQ(dir.read("PBM002.PBM"), planar(s, 32, 0, 32, 16));  // empty: whole
        // trim_x and trim_y tell how far the trimmed box moved within its cell. They equal x and y
        // here only because the first cell starts at 0,0.
        EXPECT_NE(
            dir.read("m.json").find("\"x\": 4, \"y\": 3, \"width\": 8, \"height\": 4, \"trim_x\": 4, \"trim_y\": 3"),
            std::string::npos)
            << dir.read("m.json");
    }
    // A new folder is needed, as the first run's files would push the numbering past PBM003 and
    // would make the check that PBM002.PBM is absent meaningless.
    support::ScratchDir again(false);
    cut_test::write_png(again.file("sheet.png"), s);
    const support::RunResult r =
        cut(again, {"sheet.png", "--cell", "32x16", "--trim", "--skip-empty", "--transparent", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The second and third cells hold index 3 throughout, so both count as empty and are skipped.
    // With one sprite left the summary gives its own trimmed size.
    EXPECT_EQ(r.out, "1 sprite 8x4 from sheet.png: PBM001.PBM; 2 empty skipped\n");
    EXPECT_EQ(again.read("PBM001.PBM"), planar(s, 4, 3, 8, 4));
    EXPECT_FALSE(again.exists("PBM002.PBM"));
}

TEST(CutRects, RectanglesWithNamesCommentsAndOnesPastThePicture) {
    REQUIRE_PILLOW();
    Folder f;
    // The lines cover a comment of its own, a comment after a name, an empty line and leading
    // spaces. The third rectangle ends at 102,72, beyond the 100 x 70 picture, and is skipped
    // rather than clipped.
    f.dir.write("rects.txt",
                "# the hero\n"
                "4 8 12 10 hero.PBM   # standing\n"
                "\n"
                "  90 60 12 12\n"  // past the right edge
                "0 0 4 1\n");
    const support::RunResult r = cut(f.dir, {"sheet.png", "--rects", "rects.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The summary names the first and last sprite in the order of the file, not of the alphabet.
    // The unnamed rectangle gets PBM001 although it is the fourth listed: named and skipped ones
    // use up no number.
    EXPECT_EQ(r.out, "2 sprites up to 12x10 from sheet.png: hero.PBM..PBM001.PBM; 1 past the picture skipped\n");
    EXPECT_EQ(f.dir.read("hero.PBM"), planar(f.sheet, 4, 8, 12, 10));
    EXPECT_EQ(f.dir.read("PBM001.PBM"), planar(f.sheet, 0, 0, 4, 1));
}

TEST(CutNames, TheGrabbersNumberingPatternsAndForce) {
    REQUIRE_PILLOW();
    // At 128 x 64 the sheet holds exactly four by two cells of 32 x 32, so none of the runs below
    // skips a cell at the edge.
    Folder f(128, 64);
    for (const char* old : {"PBM001.PBM", "PBM002.PBM", "PBM004.PBM"})
        f.dir.write(old, "old");
    // Above the unbroken run, around the file after its gap, never over one.
    support::RunResult r = cut(f.dir, {"sheet.png", "--cell", "32x32", "--count", "3"});
    // Files 001 and 002 form the unbroken run, so numbering starts at 003. It passes over 004,
    // which exists, and goes on with 005 and 006, so the summary's range of four names stands for
    // three sprites.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 sprites 32x32 from sheet.png: PBM003.PBM..PBM006.PBM\n");
    EXPECT_EQ(f.dir.read("PBM004.PBM"), "old");
    EXPECT_EQ(f.dir.read("PBM005.PBM"), planar(f.sheet, 32, 0, 32, 32));

    // Here {row} and {col} count from 0 while {n} counts from 1, so the second cell is row 0,
    // column 1 and number 00002.
    r = cut(f.dir, {"sheet.png", "--cell", "32x32", "--count", "2", "--name", "{base}-{row}-{col}-{n:5}.pbm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.dir.read("sheet-0-1-00002.pbm"), planar(f.sheet, 32, 0, 32, 32));
    // Rows and columns padded to sort as the cells do; the animation and the frame in it.
    r = cut(f.dir, {"sheet.png", "--cell", "8x8", "--first", "10", "--count", "3", "--anim", "spin=1-2", "--name",
                    "{row:2}_{col:3}{anim}{frame:2}.pbm"});
    EXPECT_EQ(r.status, 0) << r.err;
    // --first 10 makes cells 10, 11 and 12 the sprites 0, 1 and 2 of this cut, and --anim counts
    // those. Sprite 0 lies outside spin, so its {anim} is empty and its {frame:2} is 00; sprite 1
    // is frame 0 of spin, cut from x = 11 * 8 = 88.
    EXPECT_EQ(r.out, "3 sprites 8x8 from sheet.png: 00_01000.pbm..00_012spin01.pbm\n");
    EXPECT_EQ(f.dir.read("00_011spin00.pbm"), planar(f.sheet, 88, 0, 8, 8));

    // An existing name is an error for that sprite alone; the others are written and listed.
    f.dir.write("b002.PBM", "keep");
    r = cut(f.dir, {"sheet.png", "--cell", "32x32", "--count", "3", "--name", "b{n}.PBM"});
    // Status 1 reports the partial failure even though two sprites were written. The message
    // locates the sprite by cell and by rectangle, as its file name alone would not tell where in
    // the picture it lies.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tolvar-cut: sheet.png: the cell at row 0, column 1 (32,0 32x32): b002.PBM exists; not written (--force "
              "replaces it)\n");
    // The "written:" lines appear with this failure and not in the summaries of the full runs
    // above. They are needed because the range b001 to b003 spans the name that was not written.
    EXPECT_EQ(
        r.out,
        "2 sprites 32x32 from sheet.png: b001.PBM..b003.PBM; 1 not written\nwritten: b001.PBM\nwritten: b003.PBM\n");
    EXPECT_EQ(f.dir.read("b002.PBM"), "keep");

    // --force: numbers from 1, every file replaced whole, and a second run the same.
    for (int run = 0; run < 2; ++run) {
        // Four cells fill a row, so the fifth is the first of the second row, at 0,32. PBM004.PBM,
        // still "old" until now, is among the names replaced.
        r = cut(f.dir, {"sheet.png", "--cell", "32x32", "--count", "5", "--force"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "5 sprites 32x32 from sheet.png: PBM001.PBM..PBM005.PBM\n");
        EXPECT_EQ(f.dir.read("PBM005.PBM"), planar(f.sheet, 0, 32, 32, 32));
    }
    // This is the third sprite of the first run in this test, cut from 64,0. It shows that --force
    // replaces the names it needs and clears away nothing else.
    EXPECT_EQ(f.dir.read("PBM006.PBM"), planar(f.sheet, 64, 0, 32, 32));  // not asked for: left as it was
}

TEST(CutOutput, IntoAFolderAndNotIntoOneThatIsMissing) {
    REQUIRE_PILLOW();
    Folder f;
    mkdir(f.dir.file("out").c_str(), 0755);
    support::RunResult r = cut(f.dir, {"sheet.png", "--cell", "32x32", "--count", "1", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The summary puts the output folder before the name, so the printed path can be used from
    // where the command was run.
    EXPECT_EQ(r.out, "1 sprite 32x32 from sheet.png: out/PBM001.PBM\n");
    EXPECT_EQ(f.dir.read("out/PBM001.PBM"), planar(f.sheet, 0, 0, 32, 32));
    // A missing output folder is not created. The command line is well formed, so this ends in
    // status 1 and not in the 2 of a refused one.
    r = cut(f.dir, {"sheet.png", "--cell", "32x32", "-o", "nowhere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvar-cut: nowhere: No such file or directory\n");
}

TEST(CutManifest, JsonReadByPythonHeaderByTheCompilerIncLineByLine) {
    REQUIRE_PILLOW();
    Folder f;
    const std::vector<std::string> grid = {"sheet.png", "--cell",       "32x32",     "--count", "2",
                                           "--name",    "walk-{n}.PBM", "--palette", "pal.bin"};
    // The three passes write the same sprites and palette beside a different manifest. --force is
    // what lets the second and third pass replace the files of the first; without it their names
    // would be taken.
    for (const char* manifest : {"sprites.json", "sprites.h", "sprites.inc"}) {
        std::vector<std::string> args = grid;
        args.insert(args.end(), {"--manifest", manifest, "--force"});
        const support::RunResult r = cut(f.dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A separate JSON parser reads the file, so mistakes in quoting or commas fail here. The
    // output also shows that name is the file's name without its extension.
    support::RunResult r = support::python(
        f.dir.path(),
        "import json\n"
        "m = json.load(open('sprites.json'))\n"
        "print(m['picture'], m['palette'])\n"
        "for s in m['sprites']:\n"
        "    print(s['name'], s['file'], s['x'], s['y'], s['width'], s['height'], s['trim_x'], s['trim_y'])\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sheet.png pal.bin\nwalk-001 walk-001.PBM 0 0 32 32 0 0\nwalk-002 walk-002.PBM 32 0 32 32 0 0\n");

    // pal.bin must hold the 6-bit values again, not the widened ones stored in the PNG: a 63 goes
    // into the PNG as 63 << 2 = 252 and has to come back as 63.
    std::string palette;
    for (uint8_t v : f.sheet.palette)
        palette += static_cast<char>(v);
    EXPECT_EQ(f.dir.read("pal.bin"), palette);

    // The header is included twice to show that it tolerates that. The prefix follows the
    // manifest's name and the rest the sprite's, in capitals with '-' turned into '_', so walk-001
    // in sprites.h gives SPRITES_WALK_001.
    f.dir.write(
        "use.c",
        "#include \"sprites.h\"\n#include \"sprites.h\"\n"
        "_Static_assert(SPRITES_WALK_001_WIDTH == 32 && SPRITES_WALK_001_HEIGHT == 32 && SPRITES_WALK_002_X == 32 "
        "&& SPRITES_WALK_002_Y == 0, \"sizes\");\n"
        "_Static_assert(SPRITES_WALK_002_TRIM_X == 0 && SPRITES_WALK_002_TRIM_Y == 0 && SPRITES_WALK_001_X == 0, "
        "\"trim\");\n"
        "int main(void) { return 0; }\n");
    support::RunOptions cc;
    cc.program = "/usr/bin/cc";
    cc.cwd = f.dir.path();
    // The checks are static assertions, so parsing is enough and no program is built or run.
    // -Werror with -pedantic turns anything in the header that is not plain C11 into a failure.
    cc.args = {"-std=c11", "-Wall", "-Werror", "-pedantic", "-fsyntax-only", "use.c"};
    r = support::run(cc);
    EXPECT_EQ(r.status, 0) << r.err;

    std::istringstream inc(f.dir.read("sprites.inc"));
    std::string line;
    std::getline(inc, line);
    // The first line is a comment in assembler syntax. Were it empty, line[0] would be the
    // string's terminating zero, and the check would fail without reading out of bounds.
    EXPECT_EQ(line[0], ';');
    std::vector<std::string> constants;
    while (std::getline(inc, line))
        if (line.find(" equ ") != std::string::npos) constants.push_back(line);
    // The count, the cell, the transparent index, the picture's size and the animations; then each
    // sprite's.
    ASSERT_EQ(constants.size(), 19u);
    EXPECT_EQ(constants[0], "SPRITES_COUNT equ 2");
    EXPECT_EQ(constants[6], "SPRITES_ANIMATIONS equ 0");
    EXPECT_EQ(constants[7], "SPRITES_WALK_001_WIDTH equ 32");
    // The second sprite's constants start at 7 + 6 = 13 with its width and height, which puts its
    // x at 15.
    EXPECT_EQ(constants[15], "SPRITES_WALK_002_X equ 32");
}

TEST(CutDepfile, MakeRebuildsTheOutputsWhenAnInputChanges) {
    REQUIRE_PILLOW();
    Folder f;
    f.dir.write("my rects.txt", "0 0 8 8 a.PBM\n8 0 8 8 b.PBM\n");
    support::RunResult r =
        cut(f.dir, {"sheet.png", "--rects", "my rects.txt", "--manifest", "s.h", "--depfile", "s.d"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first rule ties the sprites and the manifest to both inputs, the second ties the
    // manifest to the sprites. By that second rule s.h also counts as out of date when it is older
    // than a sprite, so it has to be written after them.
    EXPECT_EQ(f.dir.read("s.d"),
              "a.PBM \\\n b.PBM \\\n s.h: \\\n sheet.png \\\n my\\ rects.txt\n\ns.h: \\\n a.PBM \\\n b.PBM\n");
    f.dir.write("Makefile", "include s.d\na.PBM b.PBM s.h:\n\t@echo rebuild $@\n");
    support::RunOptions make;
    make.program = "/usr/bin/make";
    make.cwd = f.dir.path();
    // With -q make runs no recipe and answers by its status: 0 when the targets are up to date, 1
    // when something would be rebuilt and 2 on an error. The checks for exactly 1 below thus rule
    // out a depfile that make can't read.
    make.args = {"-q", "s.h", "b.PBM"};
    // Setting the times by hand avoids waiting for the clock to move on between files. The second
    // of the two entries is the modification time, the one make compares. An ASSERT in here leaves
    // the lambda alone, not the test.
    const auto set_time = [&](const char* name, time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file(name).c_str(), times, 0), 0);
    };
    // The inputs older than the outputs: up to date.
    set_time("sheet.png", time(nullptr) - 100);
    set_time("my rects.txt", time(nullptr) - 100);
    r = support::run(make);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The rectangles changed since: out of date.
    set_time("my rects.txt", time(nullptr));
    // The outputs go back 50 seconds so that the rectangles' file, just set to the present, is
    // clearly newer whatever the precision of the file system's times.
    set_time("s.h", time(nullptr) - 50);
    set_time("b.PBM", time(nullptr) - 50);
    r = support::run(make);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
}

// make reads each name back as the file it is: a backslash is literal but before what make
// treats specially, '%' is a pattern only among targets, '$' is doubled, the wildcards are not
// expanded.
TEST(CutDepfile, MakeReadsEveryNameAsItsFile) {
    REQUIRE_PILLOW();
    Folder f;
    const std::vector<std::string> names = {"a\\b",    "two\\\\back", "per%cent", "co:lon",  "end\\", "dol$lar",
                                            "ha\\#sh", "st*r",        "ques?ion", "br[1]ck", "pi|pe"};
    std::string rects;
    // The x comes from the place in the list, so no two sprites share a rectangle, and the name
    // left out just leaves a gap at 48. The last one starts at 80 and ends at 88, inside the
    // picture's 100 columns; a longer list must still fit.
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        // '#' starts a comment in the rectangles' file: that one is named through --name below.
        if (name.find('#') == std::string::npos) rects += std::to_string(i * 8) + " 0 8 8 " + name + "\n";
    }
    f.dir.write("rects.txt", rects);
    support::RunResult r = cut(f.dir, {"sheet.png", "--rects", "rects.txt", "--depfile", "s.d"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A pattern without {n} gives one fixed name, which works here because --count 1 leaves a
    // single sprite. This run writes its own depfile so that the first run's is not replaced.
    r = cut(f.dir, {"sheet.png", "--cell", "8x8", "--count", "1", "--name", "ha\\#sh", "--depfile", "h.d"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The depfiles' rules list prerequisites but no recipe. The match-anything rule supplies one,
    // so that make has something to run for an outdated target and -q can answer 1.
    f.dir.write("Makefile", "include s.d h.d\n%:\n\t@true\n");
    // One value of now serves the whole test, so the distances between the times below stay the
    // same however long the make runs take.
    const time_t now = time(nullptr);
    const auto set_time = [&](const std::string& name, time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file(name).c_str(), times, 0), 0) << name;
    };
    // The rectangles' file is put behind every other time used here, which leaves sheet.png as the
    // one input that decides whether a target is out of date.
    set_time("rects.txt", now - 200);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        support::RunOptions make;
        make.program = "/usr/bin/make";
        make.cwd = f.dir.path();
        make.args = {"-q", name};
        // The same name is asked about twice: its output is first 50 seconds newer than the sheet,
        // then 50 seconds older. Answering 0 and then 1 shows that make found the file and also
        // its link to sheet.png, which a misread name would lack.
        set_time("sheet.png", now - 100);
        set_time(name, now - 50);
        r = support::run(make);
        EXPECT_EQ(r.status, 0) << "up to date: " << r.out << r.err;
        set_time("sheet.png", now);
        r = support::run(make);
        EXPECT_EQ(r.status, 1) << "out of date: " << r.out << r.err;
    }
    // A file that a wildcard would match is no output of the cut.
    for (const char* decoy : {"stir", "question", "br1ck"}) {
        SCOPED_TRACE(decoy);
        // Each decoy matches one of the names as a wildcard: stir for st*r, question for ques?ion,
        // br1ck for br[1]ck. It has to exist, since make expands wildcards to files that are
        // there.
        f.dir.write(decoy, "");
        // The loop above left sheet.png at now. If an unescaped wildcard made the decoy a target
        // of the depfile, it would be 50 seconds older than its prerequisite and make would answer
        // 1 instead of 0.
        set_time(decoy, now - 50);
        support::RunOptions make;
        make.program = "/usr/bin/make";
        make.cwd = f.dir.path();
        make.args = {"-q", decoy};
        r = support::run(make);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// The JSON manifest holds every name exactly, whatever bytes of UTF-8 it has.
TEST(CutManifest, JsonNamesReadBackExactly) {
    REQUIRE_PILLOW();
    Folder f;
    // A quote and a backslash must be escaped in a JSON string. The other two names carry a
    // two-byte and a three-byte UTF-8 character, the last one followed by a '$', which JSON leaves
    // plain.
    f.dir.write("rects.txt", "0 0 8 8 q\"uote\n8 0 8 8 back\\slash\n16 0 8 8 caf\xc3\xa9\n24 0 8 8 \xe2\x82\xac$\n");
    support::RunResult r = cut(f.dir, {"sheet.png", "--rects", "rects.txt", "--manifest", "m.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The names are written to standard output as bytes, past Python's text layer, so the
    // comparison does not depend on the encoding that the locale would choose.
    r = support::python(f.dir.path(),
                        "import json, sys\n"
                        "m = json.load(open('m.json', encoding='utf-8'))\n"
                        "for s in m['sprites']: sys.stdout.buffer.write(s['file'].encode('utf-8') + b'\\n')\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "q\"uote\nback\\slash\ncaf\xc3\xa9\n\xe2\x82\xac$\n");
}

TEST(CutDryRun, PrintsTheRectanglesAndNamesAndWritesNothing) {
    REQUIRE_PILLOW();
    Folder f;
    // Every kind of output is asked for at once, so the listing at the end covers the sprites, the
    // manifest, the palette and the depfile together.
    const support::RunResult r = cut(f.dir, {"sheet.png", "--cell", "32x32", "--count", "2", "--trim", "--manifest",
                                             "m.json", "--palette", "p.bin", "--depfile", "d.d", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    // --trim changes nothing for these two cells: just their lower right 16 x 16 quarter is blank,
    // so drawn pixels still reach all four edges and the box stays 32 x 32. Each line is the
    // rectangle followed by the name a real run would use.
    EXPECT_EQ(r.out,
              "0 0 32 32 PBM001.PBM\n32 0 32 32 PBM002.PBM\ndry run, nothing written: 2 sprites 32x32 from sheet.png: "
              "PBM001.PBM..PBM002.PBM\n");
    EXPECT_EQ(files_in(f.dir.path()), std::vector<std::string>{"sheet.png"});
}

TEST(CutEnds, AnUnreadablePictureFailsWithTheReadersLine) {
    support::ScratchDir dir(false);
    // Plain text under a .png name is enough for this, so the test needs no Pillow. The grid is
    // given so that the picture's content, not its size, is what fails.
    dir.write("bad.png", "not a png at all");
    support::RunResult r = cut(dir, {"bad.png", "--cell", "8x8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvar-cut: bad.png: not a PNG file\n");
    EXPECT_EQ(r.out, "");
    r = cut(dir, {"none.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvar-cut: none.png: can't be opened: No such file or directory\n");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"bad.png"});
}

// A grid cut of a PNG reads it a row of cells at a time and writes as it goes; a file found
// damaged on the way, below the cells cut or after its last row, leaves nothing written, as one
// found damaged at once does, whether it is cut as it is or remapped.
TEST(CutEnds, APngDamagedHalfWayLeavesNothingWritten) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    // Compression level 0 stores the pixels as they are, so a place in the IDAT data answers to a
    // place down the picture. The four bytes before the tag are the chunk's length. One byte is
    // flipped and the chunk's checksum left alone, so the two no longer agree.
    ASSERT_EQ(support::python(dir.path(),
                              "import zlib, struct\n"
                              "from PIL import Image\n"
                              "p = Image.new('P', (64, 256))\n"
                              "p.putpalette([v for i in range(256) for v in (i, 255 - i, i // 2)])\n"
                              "p.putdata([(x * 7 + y * 13) % 256 for y in range(256) for x in range(64)])\n"
                              "p.save('good.png', compress_level=0)\n"
                              "b = bytearray(open('good.png', 'rb').read())\n"
                              "at = b.index(b'IDAT')\n"
                              "n = struct.unpack('>I', b[at - 4:at])[0]\n"
                              "b[at + 4 + n * 3 // 4] ^= 0x55\n"  // three quarters down the image data
                              "open('late.png', 'wb').write(bytes(b))\n"
                              "rgb = Image.open('good.png').convert('RGB')\n"
                              "rgb.save('rgb.png', compress_level=0)\n"
                              "c = bytearray(open('rgb.png', 'rb').read())\n"
                              "at = c.index(b'IDAT')\n"
                              "n = struct.unpack('>I', c[at - 4:at])[0]\n"
                              "c[at + 4 + n * 3 // 4] ^= 0x55\n"
                              "open('late-rgb.png', 'wb').write(bytes(c))\n")
                  .status,
              0);
    // The output goes into a folder of its own, since the five pictures already fill the other
    // one; here any file at all is a leftover.
    std::filesystem::create_directory(dir.file("o"));
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"late.png", "--cell", "16x16", "-o", "o", "--manifest", "o/m.json", "--depfile", "o/m.d"}},
        {{"late.png", "--cell", "16x16", "--count", "4", "-o", "o"}},  // the damage below the cells cut
        {{"late-rgb.png", "--cell", "16x16", "--remap", "good.png", "-o", "o"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // In the second case four cells of 16 fill the 64 pixel width, so the cut needs just rows
        // 0 to 15 and the damage lies far below. It must fail all the same, which means the file
        // is checked beyond the last row used.
        const support::RunResult r = cut(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match at the start alone, so this tests a
        // prefix. What follows it, the exact kind of damage, is left open.
        EXPECT_EQ(r.err.rfind("tolvar-cut: " + c.args[0] + ": a damaged PNG file: ", 0), 0u) << r.err;
        EXPECT_EQ(files_in(dir.file("o")), std::vector<std::string>{});
    }
    // The whole file is good: every cell is cut.
    const support::RunResult r = cut(dir, {"good.png", "--cell", "16x16", "-o", "o"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The picture of 64 x 256 gives 4 * 16 = 64 cells. The count is exact because the failed runs
    // left this folder empty.
    EXPECT_EQ(files_in(dir.file("o")).size(), 64u);
}

TEST(CutEnds, TwoRunsIntoEmptyFoldersGiveTheSameBytes) {
    REQUIRE_PILLOW();
    const Sheet s = cut_test::patterned(128, 64);
    std::vector<std::vector<std::pair<std::string, std::string>>> runs;
    // Each round makes its own folder and its own PNG, so the second run finds no files of the
    // first that could shift its numbers or be in its way.
    for (int run = 0; run < 2; ++run) {
        support::ScratchDir dir(false);
        cut_test::write_png(dir.file("sheet.png"), s);
        const support::RunResult r = cut(dir, {"sheet.png", "--cell", "16x16", "--trim", "--skip-empty", "--manifest",
                                               "m.json", "--depfile", "m.d", "--palette", "p.bin"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<std::string, std::string>> files;
        // The names are stored along with the bytes, in sorted order, so a file that is missing or
        // named differently counts as a difference too. sheet.png is among them, which asks the
        // same repeatability of the PNG writer.
        for (const std::string& name : files_in(dir.path()))
            files.emplace_back(name, dir.read(name));
        runs.push_back(files);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Two equally empty results would also compare equal, hence this floor. The sheet has 8 * 4 =
    // 32 cells, 8 of them blank; with those skipped, 24 sprites remain, and the sheet, manifest,
    // depfile and palette make 28 files.
    EXPECT_GT(runs[0].size(), 20u);
}

}  // namespace
