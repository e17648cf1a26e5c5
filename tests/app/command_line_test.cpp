// The command line of the real binary: which sprite sizes are accepted and what is printed.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"
#include "support/texts.h"

namespace {

const std::string kUsage =
    "\nTolvar v1.0:\n\n"
    "Loads a GIF, PCX, LBM, BBM or PIX picture and lets you\n"
    "GRAB (save in Mode-X's PBM format) various sprites for\n"
    "later use in your programs and/or animations.\n\n"
    "\nUSAGE:\ttolvar <filename.ext> [Sprite_Width] [Sprite_Height]\n\n"
    "\t4 \u2264 Sprite_Width  \u2264 100 pixels  (Multiple of 4)\n"
    "\t1 \u2264 Sprite_Height \u2264 100 pixels\n\n";

// An accepted size goes on to the picture, which is missing here.
using support::kBanner;

const std::string kAccepted = kBanner + "Picture not found!!!";
const std::string kVersion = "tolvar 1.0\n";
const std::string kNotAType =
    "\nNot a valid file type...\n\nGIF, PCX, LBM, BBM and PIX formats are currently supported\n\n";

struct Case {
    std::vector<std::string> args;
    std::string expected;
};

TEST(CommandLine, SizesAreAdjustedAndCheckedBeforeThePicture) {
    const std::string long_name = "a_picture_name_of_more_than_nineteen_characters.lbm";
    const std::vector<Case> cases = {
        {{}, kUsage},
        {{"x.pix"}, kAccepted},
        {{"x.pix", "101"}, kAccepted},  // a width without a height is ignored
        {{"x.pix", "40", "10"}, kAccepted},
        {{"x.pix", "40", "10", "junk", "more"}, kAccepted},
        {{"x.pix", "1", "1"}, kAccepted},
        {{"x.pix", "2", "30"}, kAccepted},
        {{"x.pix", "3", "30"}, kAccepted},
        {{"x.pix", "97", "30"}, kAccepted},
        {{"x.pix", "99", "100"}, kAccepted},
        {{"x.pix", "100", "100"}, kAccepted},
        {{"x.pix", "101", "30"}, kUsage},
        {{"x.pix", "0", "30"}, kUsage},
        {{"x.pix", "-1", "30"}, kAccepted},
        {{"x.pix", "-3", "30"}, kAccepted},
        {{"x.pix", "-4", "30"}, kUsage},
        {{"x.pix", "20", "0"}, kUsage},
        {{"x.pix", "20", "101"}, kUsage},
        {{"x.pix", "wide", "30"}, kUsage},
        {{"x.pix", "20", "high"}, kUsage},
        {{"x.pix", "  +12px", "7x"}, kAccepted},   // blanks, sign, digits up to the first other
        {{"x.pix", "65540", "30"}, kAccepted},     // keeps the low 16 bits: 4
        {{"x.pix", "65636", "65636"}, kAccepted},  // 100 x 100
        {{"x.pix", "65537", "30"}, kAccepted},     // 1, raised to 4
        {{"x.pix", "20", "65637"}, kUsage},        // 101
        {{long_name}, kBanner + "\n\nUnable to load A_PICTURE_NAME_OF_MORE_THAN_NINETEEN_CHARACTERS.LBM ...\n"},
        // The options answered as the first argument only, whatever follows.
        {{"--help"}, kUsage},
        {{"-h"}, kUsage},
        {{"--help", "x.pix", "40", "10"}, kUsage},
        {{"-h", "--version"}, kUsage},
        {{"--version"}, kVersion},
        {{"--version", "x.pix", "101", "101"}, kVersion},
        {{"x.pix", "--help", "30"}, kUsage},  // a width that reads as 0
        {{"x.pix", "--version"}, kAccepted},  // a width without a height
        {{"--HELP"}, kBanner + kNotAType},
        {{"-help"}, kBanner + kNotAType},
        {{"--version=1"}, kBanner + kNotAType},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += " [" + a + "]";
        SCOPED_TRACE("tolvar" + line);
        support::ScratchDir dir;
        support::RunOptions options;
        options.args = c.args;
        options.cwd = dir.path();
        options.timeout_ms = 10000;
        const support::RunResult r = support::run(options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
    }
}

// --help and --version are answered as other tools answer: an answer that can't be written
// ends with 1. The usage text of a bad command line still ends with 0.
TEST(CommandLine, AnAnswerThatCantBeWrittenEndsWithOne) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "/dev/full";
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"--help"}, 1}, {{"-h"}, 1}, {{"--version"}, 1}, {{}, 0}, {{"x.pix", "3", "0"}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        support::ScratchDir dir;
        support::RunOptions options;
        options.args = c.args;
        options.cwd = dir.path();
        options.stdout_fd = full;
        const support::RunResult r = support::run(options);
        EXPECT_EQ(r.status, c.status) << r.err;
    }
    close(full);
}

TEST(CommandLine, PictureNamesAreShownAsTypedWithControlsAndStrayBytesAsHex) {
    // The program's own text goes through code page 437 (the usage's "\xF3" is shown as the
    // sign it stands for); a name does not, and can send the terminal no command.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"\xc3\xa9t\xc3\xa9.lbm", kBanner + "\n\nUnable to load \xc3\xa9T\xc3\xa9.LBM ...\n"},
        {"\xe9t\xe9.lbm", kBanner + "\n\nUnable to load \\xe9T\\xe9.LBM ...\n"},
        {"a\x1b]2;owned\x07.lbm", kBanner + "\n\nUnable to load A\\x1b]2;OWNED\\x07.LBM ...\n"},
        {"b\x7f.lbm", kBanner + "\n\nUnable to load B\\x7f.LBM ...\n"},
        {"c\xc2\x9b"
         "31m.lbm",
         kBanner + "\n\nUnable to load C\\xc2\\x9b31M.LBM ...\n"},
        {"\xe2\x89\xa4\x1b[2J.pcx", kBanner + "\nCan't find \xe2\x89\xa4\\x1b[2J.PCX ...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        support::ScratchDir dir;
        support::RunOptions options;
        options.args = {c.name};
        options.cwd = dir.path();
        options.timeout_ms = 10000;
        const support::RunResult r = support::run(options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
    }
    // The GIF parser's report starts with the name.
    support::ScratchDir dir;
    dir.write("g\x1b[31m.gif", "not a picture");
    support::RunOptions options;
    options.args = {"g\x1b[31m.gif"};
    options.cwd = dir.path();
    const support::RunResult r = support::run(options);
    EXPECT_EQ(r.out.rfind(kBanner + "G\\x1b[31M.GIF is not a GIF87a file.\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

}  // namespace
