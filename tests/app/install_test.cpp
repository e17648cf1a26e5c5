// What `cmake --install` puts under a prefix, the installed program run from anywhere, and the
// manual page read by the man page checkers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "support/image.h"
#include "support/require.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = TOLVAR_SOURCE_DIR;

// The programs of this build: each comes with its manual page and its bash completion.
std::vector<std::string> programs() {
    std::vector<std::string> names = {"tolvar", "tolvar-sheet"};
#ifdef TOLVAR_CUT_BIN
    names.push_back("tolvar-cut");
#endif
#ifdef TOLVAR_PALETTE_BIN
    names.push_back("tolvar-palette");
#endif
    return names;
}

// Every file under root (not the directories), by its path from root.
std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// `cmake --install` of the build under prefix.
void install_to(const std::string& prefix) {
    support::RunOptions install;
    install.program = TOLVAR_CMAKE_COMMAND;
    install.args = {"--install", TOLVAR_BUILD_DIR, "--prefix", prefix};
    const support::RunResult installed = support::run(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
}

TEST(Install, PutsTheProgramItsFontManualAndDocsUnderThePrefixAndTheProgramRunsFromAnywhere) {
    support::ScratchDir dir(false);
    const std::string prefix = dir.file("prefix");
    ASSERT_NO_FATAL_FAILURE(install_to(prefix));

    std::set<std::string> expected = {
        "share/tolvar/fixed6x8.fnt",
        "share/doc/tolvar/README.md",
        "share/doc/tolvar/LICENSE",
    };
    for (const std::string& program : programs()) {
        expected.insert("bin/" + program);
        expected.insert("share/man/man1/" + program + ".1");
        expected.insert("share/bash-completion/completions/" + program);
    }
    EXPECT_EQ(files_under(prefix), expected);
    struct stat st {};
    ASSERT_EQ(stat((prefix + "/bin/tolvar").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(support::read_file(prefix + "/share/tolvar/fixed6x8.fnt"), support::read_file(TOLVAR_FONT_FILE));
    for (const std::string& program : programs()) {
        EXPECT_EQ(support::read_file(prefix + "/share/man/man1/" + program + ".1"),
                  support::read_file(kSource + "/man/" + program + ".1"));
        EXPECT_EQ(support::read_file(prefix + "/share/bash-completion/completions/" + program),
                  support::read_file(kSource + "/completions/" + program));
    }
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
        auto c = [&](int k) { return uint32_t(pc::vga::widen(static_cast<uint8_t>(sample[16 + 3 * index + k]))); };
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

// The Debian package, built by cpack from this build into dir/deb; returns the .deb's path.
std::string build_package(const support::ScratchDir& dir) {
    support::RunOptions cpack;
    cpack.program = (fs::path(TOLVAR_CMAKE_COMMAND).parent_path() / "cpack").string();
    cpack.args = {"-G", "DEB", "--config", std::string(TOLVAR_BUILD_DIR) + "/CPackConfig.cmake", "-B", dir.file("deb")};
    cpack.timeout_ms = 120000;
    const support::RunResult built = support::run(cpack);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    for (const auto& entry : fs::directory_iterator(dir.file("deb")))
        if (entry.path().extension() == ".deb") return entry.path().string();
    ADD_FAILURE() << "cpack made no .deb: " << built.out << built.err;
    return "";
}

// What dpkg unpacks is the plain install under /usr, Debian-shaped: manual pages compressed (and
// the same pages), the licence as the copyright file, a compressed changelog and the lintian
// overrides. Then Debian's own checker, as the archive runs it: no error, no warning and no
// hardening tag (those are information only, but say that the programs lack what Debian builds
// its packages with). An overridden tag is not shown, so each override is in the package, with its
// reason, for all to see. One test builds the package once: two cpack runs of one build at a time
// would both bring the build up to date.
TEST(DebianPackage, HoldsThePlainInstallDebianShapedAndPassesLintian) {
    support::ScratchDir dir(false);
    const std::string deb = build_package(dir);
    ASSERT_FALSE(deb.empty());
    support::RunOptions unpack;
    unpack.program = "/usr/bin/dpkg-deb";
    unpack.args = {"-x", deb, dir.file("root")};
    ASSERT_EQ(support::run(unpack).status, 0);
    ASSERT_NO_FATAL_FAILURE(install_to(dir.file("plain")));

    std::set<std::string> expected;
    for (const std::string& file : files_under(dir.file("plain"))) {
        if (file == "share/doc/tolvar/LICENSE") continue;
        expected.insert("usr/" + file + (file.rfind("share/man/", 0) == 0 ? ".gz" : ""));
    }
    expected.insert("usr/share/doc/tolvar/copyright");
    expected.insert("usr/share/doc/tolvar/changelog.gz");
    expected.insert("usr/share/lintian/overrides/tolvar");
    EXPECT_EQ(files_under(dir.file("root")), expected);

    auto gunzip = [](const std::string& path) {
        support::RunOptions gzip;
        gzip.program = "/bin/gzip";
        gzip.args = {"-dc", path};
        return support::run(gzip).out;
    };
    for (const std::string& program : programs())
        EXPECT_EQ(gunzip(dir.file("root/usr/share/man/man1/" + program + ".1.gz")),
                  support::read_file(kSource + "/man/" + program + ".1"));
    EXPECT_EQ(gunzip(dir.file("root/usr/share/doc/tolvar/changelog.gz")).rfind("tolvar (1.0) ", 0), 0u);
    // The licence's words, as the copyright file's indented licence paragraph holds them.
    const std::string copyright = support::read_file(dir.file("root/usr/share/doc/tolvar/copyright"));
    const std::string licence = support::read_file(kSource + "/LICENSE");
    for (const char* words : {"Permission is hereby granted, free of charge, to any person obtaining a copy",
                              "copies or substantial portions of the Software."}) {
        EXPECT_NE(licence.find(words), std::string::npos) << words;
        EXPECT_NE(copyright.find(std::string("\n ") + words), std::string::npos) << words;
    }

    TOLVAR_REQUIRE_TOOL("/usr/bin/lintian", "lintian");
    support::RunOptions lintian;
    lintian.program = "/usr/bin/lintian";
    lintian.args = {"--info", "--display-info", "--fail-on", "error,warning", deb};
    lintian.timeout_ms = 120000;
    const support::RunResult r = support::run(lintian);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const bool bad = line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 ||
                         (line.size() > 1 && line[1] == ':' && line.find(" hardening-") != std::string::npos);
        EXPECT_FALSE(bad) << line;
    }
}

}  // namespace
