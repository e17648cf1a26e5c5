// The DOS example, built by its Makefile and run in DOSBox: what it reads back from the VGA after
// drawing a cut is held to the sheet's own indices, pixel by pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cut/cut_files.h"
#include "support/require.h"

namespace {

using cut_test::Sheet;
using Json = nlohmann::json;

constexpr int kScreenWidth = 320, kScreenHeight = 240;

#define REQUIRE_DOS_TOOLS()                               \
    do {                                                  \
        REQUIRE_PILLOW();                                 \
        TOLVAR_REQUIRE_TOOL("/usr/bin/dosbox", "dosbox"); \
        TOLVAR_REQUIRE_TOOL("/usr/bin/nasm", "nasm");     \
        TOLVAR_REQUIRE_TOOL("/usr/bin/make", "make");     \
    } while (0)

support::RunResult make(const std::vector<std::string>& vars) {
    support::RunOptions o;
    o.program = "/usr/bin/make";
    o.args = {"-s", "-C", std::string(TOLVAR_SOURCE_DIR) + "/examples/dos", std::string("CUT=") + TOLVAR_CUT_BIN};
    o.args.insert(o.args.end(), vars.begin(), vars.end());
    return support::run(o);
}

// A command in DOSBox, on the folder mounted as C:, headless, with the example's own settings.
void in_dosbox(const support::ScratchDir& dir, const std::string& folder, const std::string& command) {
    support::RunOptions o;
    o.program = "/usr/bin/dosbox";
    o.cwd = dir.path();
    o.args = {"-conf", std::string(TOLVAR_SOURCE_DIR) + "/examples/dos/dosbox.conf",
              "-c",    "mount c " + folder,
              "-c",    "c:",
              "-c",    command,
              "-c",    "exit"};
    o.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", dir.path()}};
    o.unset_env = {"DISPLAY"};
    o.timeout_ms = 60000;
    const support::RunResult r = support::run(o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;  // DOSBox's own; the program's code stays inside
}

// The cells of the test sheet: 24 x 20, one pixel apart, from (1, 2), so that the columns start at
// x = 1, 26, 51, 76, ...: each of the four planes first. Thirteen columns, the last past the
// screen's 320; three rows.
constexpr int kCellWidth = 24, kCellHeight = 20, kColumns = 13, kRows = 3;
int cell_x(int column) { return 1 + column * (kCellWidth + 1); }
int cell_y(int row) { return 2 + row * (kCellHeight + 3); }

// The patterned sheet (colour 0 in blocks inside its cells), with cell (0, 2) a copy of (0, 0)
// and (0, 3) its mirror, so that aliases and a mirrored one are drawn.
Sheet test_sheet() {
    Sheet s = cut_test::patterned(cell_x(kColumns) + 4, cell_y(kRows));
    for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) {
            const uint8_t v = s.at(cell_x(0) + x, cell_y(0) + y);
            s.pixels[static_cast<size_t>((cell_y(0) + y) * s.width + cell_x(2) + x)] = v;
            s.pixels[static_cast<size_t>((cell_y(0) + y) * s.width + cell_x(3) + kCellWidth - 1 - x)] = v;
        }
    return s;
}

// The screen the program must leave: every sprite of the manifest that fits the screen drawn from
// the sheet at its place, colour 0 included or (holes) see-through on 255.
std::string expected_screen(const Sheet& sheet, const Json& manifest, bool holes) {
    std::string screen(static_cast<size_t>(kScreenWidth * kScreenHeight), holes ? '\xff' : '\0');
    for (const Json& s : manifest["sprites"]) {
        const int x0 = s["x"], y0 = s["y"], w = s["width"], h = s["height"];
        if (x0 + w > kScreenWidth || y0 + h > kScreenHeight) continue;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const uint8_t v = sheet.at(x, y);
                if (!holes || v != 0) screen[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<char>(v);
            }
    }
    return screen;
}

// Where two screens differ first, as "x,y: got G, want W".
std::string first_difference(const std::string& got, const std::string& want) {
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return std::to_string(i % kScreenWidth) + "," + std::to_string(i / kScreenWidth) + ": got " +
                   std::to_string(static_cast<uint8_t>(got[i])) + ", want " +
                   std::to_string(static_cast<uint8_t>(want[i]));
    return got.size() == want.size() ? ""
                                     : "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

TEST(DosExample, TheScreenDosboxDrawsIsTheSheetWhereverASpriteWasCut) {
    REQUIRE_DOS_TOOLS();
    support::ScratchDir dir(false);
    const Sheet sheet = test_sheet();
    cut_test::write_png(dir.file("sheet.png"), sheet);
    const std::string cell = std::to_string(kCellWidth) + "x" + std::to_string(kCellHeight);
    const std::string grid = "--offset 1,2 --spacing 1,3";
    for (const bool trim : {false, true})
        for (const bool embed : {false, true}) {
            SCOPED_TRACE(std::string(trim ? "trimmed" : "whole") + (embed ? ", embedded" : ", in files"));
            const std::string flags = grid + (trim ? " --trim --skip-empty" : "");
            const std::string out = dir.file(std::string("out") + (trim ? "t" : "w") + (embed ? "e" : "f"));
            support::RunResult r = make({"SHEET=" + dir.file("sheet.png"), "CELL=" + cell, "CUTFLAGS=" + flags,
                                         "OUT=" + out, embed ? "EMBED=1" : "EMBED="});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            ASSERT_TRUE(std::filesystem::exists(out + "/SHOW.COM"));
            EXPECT_EQ(std::filesystem::exists(out + "/PBM001.PBM"), !embed);
            // What the cut holds, as its JSON says: the same cut with the same options.
            const std::string json_folder = out + "-json";
            std::filesystem::create_directory(json_folder);
            std::vector<std::string> args = {"sheet.png",  "-o",
                                             json_folder,  "--cell",
                                             cell,         "--unique=mirrored",
                                             "--manifest", json_folder + "/m.json"};
            for (const char* word : {"--offset", "1,2", "--spacing", "1,3"})
                args.push_back(word);
            if (trim) args.insert(args.end(), {"--trim", "--skip-empty"});
            ASSERT_EQ(cut_test::cut(dir, args).status, 0);
            const Json manifest = Json::parse(support::read_file(json_folder + "/m.json"));
            bool mirrored = false;
            for (const Json& s : manifest["sprites"])
                mirrored = mirrored || s["mirrored"].get<bool>();
            EXPECT_TRUE(mirrored);
            for (const bool holes : {false, true}) {
                SCOPED_TRACE(holes ? "/HOLES" : "colour 0 drawn");
                unlink((out + "/DUMP.BIN").c_str());
                in_dosbox(dir, out, std::string("SHOW.COM /DUMP DUMP.BIN") + (holes ? " /HOLES" : ""));
                ASSERT_TRUE(std::filesystem::exists(out + "/DUMP.BIN"));
                const std::string got = support::read_file(out + "/DUMP.BIN");
                EXPECT_EQ(first_difference(got, expected_screen(sheet, manifest, holes)), "");
            }
        }
}

TEST(DosExample, TheBundledSampleIsDrawnAsItIsAndAMissingFileIsSaid) {
    REQUIRE_DOS_TOOLS();
    support::ScratchDir dir(false);
    const std::string out = dir.file("OUT");
    support::RunResult r = make({"OUT=" + out});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The sample as one sprite file holds its indices: the shapes the program draws are its own.
    r = cut_test::cut(dir, {std::string(TOLVAR_SOURCE_DIR) + "/assets/sample.pix", "--name", "whole.pbm"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Sheet sample = cut_test::sprite_pixels(dir.read("whole.pbm"));
    Json manifest = Json::object();
    manifest["sprites"] = Json::array();
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 8; ++column)
            manifest["sprites"].push_back({{"x", 4 + 40 * column}, {"y", 4 + 40 * row}, {"width", 32}, {"height", 32}});
    in_dosbox(dir, out, "SHOW.COM /DUMP DUMP.BIN");
    EXPECT_EQ(first_difference(support::read_file(out + "/DUMP.BIN"), expected_screen(sample, manifest, false)), "");

    // A sprite file gone: said on standard output, and no screen read back.
    ASSERT_EQ(unlink((out + "/PBM003.PBM").c_str()), 0);
    unlink((out + "/DUMP.BIN").c_str());
    in_dosbox(dir, out, "SHOW.COM /DUMP DUMP.BIN > SAID.TXT");
    EXPECT_EQ(support::read_file(out + "/SAID.TXT"), "SHOW: PBM003.PBM can't be read\r\n");
    EXPECT_FALSE(std::filesystem::exists(out + "/DUMP.BIN"));
    // A command line it doesn't know.
    in_dosbox(dir, out, "SHOW.COM /HOLES > SAID.TXT");
    EXPECT_EQ(support::read_file(out + "/SAID.TXT"), "Usage: SHOW [/DUMP FILE [/HOLES]]\r\n");
}

TEST(DosExample, EmbeddedSpritesThatDontFitACOMAreRefusedByTheMakefile) {
    REQUIRE_DOS_TOOLS();
    support::ScratchDir dir(false);
    cut_test::write_png(dir.file("big.png"), cut_test::patterned(320, 200));
    const support::RunResult r =
        make({"SHEET=" + dir.file("big.png"), "CELL=320x200", "CUTFLAGS=", "EMBED=1", "OUT=" + dir.file("out")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("examples/dos: the sprites are 64002 bytes, more than the 49152 a .COM holds beside the "
                         "program; cut fewer or smaller sprites, or leave out EMBED=1"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/SHOW.COM")));
}

}  // namespace
