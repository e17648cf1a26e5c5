// What `cmake --install` puts under a prefix, the installed program run from anywhere, and the
// manual page read by the man page checkers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "platform/pc/vga.h"
#include "support/image.h"
#include "support/require.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = TOLVAR_SOURCE_DIR;

// A checker that is missing skips the test, or fails it in CI.
#define TOLVAR_REQUIRE_TOOL(path, package)                                                     \
    do {                                                                                       \
        if (!fs::exists(path)) TOLVAR_MISSING(path " is not installed (apt-get install " package ")"); \
    } while (0)

TEST(Install, PutsTheProgramItsFontManualAndDocsUnderThePrefixAndTheProgramRunsFromAnywhere) {
    support::ScratchDir dir(false);
    const std::string prefix = dir.file("prefix");
    support::RunOptions install;
    install.program = TOLVAR_CMAKE_COMMAND;
    install.args = {"--install", TOLVAR_BUILD_DIR, "--prefix", prefix};
    const support::RunResult installed = support::run(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), prefix).string());
    const std::set<std::string> expected = {
        "bin/tolvar",
        "bin/tolvar-sheet",
        "bin/tolvar-cut",
        "share/tolvar/fixed6x8.fnt",
        "share/man/man1/tolvar.1",
        "share/man/man1/tolvar-sheet.1",
        "share/man/man1/tolvar-cut.1",
        "share/doc/tolvar/README.md",
        "share/doc/tolvar/LICENSE",
    };
    EXPECT_EQ(files, expected);
    struct stat st {};
    ASSERT_EQ(stat((prefix + "/bin/tolvar").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(support::read_file(prefix + "/share/tolvar/fixed6x8.fnt"), support::read_file(TOLVAR_FONT_FILE));
    for (const char* page : {"tolvar.1", "tolvar-sheet.1", "tolvar-cut.1"})
        EXPECT_EQ(support::read_file(prefix + "/share/man/man1/" + page), support::read_file(kSource + "/man/" + page));
    EXPECT_EQ(support::read_file(prefix + "/share/doc/tolvar/LICENSE"), support::read_file(kSource + "/LICENSE"));

    // From an empty directory, with no data directory of the machine in the search, the program
    // finds its font in prefix/share/tolvar and shows the picture (mode 1, 320 x 200).
    fs::create_directories(dir.file("work"));
    const std::string sample = support::read_file(kSource + "/assets/sample.pix");
    support::write_file(dir.file("work/sample.pix"), sample);
    support::write_file(dir.file("script"), "dump " + dir.file("shown.ppm") + "\nkey 27\n");
    support::RunOptions run;
    run.program = prefix + "/bin/tolvar";
    run.args = {"sample.pix", "4", "1"};
    run.input = "1";
    run.cwd = dir.file("work");
    run.env = {{"TOLVAR_SCRIPT", dir.file("script")},
               {"XDG_DATA_HOME", dir.file("none")},
               {"XDG_DATA_DIRS", dir.file("none")}};
    run.unset_env = {"DISPLAY", "TOLVAR_NOMOUSE"};
    const support::RunResult r = support::run(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("FIXED6X8.FNT"), std::string::npos) << r.out;
    // Nothing was needed, nor left, beside the picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("work")), fs::directory_iterator{}), 1);
    ASSERT_TRUE(fs::exists(dir.file("shown.ppm"))) << r.out;

    support::RunOptions sheet;
    sheet.program = prefix + "/bin/tolvar-sheet";
    sheet.args = {"--version"};
    EXPECT_EQ(support::run(sheet).out, "tolvar-sheet 1.0\n");

    const support::Image frame = support::parse_ppm(support::read_file(dir.file("shown.ppm")));
    auto expected_colour = [&](int x, int y) {
        const uint8_t index = static_cast<uint8_t>(sample[784 + y * 320 + x]);
        auto c = [&](int k) { return uint32_t(vga::widen(static_cast<uint8_t>(sample[16 + 3 * index + k]))); };
        return c(0) << 16 | c(1) << 8 | c(2);
    };
    const support::Area grab_rectangle{150, 85, 4, 1};
    EXPECT_EQ(support::wrong_pixels(frame, 320, 200, expected_colour, grab_rectangle), 0);
}

// Any warning of either checker is a fault of a page.
TEST(ManualPage, RendersWithoutAWarning) {
    for (const char* name : {"tolvar.1", "tolvar-sheet.1", "tolvar-cut.1"}) {
        SCOPED_TRACE(name);
        const std::string page = kSource + "/man/" + name;
        {
            TOLVAR_REQUIRE_TOOL("/usr/bin/groff", "groff-base");
            support::RunOptions groff;
            groff.program = "/usr/bin/groff";
            groff.args = {"-t", "-man", "-ww", "-z", page};
            const support::RunResult r = support::run(groff);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out + r.err, "");
        }
        {
            TOLVAR_REQUIRE_TOOL("/usr/bin/mandoc", "mandoc");
            support::RunOptions mandoc;
            mandoc.program = "/usr/bin/mandoc";
            mandoc.args = {"-Tlint", "-W", "warning", page};
            const support::RunResult r = support::run(mandoc);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

}  // namespace
