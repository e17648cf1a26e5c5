// What a game takes from a cut as it comes: each file's bytes written once, the header compiled
// by a C89 compiler and the include assembled by NASM with the bytes in them, the animations, the
// sheet laid out again where it was cut, and make and --prune keeping the folder in step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cut/cut_files.h"
#include "support/require.h"
#include "support/sprites.h"

namespace {

using cut_test::cut;
using cut_test::files_in;
using Json = nlohmann::json;

// Decodes a sprite file, then encodes it again with column x taken from column width - 1 - x, so
// in a 32-pixel sprite column 0 comes from column 31. Mirroring twice gives the same picture back,
// which lets a test turn an alias flagged as mirrored into the bytes a plain cut wrote for it.
std::string mirrored(const std::string& file) {
    const cut_test::Sheet p = cut_test::sprite_pixels(file);
    return support::sprite_file(p.width, p.height, [&](int x, int y) { return p.at(p.width - 1 - x, y); });
}

// A sheet as an artist hands one over: the bundled sample's shapes A, B and C in 32 x 32 cells
// one pixel apart, A three times more, once mirrored, B twice, and an empty cell:
//   A B A mirror(A)
//   B C A (empty)
void real_sheet(const support::ScratchDir& dir) {
    // Copied into the scratch folder because both tools below run there and name it by a relative
    // path: the cutter as its picture, the sheet tool as the source of its palette.
    dir.write("sample.pix", support::read_file(std::string(TOLVAR_SOURCE_DIR) + "/assets/sample.pix"));
    std::filesystem::create_directory(dir.file("shapes"));
    // With offset 4 and a step of 32 + 8, the cells start at x = 4, 44 and 84; --count 3 stops
    // after shape C.
    support::RunResult r = cut(
        dir, {"sample.pix", "-o", "shapes", "--cell", "32x32", "--offset", "4,4", "--spacing", "8,8", "--count", "3"});
    // An ASSERT_ macro returns from the function it stands in without a value, which is why this
    // helper is void and reports through gtest rather than through a result.
    ASSERT_EQ(r.status, 0) << r.err;
    // Three columns put the shapes side by side with one pixel between them, so shape i starts at
    // x = 33 * i in art.png, where the script below crops it.
    r = support::run_in(dir, TOLVAR_SHEET_BIN,
                        {"-p", "sample.pix", "-c", "3", "-o", "art.png", "shapes/PBM001.PBM", "shapes/PBM002.PBM",
                         "shapes/PBM003.PBM"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The sheet is 4 * 33 - 1 = 131 by 2 * 33 - 1 = 65 pixels, filled with index 0, which is what
    // the gaps and the eighth cell keep. It takes over the palette of art.png, so pasting moves
    // indices without remapping them and equal shapes stay equal byte for byte.
    r = support::python(dir.path(),
                        "from PIL import Image, ImageOps\n"
                        "art = Image.open('art.png')\n"
                        "A, B, C = [art.crop((i * 33, 0, i * 33 + 32, 32)) for i in range(3)]\n"
                        "sheet = Image.new('P', (4 * 33 - 1, 2 * 33 - 1), 0)\n"
                        "sheet.putpalette(art.getpalette())\n"
                        "for i, c in enumerate([A, B, A, ImageOps.mirror(A), B, C, A, None]):\n"
                        "    if c: sheet.paste(c, ((i % 4) * 33, (i // 4) * 33))\n"
                        "sheet.save('sheet.png')\n");
    ASSERT_EQ(r.status, 0) << r.err;
}

// Matches the sheet that real_sheet makes: 32-pixel cells stepped by 33 give four columns and two
// rows, numbered 0 to 7 from left to right and then down. The tests add their own options to it
// through with().
const std::vector<std::string> kRealCut = {"sheet.png", "--cell", "32x32", "--spacing", "1,1"};

// Takes the first list by value and appends to that copy, so the shared kRealCut stays as it is
// and calls can be nested; the options keep the order in which they were added.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Json::parse throws on text that is not JSON, and gtest reports the exception as a failure of the
// running test.
Json json_of(const support::ScratchDir& dir, const std::string& name) { return Json::parse(dir.read(name)); }

// The bytes a plain cut wrote for a sprite. Sprites count from 0 but their files from 1, so index
// 3 reads plain/PBM004.PBM. The test must have cut into the folder "plain" first, with the same
// cells and the same trimming as the cut it compares.
std::string plain_file(const support::ScratchDir& dir, long index) {
    char name[48];
    snprintf(name, sizeof name, "plain/PBM%03ld.PBM", index + 1);
    return dir.read(name);
}

// Cuts the same eight cells three ways: plainly as the reference, then with exact repeats shared,
// then with mirrored repeats shared too. Each manifest entry must lead to a file that gives back
// the plain cut's bytes for that cell, after mirroring where the entry says so.
TEST(CutUnique, ARealSheetsRepeatsAreWrittenOnceAndEveryAliasHoldsItsCellsBytes) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    real_sheet(dir);
    for (const char* folder : {"plain", "exact", "mirrored"})
        std::filesystem::create_directory(dir.file(folder));
    // Without --unique all eight cells get a file of their own, repeats included, so plain_file
    // has a reference for each index.
    support::RunResult r = cut(dir, with(kRealCut, {"-o", "plain"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // For the cells A B A mirror(A) B C A (empty), exact matching leaves five owners: 0, 1, 3, 5
    // and 7. Mirrored matching also folds cell 3 into cell 0, which leaves four. An owner's alias
    // is its own index, and the empty cell counts as a sprite like the others.
    const struct {
        const char* folder;
        const char* unique;
        size_t files;
        std::vector<long> aliases;
    } modes[] = {
        {"exact", "--unique", 5, {0, 1, 0, 3, 1, 5, 0, 7}},
        {"mirrored", "--unique=mirrored", 4, {0, 1, 0, 0, 1, 5, 0, 7}},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.unique);
        const std::string folder = mode.folder;
        // The manifest goes into the folder of the sprites, so the file names in it can be read
        // relative to that folder, and the count of files below has to allow for one more.
        r = cut(dir, with(kRealCut, {"-o", folder, mode.unique, "--manifest", folder + "/m.json"}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("; " + std::to_string(mode.files) + " files for 8 sprites"), std::string::npos) << r.out;
        EXPECT_EQ(files_in(dir.file(folder)).size(), mode.files + 1);  // and the manifest
        const Json m = json_of(dir, folder + "/m.json");
        ASSERT_EQ(m["sprites"].size(), 8u);
        for (long i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const Json& s = m["sprites"][static_cast<size_t>(i)];
            EXPECT_EQ(s["alias"].get<long>(), mode.aliases[static_cast<size_t>(i)]);
            // An alias names the file of the sprite it points to; an owner points to itself, so
            // for it this holds trivially.
            EXPECT_EQ(s["file"], m["sprites"][s["alias"].get<size_t>()]["file"]);
            // The cell is where the sprite was cut, not where its owner lies: sprite 5 gives [33,
            // 33, 32, 32] and sprite 4 keeps [0, 33, 32, 32] although it shares the file of sprite
            // 1.
            EXPECT_EQ(s["cell"], Json::array({(i % 4) * 33, (i / 4) * 33, 32, 32}));
            const std::string held = dir.read(folder + "/" + s["file"].get<std::string>());
            // A mirrored alias shares its owner's unflipped file, so the bytes are flipped here
            // before they are compared with the plain cut of the cell.
            EXPECT_EQ(s["mirrored"].get<bool>() ? mirrored(held) : held, plain_file(dir, i));
            // Cell 3 is the one flipped copy on the sheet, and it is flagged only when mirrored
            // matching is on; in the exact mode it owns its file and must not be flagged.
            EXPECT_EQ(s["mirrored"].get<bool>(), std::string(mode.folder) == "mirrored" && i == 3);
        }
    }
}

// gcc in the standard given, on the program's files, with every warning an error.
support::RunResult compile(const support::ScratchDir& dir, const std::string& standard,
                           const std::vector<std::string>& more) {
    // Leaves the program as "prog" in the scratch folder, where the next call writes over it, so a
    // caller has to run it before compiling again. With -pedantic and -Werror, C99 syntax in a
    // generated header, such as a // comment, fails the c89 build.
    support::RunOptions cc;
    cc.program = "/usr/bin/gcc";
    cc.cwd = dir.path();
    cc.args = {"-std=" + standard, "-pedantic", "-Wall", "-Wextra", "-Werror", "-o", "prog"};
    // The extra arguments may be sources or options such as -DWITH_DATA; gcc applies a -D to all
    // the sources of the command, even to those named before it.
    cc.args.insert(cc.args.end(), more.begin(), more.end());
    return support::run(cc);
}

// What the program of two files prints from the header: each sprite's row of the table (and,
// with the bytes, the file's size and its first bytes), then each animation.
std::string expected_listing(const support::ScratchDir& dir, const Json& m, bool embed) {
    // Builds from the JSON manifest the text that list.c prints from the header, so the two forms
    // of the manifest are checked against each other. The order of the fields and the spaces must
    // stay the same as in the printf calls of list.c.
    std::ostringstream out;
    const Json& sprites = m["sprites"];
    for (const Json& s : sprites) {
        // Numbers are streamed as they are, but a Json string would come out with its quotes, so
        // the names go through get<std::string>(). The flag is turned into 1 or 0 because the C
        // program prints it with %d.
        out << s["file"].get<std::string>() << " " << s["width"] << " " << s["height"] << " " << s["x"] << " " << s["y"]
            << " " << s["trim_x"] << " " << s["trim_y"] << " " << s["alias"] << " "
            << (s["mirrored"].get<bool>() ? 1 : 0);
        if (embed) {
            // The bytes of the sprite's file: the one a plain cut writes for the sprite it aliases.
            const std::string file = plain_file(dir, s["alias"].get<long>());
            // Each char is cast to uint8_t before it is added: where char is signed, a byte of 200
            // would otherwise count as -56 and the sum would differ from the C program's.
            long sum = 0;
            for (const char c : file)
                sum += static_cast<uint8_t>(c);
            out << " " << file.size() << " " << sum;
            for (size_t i = 0; i < 6; ++i)
                out << " " << static_cast<int>(static_cast<uint8_t>(file[i]));
        }
        out << "\n";
    }
    // One line per animation: name, milliseconds, then the frame indices, just as frames() in
    // list.c writes them.
    for (const Json& a : m["animations"]) {
        out << a["name"].get<std::string>() << " " << a["ms"];
        for (const Json& f : a["frames"])
            out << " " << f;
        out << "\n";
    }
    return out.str();
}

// Makes the JSON of a cut as the expectation, then the header of the same cut, and compiles it
// into a program of two sources that prints its tables. The header is tried with the bytes in it
// and with file names, each under both standards.
TEST(CutHeader, TwoFilesCompiledAsC89AndC99PrintTheTableAndTheBytesOfAPlainCut) {
    REQUIRE_PILLOW();
    TOLVAR_REQUIRE_TOOL("/usr/bin/gcc", "gcc");
    support::ScratchDir dir(false);
    real_sheet(dir);
    // A plain cut of the same cells, and the JSON of the game's cut, which says what the header holds.
    for (const char* folder : {"plain", "json"})
        std::filesystem::create_directory(dir.file(folder));
    // The plain cut is trimmed as well, because the game's cut is: otherwise the files read by
    // plain_file would have other sizes than the sprites in the header.
    ASSERT_EQ(cut(dir, with(kRealCut, {"-o", "plain", "--trim"})).status, 0);
    // The two row names become animations of frames 0 to 3 and 4 to 7; blink takes sprites 1 to 3
    // at 250 ms. The same list is given to the JSON cut and to the header cut, since expected
    // values from one are held against the other.
    const std::vector<std::string> game = {"--unique=mirrored", "--trim", "--anim-rows",
                                           "top,bottom",        "--anim", "blink=1-3@250"};
    support::RunResult r = cut(dir, with(with(kRealCut, game), {"-o", "json", "--manifest", "json/m.json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Counts the sprites that are their own alias, which are the ones that own bytes. Here these
    // are 0, 1, 5 and 7, so own is 4.
    const Json m = json_of(dir, "json/m.json");
    long own = 0;
    for (size_t i = 0; i < m["sprites"].size(); ++i)
        own += m["sprites"][i]["alias"] == i ? 1 : 0;
    // SPRITES_DEFINE is set in main.c alone, so the tables are defined in one object file and
    // list.c only refers to them; defining them in both would clash at link time. The line that
    // main prints checks the macros for the count, blink and the picture's width.
    dir.write("main.c",
              "#include <stdio.h>\n"
              "#define SPRITES_DEFINE\n"
              "#include \"sprites.h\"\n"
              "void list(void);\n"
              "int main(void) {\n"
              "    list();\n"
              "    printf(\"%d %d %d %d %d\\n\", SPRITES_COUNT, SPRITES_BLINK_FIRST, SPRITES_BLINK_COUNT,\n"
              "           SPRITES_BLINK_MS, SPRITES_PICTURE_WIDTH);\n"
              "    return 0;\n"
              "}\n");
    // Includes the header twice, so the build fails if a second inclusion declares things again.
    // The size of a sprite's data is taken as 2 + width * height, 1026 bytes for an untrimmed 32 x
    // 32 sprite, and is held in unsigned long, for which C89 has a printf format.
    dir.write("list.c",
              "#include <stdio.h>\n"
              "#include \"sprites.h\"\n"
              "#include \"sprites.h\"\n"
              "static void frames(const char *name, int ms, const int *list, int count) {\n"
              "    int i;\n"
              "    printf(\"%s %d\", name, ms);\n"
              "    for (i = 0; i < count; ++i) printf(\" %d\", list[i]);\n"
              "    printf(\"\\n\");\n"
              "}\n"
              "void list(void) {\n"
              "    int i;\n"
              "    for (i = 0; i < SPRITES_COUNT; ++i) {\n"
              "        const struct sprites_sprite *s = &sprites_sprites[i];\n"
              "        printf(\"%s %u %u %d %d %d %d %d %d\", s->file, s->width, s->height, s->x, s->y,\n"
              "               s->trim_x, s->trim_y, s->alias, s->mirrored);\n"
              "#ifdef WITH_DATA\n"
              "        {\n"
              "            unsigned long size = 2 + (unsigned long)s->width * s->height, b, sum = 0;\n"
              "            for (b = 0; b < size; ++b) sum += s->data[b];\n"
              "            printf(\" %lu %lu\", size, sum);\n"
              "            for (b = 0; b < 6; ++b) printf(\" %d\", s->data[b]);\n"
              "        }\n"
              "#endif\n"
              "        printf(\"\\n\");\n"
              "    }\n"
              "    for (i = 0; i < SPRITES_ANIMATIONS; ++i)\n"
              "        frames(sprites_animations[i].name, sprites_animations[i].ms, sprites_animations[i].frames,\n"
              "               sprites_animations[i].count);\n"
              "    frames(\"blink\", SPRITES_BLINK_MS, sprites_blink_frames, SPRITES_BLINK_COUNT);\n"
              "}\n");
    // With the bytes, then naming the files; every name lives in the one file that defines them.
    for (const bool embed : {true, false}) {
        // The pass with --embed has to come first: the other one writes .PBM files into this same
        // folder, and the check below that none are there would then fail.
        SCOPED_TRACE(embed ? "--embed" : "files");
        r = cut(dir, with(with(kRealCut, game), {"--manifest", "sprites.h", embed ? "--embed" : "--force"}));
        ASSERT_EQ(r.status, 0) << r.err;
        if (embed) {
            // With own at 4 the summary has to read ": in sprites.h; 4 unique for 8 sprites".
            EXPECT_NE(r.out.find(": in sprites.h; " + std::to_string(own) + " unique for 8 sprites"), std::string::npos)
                << r.out;
            for (const std::string& name : files_in(dir.path()))
                EXPECT_EQ(name.find(".PBM"), std::string::npos) << "--embed writes no sprite file";
        }
        for (const char* standard : {"c89", "c99"}) {
            SCOPED_TRACE(standard);
            std::vector<std::string> sources = {"main.c", "list.c"};
            // Turns on the part of list.c that reads s->data. It must go with the embed flag given
            // to expected_listing, or the two listings would have different columns.
            if (embed) sources.push_back("-DWITH_DATA");
            r = compile(dir, standard, sources);
            ASSERT_EQ(r.status, 0) << r.err << dir.read("sprites.h");
            support::RunOptions prog;
            prog.program = dir.file("prog");
            r = support::run(prog);
            // The listing is followed by blink, printed once more through its own macros and
            // array, and by the line from main: 8 sprites, blink from sprite 1, 3 frames, 250 ms,
            // and a picture 4 * 33 - 1 = 131 wide.
            EXPECT_EQ(r.out, expected_listing(dir, m, embed) + "blink 250 1 2 3\n8 1 3 250 131\n");
        }
    }
}

// A 16-bit near data model holds 64 KB: an array past it is marked, and still compiles.
TEST(CutHeader, AnArrayLargerThanASegmentSaysSo) {
    // No cell size is given, so the whole picture is one sprite of 1020 * 70 pixels. With the two
    // bytes in front of them that makes 71402, more than the 65536 bytes of a segment.
    REQUIRE_PILLOW();
    TOLVAR_REQUIRE_TOOL("/usr/bin/gcc", "gcc");
    support::ScratchDir dir(false);
    cut_test::write_png(dir.file("wide.png"), cut_test::patterned(1020, 70));
    ASSERT_EQ(cut(dir, {"wide.png", "--manifest", "big.h", "--embed"}).status, 0);
    EXPECT_NE(dir.read("big.h").find("/* 71402 bytes: more than the 64 KB segment that a 16-bit near data model holds"),
              std::string::npos);
    // The prefix of the names comes from the manifest's file name: big.h gives BIG_DEFINE and
    // big_data_0. Reading an element makes the program need the array to be defined, not just
    // declared.
    dir.write("use.c", "#define BIG_DEFINE\n#include \"big.h\"\nint main(void) { return big_data_0[1] - 70; }\n");
    // The status is gcc's: the program is compiled and linked here but not run.
    EXPECT_EQ(compile(dir, "c89", {"use.c"}).status, 0);
}

// NASM's map of a flat binary: each label's offset.
std::map<std::string, long> labels_of(const std::string& map) {
    // Keeps the lines of exactly three words whose first is a whole hexadecimal number, so "100
    // 100 sprites_sprites" gives sprites_sprites = 256. Headings and lines with fewer or more
    // words drop out, and if a name comes twice the later line wins.
    std::map<std::string, long> labels;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string real, virt, name, more;
        if (!(words >> real >> virt >> name) || (words >> more)) continue;
        char* end = nullptr;
        // strtol stops at the first character that is no hex digit, so the test on *end rejects a
        // word that is a number only in part.
        const long offset = std::strtol(real.c_str(), &end, 16);
        if (*end == '\0' && !real.empty()) labels[name] = offset;
    }
    return labels;
}

// Assembles the include into a flat binary and walks its tables by address, as a program would at
// run time. The expected fields come from the JSON of the same cut, the expected bytes from a
// plain cut.
TEST(CutInclude, NasmAssemblesItAndTheBytesUnderEachLabelAreTheFilesOfAPlainCut) {
    REQUIRE_PILLOW();
    TOLVAR_REQUIRE_TOOL("/usr/bin/nasm", "nasm");
    support::ScratchDir dir(false);
    real_sheet(dir);
    for (const char* folder : {"plain", "json"})
        std::filesystem::create_directory(dir.file(folder));
    ASSERT_EQ(cut(dir, with(kRealCut, {"-o", "plain"})).status, 0);
    const std::vector<std::string> game = {"--unique=mirrored", "--anim", "walk=2-5@80"};
    // Same cells and same options as the cut to sprites.inc below, so aliases, flags and
    // animations in this JSON hold for the include as well.
    support::RunResult r = cut(dir, with(with(kRealCut, game), {"-o", "json", "--manifest", "json/m.json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Json m = json_of(dir, "json/m.json");
    r = cut(dir, with(with(kRealCut, game), {"--manifest", "sprites.inc", "--embed"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // With org 0x100 the first byte of the file has address 0x100, so an address less 0x100 is an
    // index into the binary. The map directive makes NASM write the label addresses that labels_of
    // reads.
    dir.write("game.asm", "[map symbols game.map]\norg 0x100\n%include \"sprites.inc\"\n");
    support::RunOptions nasm;
    nasm.program = "/usr/bin/nasm";
    nasm.cwd = dir.path();
    nasm.args = {"-f", "bin", "-w+all", "-o", "game.com", "game.asm"};
    r = support::run(nasm);
    ASSERT_EQ(r.status, 0) << r.err << dir.read("sprites.inc");
    // With -w+all a warning does not change the exit status but does appear on stderr, so an empty
    // stderr is what proves the include assembles without one.
    EXPECT_EQ(r.err, "");
    const std::string bin = dir.read("game.com");
    std::map<std::string, long> labels = labels_of(dir.read("game.map"));
    // Reads a little-endian 16-bit word: the bytes 0x20 0x00 give 32. The casts to uint8_t keep a
    // byte above 127 from spreading its sign into the upper bits. The result is never negative, so
    // it can serve as an address or as a count.
    const auto word = [&](long address) {
        const auto at = static_cast<size_t>(address - 0x100);
        return static_cast<long>(static_cast<uint8_t>(bin[at]) | static_cast<uint8_t>(bin[at + 1]) << 8);
    };
    // Reads up to the first zero byte, so it also checks that the include ends its strings with
    // one.
    const auto text_at = [&](long address) { return std::string(bin.c_str() + (address - 0x100)); };
    // Looked up with count first because operator[] would add an absent label with address 0, and
    // the index computed from that would lie before the start of the binary.
    ASSERT_TRUE(labels.count("sprites_sprites")) << dir.read("game.map");
    const long table = labels["sprites_sprites"];
    for (long i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Json& s = m["sprites"][static_cast<size_t>(i)];
        // A row holds the address of the name at byte 0, seven numbers at bytes 2 to 14, the
        // mirrored flag at 16 and the address of the data at 18. Row 3 therefore starts 60 bytes
        // into the table.
        const long row = table + i * 20;  // ten words
        EXPECT_EQ(text_at(word(row)), s["file"].get<std::string>());
        const char* fields[] = {"width", "height", "x", "y", "trim_x", "trim_y", "alias"};
        // Field f lies at byte 2 + 2 * f, so alias, the seventh, is at byte 14. The names must
        // stay in the order of the row.
        for (long f = 0; f < 7; ++f)
            EXPECT_EQ(word(row + 2 + 2 * f), s[fields[f]].get<long>()) << fields[f];
        EXPECT_EQ(word(row + 16), s["mirrored"].get<bool>() ? 1 : 0);
        // The bytes the row points at, under the label of the sprite whose file it is.
        const std::string file = plain_file(dir, s["alias"].get<long>());
        // The label carries the index of the owner, not of the row: row 3, a mirrored copy of
        // sprite 0, has to point at sprites_data_0.
        const std::string label = "sprites_data_" + std::to_string(s["alias"].get<long>());
        ASSERT_TRUE(labels.count(label));
        EXPECT_EQ(word(row + 18), labels[label]);
        EXPECT_EQ(bin.substr(static_cast<size_t>(labels[label] - 0x100), file.size()), file);
    }
    // The animations' table: the name, the frames, how many, the time.
    ASSERT_TRUE(labels.count("sprites_walk_frames") && labels.count("sprites_animations"));
    // walk is the only animation of this cut, so the table's first row is its row: four words at
    // bytes 0, 2, 4 and 6.
    const long walk = labels["sprites_animations"];
    EXPECT_EQ(text_at(word(walk)), "walk");
    EXPECT_EQ(word(walk + 2), labels["sprites_walk_frames"]);
    EXPECT_EQ(word(walk + 4), 4);
    EXPECT_EQ(word(walk + 6), 80);
    // walk=2-5 includes both ends, so its four frames are the words 2, 3, 4 and 5.
    for (long f = 0; f < 4; ++f)
        EXPECT_EQ(word(labels["sprites_walk_frames"] + 2 * f), 2 + f);
    const std::string inc = dir.read("sprites.inc");
    // Each text ends in a newline so that the whole value is compared: without it "equ 8" would
    // also be found in "equ 80".
    for (const char* line : {"SPRITES_COUNT equ 8\n", "SPRITES_WALK_FIRST equ 2\n", "SPRITES_WALK_COUNT equ 4\n",
                             "SPRITES_WALK_MS equ 80\n", "SPRITES_CELL_WIDTH equ 32\n", "SPRITES_TRANSPARENT equ 0\n",
                             "SPRITES_ANIMATIONS equ 1\n"})
        EXPECT_NE(inc.find(line), std::string::npos) << line;
}

// Cuts with overlapping animations, one of them a single frame, and checks their lists, and the
// names and files of the sprites, when repeats share a file.
TEST(CutAnimations, TheJsonListsEachAnimationsFramesAliasesKept) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    real_sheet(dir);
    const support::RunResult r =
        cut(dir, with(kRealCut, {"--unique", "--anim-rows", "top,bottom", "--anim", "twice=2-2@1", "--anim", "all=0-7",
                                 "--manifest", "m.json", "--name", "{anim}{frame:2}.PBM"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Json m = json_of(dir, "m.json");
    // Animations are listed in the order given, with 100 ms where no @ time is stated. Frames keep
    // their own sprite numbers: top lists 2 although that sprite shares the file of sprite 0, so a
    // game can still look up the row of the cell itself.
    EXPECT_EQ(m["animations"], Json::parse(R"([{"name": "top", "frames": [0, 1, 2, 3], "ms": 100},
                                               {"name": "bottom", "frames": [4, 5, 6, 7], "ms": 100},
                                               {"name": "twice", "frames": [2], "ms": 1},
                                               {"name": "all", "frames": [0, 1, 2, 3, 4, 5, 6, 7], "ms": 100}])"));
    // Named by the first animation each is in; an alias by its own place, its file its sprite's.
    std::vector<std::string> names, files;
    for (const Json& s : m["sprites"])
        names.push_back(s["name"]), files.push_back(s["file"]);
    // Sprite 2 is in top, twice and all, and top comes first, so it is top02. The frame number
    // counts within the animation: sprite 4 is frame 0 of bottom.
    EXPECT_EQ(names, (std::vector<std::string>{"top00", "top01", "top02", "top03", "bottom00", "bottom01", "bottom02",
                                               "bottom03"}));
    // Sprites 2 and 6 repeat A and use top00.PBM, sprite 4 repeats B and uses top01.PBM. Sprite 3
    // keeps top03.PBM because plain --unique does not match mirrored cells.
    EXPECT_EQ(files, (std::vector<std::string>{"top00.PBM", "top01.PBM", "top00.PBM", "top03.PBM", "top01.PBM",
                                               "bottom01.PBM", "top00.PBM", "bottom03.PBM"}));
    EXPECT_EQ(m["cell_width"], 32);
    EXPECT_EQ(m["picture_width"], 131);
    EXPECT_EQ(m["transparent"], 0);
}

// The pixels of an indexed PNG, by Pillow, as bytes.
std::string png_pixels(const support::ScratchDir& dir, const std::string& name, int& width) {
    // The script sends the width as a line of text and then the raw pixels. The flush in between
    // matters: the text layer has its own buffer, and without it the bytes could arrive ahead of
    // the line. The check for mode P makes sure that these bytes are palette indices.
    const support::RunResult r =
        support::python(dir.path(), "import sys\nfrom PIL import Image\nim = Image.open('" + name +
                                        "')\nassert im.mode == 'P'\nprint(im.size[0])\nsys.stdout.flush()\n"
                                        "sys.stdout.buffer.write(im.tobytes())\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Split at the first newline only, since a pixel of index 10 is a newline byte too.
    const size_t line = r.out.find('\n');
    width = std::stoi(r.out.substr(0, line));
    return r.out.substr(line + 1);
}

// Cuts a picture, lets the sheet tool put the sprites back from the manifest alone, and compares
// the result with the source pixel by pixel. A second part gives the tool manifests and arguments
// it must refuse.
TEST(SheetManifest, ATrimmedCutComesBackAsItsPictureWhereItWasCut) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    const cut_test::Sheet source = cut_test::patterned(100, 70);
    cut_test::write_png(dir.file("sheet.png"), source);
    // The sprites lie one folder below the manifest and the picture one above it, so paths taken
    // from any other place than the manifest's folder would not match what is checked below.
    std::filesystem::create_directories(dir.file("out/sprites"));
    // Rectangles side by side, the right one cut first: the left one's padding lies over it.
    dir.write("rects.txt", "30 20 22 14\n8 20 22 14\n");
    // The expected number of pixels covered by cells. From offset 3,2 with steps of 24 and 15, a
    // 100 x 70 picture holds four columns and four rows of whole 22 x 14 cells, so 16 * 308 =
    // 4928; the two rectangles cover 616.
    const struct {
        std::vector<std::string> cells;
        long pixels;
    } cuts[] = {
        // Cells that leave gaps and an edge uncut; trimmed on 4-pixel columns, so some are padded
        // past their cell; the empty cells alias one another.
        {{"--cell", "22x14", "--offset", "3,2", "--spacing", "2,1", "--trim", "--unique=mirrored"}, 16 * 22 * 14},
        {{"--rects", "rects.txt"}, 2 * 22 * 14},
    };
    support::RunResult r;
    for (const auto& c : cuts) {
        SCOPED_TRACE(testing::PrintToString(c.cells));
        r = cut(dir,
                with({"sheet.png", "--pad", "-o", "out/sprites", "--force", "--manifest", "out/cut.json"}, c.cells));
        ASSERT_EQ(r.status, 0) << r.err;
        const Json m = json_of(dir, "out/cut.json");
        EXPECT_EQ(m["picture"], "../sheet.png");
        EXPECT_EQ(m["sprites"][0]["file"], "sprites/PBM001.PBM");
        // Run from the scratch folder while the manifest lies in out/, so the paths in it have to
        // be resolved from where the manifest is, not from the working folder.
        r = support::run_in(dir, TOLVAR_SHEET_BIN, {"--manifest", "out/cut.json", "-o", "back.png", "-t"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // the palette is the picture's, from the manifest
        int width = 0;
        const std::string back = png_pixels(dir, "back.png", width);
        ASSERT_EQ(width, 100);
        ASSERT_EQ(back.size(), 100u * 70u);
        // Marks the pixels inside the cells as they were cut, not the trimmed or padded sprites.
        // Pixels trimmed away must therefore still match the source, and padding must not show
        // outside a cell.
        std::vector<bool> cut_here(back.size(), false);
        for (const Json& s : m["sprites"]) {
            const long cx = s["cell"][0], cy = s["cell"][1], cw = s["cell"][2], ch = s["cell"][3];
            for (long y = cy; y < cy + ch; ++y)
                for (long x = cx; x < cx + cw; ++x)
                    cut_here[static_cast<size_t>(y * 100 + x)] = true;
        }
        long differing = 0, cut_pixels = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x) {
                const size_t at = static_cast<size_t>(y * 100 + x);
                // Outside the cells the rebuilt sheet has to be index 0, even where the source had
                // something drawn, because those pixels were never cut.
                const uint8_t expected = cut_here[at] ? source.at(x, y) : 0;
                cut_pixels += cut_here[at] ? 1 : 0;
                differing += static_cast<uint8_t>(back[at]) != expected ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        // Keeps the comparison from passing on too little: a manifest with cells left out, or with
        // cells that overlap, would mark fewer pixels than the cut covers.
        EXPECT_EQ(cut_pixels, c.pixels);
        // The files the manifest names, each once.
        EXPECT_EQ(r.out.rfind("out/sprites/PBM001.PBM ", 0), 0u) << r.out;
    }
    // Each case has to end with status 2, a message containing the given text, and no output
    // picture. The first two are wrong combinations of arguments, the other four are manifests
    // that cannot be used.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } refused[] = {
        {{"--manifest", "out/cut.json", "out/sprites/PBM001.PBM"}, 2, "--manifest names the sprites: give no SPRITE"},
        {{"--manifest", "out/cut.json", "-c", "3"}, 2, "-c lays out a grid"},
        {{"--manifest", "sheet.png"}, 2, "tolvar-sheet: sheet.png: no manifest of a cut: not JSON; nothing written"},
        {{"--manifest", "missing.json"}, 2, "tolvar-sheet: missing.json: No such file or directory; nothing written"},
        {{"--manifest", "half.json"}, 2, "half.json: no manifest of a cut: sprite 0 has no cell [x, y, w, h]"},
        {{"--manifest", "gone.json"}, 2, "gone.json: none of the sprite files it names can be read"},
    };
    // The sprite has a place and a file but no cell, so it has to be refused for its form, before
    // it matters that a.PBM does not exist.
    dir.write("half.json", R"({"picture_width": 8, "picture_height": 8, "transparent": 0,
                               "sprites": [{"file": "a.PBM", "x": 0, "y": 0}]})");
    // Complete in form, so the tool gets as far as opening the sprite files, and finds none.
    dir.write("gone.json", R"({"picture_width": 8, "picture_height": 8, "transparent": 0,
                               "sprites": [{"file": "a.PBM", "x": 0, "y": 0, "cell": [0, 0, 8, 8]}]})");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.says);
        r = support::run_in(dir, TOLVAR_SHEET_BIN, with(c.args, {"-o", "no.png"}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("no.png"));
    }
}

// Cuts six sprites, cuts again with fewer, and checks which leftovers --prune removes. The list of
// candidates comes from the manifest of the cut before, which is why each form of manifest is
// tried.
TEST(CutPrune, OnlyTheFilesTheOldManifestNamesInTheFolderAndNoMoreAreRemoved) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    cut_test::write_png(dir.file("sheet.png"), cut_test::patterned(100, 70));
    std::filesystem::create_directory(dir.file("out"));
    for (const char* manifest : {"m.json", "m.h", "m.inc"}) {
        SCOPED_TRACE(manifest);
        const std::string path = std::string("out/") + manifest;
        // Whole 32-pixel cells in 100 x 70 pixels make three columns and two rows, so the manifest
        // names PBM001.PBM to PBM006.PBM.
        const std::vector<std::string> grid = {"sheet.png", "--cell",  "32x32",      "-o",
                                               "out",       "--force", "--manifest", path};
        support::RunResult r = cut(dir, grid);  // six sprites
        ASSERT_EQ(r.status, 0) << r.err;
        // A link the manifest names, a file it doesn't, a file that is not in the folder.
        ASSERT_EQ(unlink(dir.file("out/PBM006.PBM").c_str()), 0);
        dir.write("kept.bin", "kept");
        ASSERT_EQ(symlink("../kept.bin", dir.file("out/PBM006.PBM").c_str()), 0);
        dir.write("out/mine.PBM", "mine");
        // Files 4, 5 and 6 are no longer made, but 6 is now a link and stays, so two would go. The
        // dry run must leave the old manifest as it was too, since the real run after it reads the
        // same six names.
        r = cut(dir, with(grid, {"--count", "3", "--prune", "--dry-run"}));
        EXPECT_NE(r.out.find("; 2 would be pruned"), std::string::npos) << r.out;
        EXPECT_TRUE(dir.exists("out/PBM005.PBM"));
        r = cut(dir, with(grid, {"--count", "3", "--prune"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "3 sprites 32x32 from sheet.png: out/PBM001.PBM..out/PBM003.PBM; 2 pruned\n");
        // Names in byte order, capitals first. All three manifest names sort before mine.PBM
        // because '.' comes before 'i', so one expected list serves each round.
        EXPECT_EQ(files_in(dir.file("out")), (std::vector<std::string>{"PBM001.PBM", "PBM002.PBM", "PBM003.PBM",
                                                                       "PBM006.PBM", manifest, "mine.PBM"}));
        EXPECT_EQ(dir.read("kept.bin"), "kept");
        // Without --prune nothing goes.
        r = cut(dir, with(grid, {"--count", "1"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.exists("out/PBM003.PBM"));
        // Empties the folder so that the next form of manifest starts from nothing; unlink on the
        // link removes the link and leaves kept.bin.
        for (const std::string& name : files_in(dir.file("out")))
            unlink(dir.file("out/" + name).c_str());
    }
    // Names read back from the header's C strings and the include's db lines as they were written.
    dir.write("rects.txt", "0 0 8 8 q\"uote?.PBM\n8 0 8 8 it's.PBM\n16 0 8 8 caf\xc3\xa9\\.PBM\n24 0 8 8 last.PBM\n");
    // The quote, question mark, backslash and non-ASCII bytes in these names are what a C string
    // or a db line may have to escape. A name read back even one byte off would match no file, and
    // the count of pruned files would fall short of 3.
    for (const char* manifest : {"out/n.h", "out/n.inc"}) {
        SCOPED_TRACE(manifest);
        const std::vector<std::string> rects = {"sheet.png", "--rects", "rects.txt",  "-o",
                                                "out",       "--force", "--manifest", manifest};
        ASSERT_EQ(cut(dir, rects).status, 0);
        // --first 3 counts from 0, so only last.PBM is cut again and the three names before it
        // become leftovers.
        const support::RunResult r = cut(dir, with(rects, {"--first", "3", "--prune"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("; 3 pruned"), std::string::npos) << r.out;
        // manifest + 4 skips the "out/" in front, leaving the bare name that files_in returns.
        EXPECT_EQ(files_in(dir.file("out")), (std::vector<std::string>{"last.PBM", manifest + 4}));
        unlink(dir.file("out/last.PBM").c_str());
        unlink(dir.file(manifest).c_str());
    }
    // A manifest of #defines only names no file; one written by hand names files outside the
    // folder, the picture, and a folder: none of them is touched.
    dir.write("out/PBM009.PBM", "old");
    // PBM009_WIDTH resembles the name of the file written above, but a macro name must not be
    // taken for a file to prune.
    dir.write("out/old.h", "#define PBM009_WIDTH 32\n");
    support::RunResult r =
        cut(dir, {"sheet.png", "--cell", "32x32", "--count", "1", "-o", "out", "--manifest", "out/old.h", "--prune"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("out/PBM009.PBM"));
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("stale.PBM", "stale");
    // stale.PBM is the one entry that is an ordinary leftover in the output folder, so it shows
    // that the manifest was read while the other five entries were passed over.
    dir.write("hand.json", R"({"sprites": [{"file": "sheet.png"}, {"file": "out/PBM009.PBM"}, {"file": "sub"},
                                           {"file": "stale.PBM"}, {"file": "/etc/passwd"}, {"file": ".."}]})");
    // Without -o the sprites go to the scratch folder itself, where sheet.png lies as well; being
    // in the right folder is thus not enough to get the picture removed.
    r = cut(dir, {"sheet.png", "--cell", "32x32", "--count", "1", "--force", "--manifest", "hand.json", "--prune"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 sprite 32x32 from sheet.png: PBM001.PBM; 1 pruned\n");
    EXPECT_TRUE(dir.exists("sheet.png") && dir.exists("sub") && dir.exists("out/PBM009.PBM"));
    EXPECT_FALSE(dir.exists("stale.PBM"));
}

// Runs the cutter from a makefile whose rule names just the header and the picture, and relies on
// the depfile to tell make about the sprite and palette files.
TEST(CutDepfile, MakeCutsAgainWhenOneSpriteFileIsGoneAndNeverOtherwise) {
    REQUIRE_PILLOW();
    TOLVAR_REQUIRE_TOOL("/usr/bin/make", "make");
    support::ScratchDir dir(false);
    cut_test::write_png(dir.file("sheet.png"), cut_test::patterned(100, 70));
    std::filesystem::create_directory(dir.file("sprites"));
    // The leading dash on include lets the first run go ahead while sprites/m.d does not exist
    // yet; that run writes it for the later ones. $(CUT) is quoted in case the path of the program
    // has spaces.
    dir.write("Makefile",
              "sprites/m.h: sheet.png\n"
              "\t\"$(CUT)\" sheet.png -o sprites --cell 32x32 --unique --force --palette sprites/game.pal \\\n"
              "\t    --manifest $@ --depfile sprites/m.d\n"
              "-include sprites/m.d\n");
    // With -q make runs no recipe and answers by its status: 0 when all is up to date, 1 when
    // something would be remade. Asking this way leaves the files as they are for the next step.
    const auto make = [&](bool question) {
        support::RunOptions o;
        o.program = "/usr/bin/make";
        o.cwd = dir.path();
        o.args = {std::string("CUT=") + TOLVAR_CUT_BIN};
        if (question) o.args.push_back("-q");
        return support::run(o);
    };
    ASSERT_EQ(make(false).status, 0);
    EXPECT_EQ(make(true).status, 0) << "just made";
    // One file of each kind the cut writes beside the header. The header itself is still there and
    // newer than the picture, so without the depfile make would see nothing to do.
    for (const char* gone : {"sprites/PBM002.PBM", "sprites/game.pal"}) {
        SCOPED_TRACE(gone);
        ASSERT_EQ(unlink(dir.file(gone).c_str()), 0);
        EXPECT_EQ(make(true).status, 1) << "a file of the cut is missing";
        const support::RunResult r = make(false);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(dir.exists(gone));
        // Asks again after the repair, since a depfile that left some file looking out of date
        // would make each later run cut once more.
        EXPECT_EQ(make(true).status, 0) << "made again";
    }
}

}  // namespace
