// What tolvar-cut and tolvar-sheet write can be trusted by a build: no device or named pipe is
// replaced, no hidden name is left by a signal, two outputs are never one file, a depfile reads
// in make as it was written, and a --dry-run reads back through --rects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "cut/cut_files.h"
#include "support/formats.h"
#include "support/sanitizers.h"
#include "support/sprites.h"

namespace {

using cut_test::cut;
using cut_test::files_in;

// A PIX sheet (read without Pillow) of patterned pixels in a fresh folder.
struct Sheet {
    support::ScratchDir dir{false};
    int width, height;
    std::vector<uint8_t> pixels;
    explicit Sheet(int w = 64, int h = 32, const std::string& name = "sheet.pix")
        : width(w), height(h), pixels(formats::pattern_pixels(w, h)) {
        dir.write(name, formats::standard_pix(w, h, formats::distinct_palette(), pixels));
    }
    std::string sprite(int x, int y, int w, int h) const {
        return support::sprite_file(w, h, [&](int c, int r) {
            return pixels[static_cast<size_t>(y + r) * static_cast<size_t>(width) + static_cast<size_t>(x + c)];
        });
    }
};

mode_t kind_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A character device like /dev/null, made in the scratch folder (as root; the tests run as root
// in CI).
bool make_null_device(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

#define REQUIRE_DEVICES(dir)                                                                  \
    do {                                                                                      \
        if (!make_null_device((dir).file("probe"))) TOLVAR_MISSING("device nodes need root"); \
        unlink((dir).file("probe").c_str());                                                  \
    } while (0)

TEST(CutOutputs, ADeviceOrANamedPipeIsWrittenIntoNeverReplaced) {
    Sheet s;
    REQUIRE_DEVICES(s.dir);
    ASSERT_TRUE(make_null_device(s.dir.file("nd")));
    ASSERT_TRUE(make_null_device(s.dir.file("nd.json")));
    ASSERT_EQ(mkfifo(s.dir.file("ff.d").c_str(), 0644), 0);
    // A named pipe that no one reads is an error naming it, not a wait.
    support::RunResult r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--palette", "nd", "--manifest", "nd.json",
                                       "--depfile", "ff.d", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tolvar-cut: ff.d: can't be written: a named pipe that no one reads"), std::string::npos)
        << r.err;
    // One that is read gets the make rule; the devices stay devices, as does /dev/null beside them.
    std::string got;
    std::thread reader([&] { got = support::read_file(s.dir.file("ff.d")); });
    r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--palette", "nd", "--manifest", "nd.json", "--depfile", "ff.d",
                    "--force"});
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got.rfind("PBM001.PBM \\\n", 0), 0u) << got;
    EXPECT_EQ(kind_of(s.dir.file("nd")), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(kind_of(s.dir.file("nd.json")), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(kind_of(s.dir.file("ff.d")), static_cast<mode_t>(S_IFIFO));
    // Two outputs that are one device are not one file.
    r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--palette", "nd", "--depfile", "nd", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kind_of(s.dir.file("nd")), static_cast<mode_t>(S_IFCHR));
    // A sprite name that is a device is written into with --force, and left alone without.
    ASSERT_EQ(unlink(s.dir.file("PBM001.PBM").c_str()), 0);
    ASSERT_TRUE(make_null_device(s.dir.file("PBM001.PBM")));
    r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--count", "1", "--name", "PBM001.PBM"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("PBM001.PBM exists; not written"), std::string::npos) << r.err;
    r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--count", "1", "--name", "PBM001.PBM", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kind_of(s.dir.file("PBM001.PBM")), static_cast<mode_t>(S_IFCHR));
    // A name of one of the program's descriptors is that descriptor, as /dev/stdout is standard
    // output (a link of the test's own, so that no fault here can replace the machine's).
    ASSERT_EQ(symlink("/proc/self/fd/1", s.dir.file("stdout").c_str()), 0);
    r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--count", "1", "--force", "--depfile", "stdout"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("PBM001.PBM: \\\n sheet.pix\n", 0), 0u) << r.out;
    EXPECT_EQ(kind_of(s.dir.file("stdout")), static_cast<mode_t>(S_IFLNK));
}

TEST(SheetOutputs, ADeviceIsWrittenIntoAndTwoOwnPngsOfOneNameAreAUsageError) {
    support::ScratchDir dir(false);
    REQUIRE_DEVICES(dir);
    dir.write("a001.PBM", support::sprite_file(4, 1, [](int, int) { return 7; }));
    dir.write("a001.BBM", support::sprite_file(4, 1, [](int, int) { return 8; }));
    ASSERT_TRUE(make_null_device(dir.file("nd")));
    support::RunResult r = support::run_in(dir, TOLVAR_SHEET_BIN, {"-o", "nd", "a001.PBM"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kind_of(dir.file("nd")), static_cast<mode_t>(S_IFCHR));
    r = support::run_in(dir, TOLVAR_SHEET_BIN, {"-e", "a001.PBM", "a001.BBM"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-e would write a001.png for both a001.PBM and a001.BBM"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a001.BBM", "a001.PBM", "nd"}));
}

// Two outputs that are one file, however they are named, are a usage error with nothing written.
TEST(CutOutputs, TwoOutputsThatAreOneFileAreAUsageError) {
    Sheet s;
    std::filesystem::create_directory(s.dir.file("o"));
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--palette", "./PBM001.PBM"}, "./PBM001.PBM and PBM001.PBM are one file"},
        {{"--manifest", "m.h", "--depfile", "./m.h"}, "m.h and ./m.h are one file"},
        {{"-o", "o", "--manifest", "o/../o/m.json", "--name", "m.json", "--count", "1"}, "are one file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"sheet.pix", "--cell", "16x16"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::RunResult r = cut(s.dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(files_in(s.dir.path()), (std::vector<std::string>{"o", "sheet.pix"}));
        EXPECT_EQ(files_in(s.dir.file("o")), std::vector<std::string>{});
    }
}

// A sprite file that is a link to another file is replaced as the link it is: the new file has
// the mode a new file gets, never setuid, and the file it led to is as it was.
TEST(CutOutputs, ForceReplacesALinkAndTakesNoModeFromWhatItLedTo) {
    Sheet s;
    s.dir.write("target", "old");
    ASSERT_EQ(chmod(s.dir.file("target").c_str(), 04755), 0);
    ASSERT_EQ(symlink("target", s.dir.file("PBM001.PBM").c_str()), 0);
    s.dir.write("PBM002.PBM", "old");
    ASSERT_EQ(chmod(s.dir.file("PBM002.PBM").c_str(), 04750), 0);
    const mode_t mask = umask(022);
    umask(mask);
    const support::RunResult r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--count", "2", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(s.dir.file("PBM001.PBM").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    ASSERT_EQ(lstat(s.dir.file("PBM002.PBM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "the permission bits of a replaced file, without setuid";
    ASSERT_EQ(stat(s.dir.file("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04755u);
    EXPECT_EQ(s.dir.read("target"), "old");
    EXPECT_EQ(s.dir.read("PBM001.PBM"), s.sprite(0, 0, 16, 16));
}

// The numbering passes over a name that stands as anything, a link that leads nowhere included.
TEST(CutOutputs, NumberingSkipsADanglingLink) {
    Sheet s;
    ASSERT_EQ(symlink("nowhere", s.dir.file("PBM001.PBM").c_str()), 0);
    const support::RunResult r = cut(s.dir, {"sheet.pix", "--cell", "16x16", "--count", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.dir.read("PBM002.PBM"), s.sprite(0, 0, 16, 16));
    EXPECT_EQ(kind_of(s.dir.file("PBM001.PBM")), static_cast<mode_t>(S_IFLNK));
}

// Names that make can't read as the files they are refused before anything is written; those it
// can read escaped are read back by make as the files they name (the rest of that is
// CutDepfile.MakeReadsEveryNameAsItsFile).
TEST(CutDepfile, NamesMakeCantReadAreRefusedBeforeAnythingIsWritten) {
    Sheet s;
    s.dir.write("x=y.pix", s.dir.read("sheet.pix"));
    s.dir.write("new\nline.pix", s.dir.read("sheet.pix"));
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"sheet.pix", "--name", "a=b{n}"}, "'a=b001' can't stand in a make rule: make would read its '='"},
        {{"sheet.pix", "--name", "a;b{n}"}, "'a;b001' can't stand in a make rule: make would read its ';'"},
        {{"sheet.pix", "--name", "~root{n}"}, "'~root001' can't stand in a make rule: make would read its leading '~'"},
        {{"sheet.pix", "--name", "lib(m{n}.o)"},
         "'lib(m001.o)' can't stand in a make rule: make would read NAME(MEMBER)"},
        {{"sheet.pix", "--name", ".PHONY", "--count", "1"},
         "'.PHONY' can't stand in a make rule: make would read it as its own .PHONY"},
        {{"x=y.pix"}, "'x=y.pix' can't stand in a make rule"},
        {{"new\nline.pix"}, "can't stand in a make rule: make can't read a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--cell", "16x16", "--depfile", "s.d"});
        const std::vector<std::string> before = files_in(s.dir.path());
        const support::RunResult r = cut(s.dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(files_in(s.dir.path()), before);
    }
}

// {base} brings the picture's name into the sprites' names: one with a control character makes
// no file name, and the cut says so before it writes anything.
TEST(CutNames, AnExpandedNameIsCheckedAsAFileName) {
    Sheet s(64, 32, "a\n\x01.pix");
    const support::RunResult r = cut(s.dir, {"a\n\x01.pix", "--cell", "16x16", "--name", "{base}{n}"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--name gives 'a\\x0a\\x01001' for the cell at row 0, column 0"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(s.dir.path()), std::vector<std::string>{"a\n\x01.pix"});
}

// Every constant a .h or .inc manifest defines is one name once, or no compiler takes it.
TEST(CutManifest, ConstantsThatWouldCollideAreAUsageError) {
    Sheet s;
    s.dir.write("rects.txt", "0 0 8 8 a\n8 0 8 8 a_trim\n16 0 8 8 a_trim_x\n");
    for (const char* manifest : {"m.h", "m.inc"}) {
        SCOPED_TRACE(manifest);
        const support::RunResult r = cut(s.dir, {"sheet.pix", "--rects", "rects.txt", "--manifest", manifest});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the manifest would define M_A_TRIM_X twice, for a and for a_trim\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(files_in(s.dir.path()), (std::vector<std::string>{"rects.txt", "sheet.pix"}));
    }
}

// A picture's path in the header's comment can't end it or open another.
TEST(CutManifest, APathWithStarsAndSlashesStaysInsideTheComment) {
    TOLVAR_REQUIRE_TOOL("/usr/bin/gcc", "gcc");
    Sheet s;
    std::filesystem::create_directories(s.dir.file("sub/*x*"));
    s.dir.write("sub/*x*/a.pix", s.dir.read("sheet.pix"));
    support::RunResult r = cut(s.dir, {"sub/*x*/a.pix", "--cell", "16x16", "--manifest", "c.h"});
    ASSERT_EQ(r.status, 0) << r.err;
    s.dir.write("use.c", "#include \"c.h\"\nint main(void) { return C_PBM001_WIDTH - 16; }\n");
    support::RunOptions cc;
    cc.program = "/usr/bin/gcc";
    cc.cwd = s.dir.path();
    cc.args = {"-std=c89", "-pedantic", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "use.c"};
    r = support::run(cc);
    EXPECT_EQ(r.status, 0) << r.err << s.dir.read("c.h");
}

// What --dry-run prints is a rectangles file that cuts the same sprites again: the cells (not
// the padded or trimmed sprites), and the names without the output folder, a blank or '#' in them
// escaped.
TEST(CutDryRun, ItsLinesCutTheSameSpritesThroughRects) {
    Sheet s(40, 20);
    std::filesystem::create_directory(s.dir.file("a"));
    std::filesystem::create_directory(s.dir.file("b"));
    const std::vector<std::string> options = {"--cell", "10x10", "--pad", "--trim", "--transparent", "3"};
    std::vector<std::string> plain = {"sheet.pix", "-o", "a", "--name", "my #{n} sprite.PBM"};
    plain.insert(plain.end(), options.begin(), options.end());
    std::vector<std::string> dry = plain;
    dry.push_back("--dry-run");
    support::RunResult r = cut(s.dir, dry);
    ASSERT_EQ(r.status, 0) << r.err;
    const support::RunResult wrote = cut(s.dir, plain);
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    const std::string lines = r.out.substr(0, r.out.rfind("dry run"));
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "0 0 10 10 my\\ \\#001\\ sprite.PBM");
    s.dir.write("rects.txt", lines);
    std::vector<std::string> again = {"sheet.pix", "-o", "b", "--rects", "rects.txt"};
    again.insert(again.end(), options.begin() + 2, options.end());
    r = cut(s.dir, again);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = files_in(s.dir.file("a"));
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(files_in(s.dir.file("b")), names);
    for (const std::string& name : names)
        EXPECT_EQ(s.dir.read("b/" + name), s.dir.read("a/" + name)) << name;
}

// A rectangles file is read within bounds: not a device without end, not a line without end; a
// pipe still works.
TEST(CutRects, AFileWithoutEndIsRefusedAndAPipeIsRead) {
    Sheet s;
    support::RunResult r = cut(s.dir, {"sheet.pix", "--rects", "/dev/zero"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("/dev/zero:1: a line longer than 4096 bytes"), std::string::npos) << r.err;
    support::RunOptions o;
    o.program = "/bin/bash";
    o.cwd = s.dir.path();
    o.args = {"-c", std::string("exec \"$0\" sheet.pix --rects <(echo '0 0 16 16 p.PBM')"), TOLVAR_CUT_BIN};
    r = support::run(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.dir.read("p.PBM"), s.sprite(0, 0, 16, 16));
}

// A grid in which every cell would take a PBMnnn number is refused from its count of cells, before
// a single cell is planned: a fine grid over a large picture has millions.
TEST(CutGrid, MoreCellsThanNumbersAreRefusedBeforeThePlan) {
    if (support::address_sanitizer)
        GTEST_SKIP() << "AddressSanitizer holds terabytes of address space for its shadow memory";
    support::ScratchDir dir(false);
    // 16384 x 16384 of one colour, as a PCX of runs of 63: some 8 MB on disk.
    std::string pcx = formats::pcx_header(16383, 16383);  // the last column and row
    std::string row;
    for (int x = 0; x + 63 <= 16384; x += 63)
        row += "\xFF\x05";
    row += std::string("\xC4\x05");
    for (int y = 0; y < 16384; ++y)
        pcx += row;
    pcx += '\x0C' + std::string(768, '\x10');
    dir.write("big.pcx", pcx);
    support::RunOptions o;
    o.program = "/usr/bin/prlimit";
    o.args = {"--as=2000000000", TOLVAR_CUT_BIN, "big.pcx", "--cell", "4x1"};
    o.cwd = dir.path();
    o.timeout_ms = 60000;
    const support::RunResult r = support::run(o);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "tolvar-cut: big.pcx: no sprite number is left after PBM32767.PBM\n");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"big.pcx"});
}

}  // namespace
