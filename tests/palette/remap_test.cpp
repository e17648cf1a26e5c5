// tolvar-cut --remap against an independent remap (tests/palette/nearest.py, its own CIELAB and
// CIE76), and the ways of it: transparency, reserved entries, dithering, its limits.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/pillow.h"
#include "support/run.h"
#include "support/sprites.h"

namespace {

// Entry i of a game's palette, 8 bits a channel (as Python's % counts: never below 0).
int channel(int i, int c) {
    // Blue is the one channel that goes negative: entry 20 gives 255 - 260 = -5, and C++ keeps the
    // sign in -5 % 256.
    const int v = c == 0 ? i * 37 : c == 1 ? i * 91 + 40 : 255 - i * 13;
    // Adding 256 before the second % lifts a negative remainder into 0 to 255, so entry 20's blue
    // is 251. The Python in the exact-colour test repeats these formulas and has to agree with
    // them.
    return (v % 256 + 256) % 256;
}

// The palette of a game as a hex list: entry i of count.
std::string hex_palette(int count) {
    std::string text;
    // Six digits, the line end and the closing NUL take 8 bytes.
    char line[16];
    for (int i = 0; i < count; ++i) {
        snprintf(line, sizeof line, "%02x%02x%02x\n", channel(i, 0), channel(i, 1), channel(i, 2));
        text += line;
    }
    return text;
}

// The same as 6-bit values in hex, for nearest.py.
std::string six_bit_hex(int count) {
    std::string text;
    char value[8];
    for (int i = 0; i < count; ++i)
        for (int c : {channel(i, 0), channel(i, 1), channel(i, 2)}) {
            // The shift drops the two low bits, so 251 becomes 62, written "3e". Every value takes
            // two digits, which lets the string go without separators.
            snprintf(value, sizeof value, "%02x", c >> 2);
            text += value;
        }
    return text;
}

// nearest.py's indices for the picture, as a sprite file of the whole picture.
std::string expected_sprite(const support::ScratchDir& dir, const std::string& picture, int width, int height,
                            int entries, int transparent, const std::string& reserved) {
    const support::RunResult r =
        support::python(dir.path(), std::string(TOLVAR_SOURCE_DIR) + "/tests/palette/nearest.py",
                        {picture, six_bit_hex(entries), std::to_string(transparent), reserved});
    // ASSERT_EQ needs a function returning void, so a failed script is recorded here and the
    // function still returns a sprite.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> indices;
    std::istringstream in(r.out);
    for (int v; in >> v;)
        indices.push_back(v);
    EXPECT_EQ(indices.size(), static_cast<size_t>(width * height));
    // Keeps the lookup below in range when the script printed too few indices; the missing ones
    // become 0, and the check above has already failed the test.
    indices.resize(static_cast<size_t>(width * height));
    return support::sprite_file(width, height,
                                [&](int x, int y) { return indices[static_cast<size_t>(y * width + x)]; });
}

// A truecolour picture of random colours, some pixels see-through, and an indexed one whose
// palette is its own, one entry see-through by tRNS.
void make_pictures(const support::ScratchDir& dir) {
    // The fixed seed gives the same pictures on every run. The alphas include 127 and 128, the two
    // values next to the middle. In the indexed picture the tRNS bytes make entry 5 see-through;
    // entries past the end of that list are opaque.
    const support::RunResult r =
        support::python(dir.path(),
                        "from PIL import Image\n"
                        "import random\n"
                        "random.seed(7)\n"
                        "im = Image.new('RGBA', (64, 32))\n"
                        "im.putdata([(random.randrange(256), random.randrange(256),\n"
                        "             random.randrange(256), random.choice((0, 100, 127, 128, 255, 255, 255)))\n"
                        "            for _ in range(64 * 32)])\n"
                        "im.save('rgba.png')\n"
                        "p = Image.new('P', (64, 32))\n"
                        "p.putpalette([random.randrange(256) for _ in range(768)])\n"
                        "p.putdata([random.randrange(256) for _ in range(64 * 32)])\n"
                        "p.save('indexed.png', transparency=bytes([255] * 5 + [0]))\n");
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Remap, EveryPixelGetsTheNearestColourByCie76) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    make_pictures(dir);
    dir.write("game.hex", hex_palette(40));
    // "-" stands for no reserved entries: nearest.py gets it as it is, while the tool gets no
    // --reserve at all. The second case mixes single indices with ranges and holds back 14 of the
    // 40 entries.
    const struct {
        const char* picture;
        int transparent;
        const char* reserved;
    } cases[] = {{"rgba.png", 0, "-"}, {"rgba.png", 2, "3,7-9,30-39"}, {"indexed.png", 5, "0-4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.reserved);
        // Each case writes PBM001.PBM in the same directory again, hence --force.
        std::vector<std::string> args = {
            c.picture, "--remap", "game.hex", "--transparent", std::to_string(c.transparent), "--force"};
        if (std::string(c.reserved) != "-") args.insert(args.end(), {"--reserve", c.reserved});
        const support::RunResult r = support::run_in(dir, TOLVAR_CUT_BIN, args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the shape of the report is checked: counts that may have commas, one decimal for
        // the difference, and the x,y of a pixel. The pixels themselves are compared below.
        EXPECT_TRUE(std::regex_search(r.out, std::regex("; remapped: [0-9,]+ of [0-9,]+ pixels not exact, largest "
                                                        "\u0394E [0-9]+\\.[0-9] at [0-9]+,[0-9]+\n")))
            << r.out;
        const std::string got = dir.read("PBM001.PBM"),
                          expected = expected_sprite(dir, c.picture, 64, 32, 40, c.transparent, c.reserved);
        // The loop indexes both strings by the length of one, so the sizes must agree first.
        ASSERT_EQ(got.size(), expected.size());
        // Counting gives a failure one readable number instead of two binary files.
        long differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0) << "bytes that are not nearest.py's";
    }
}

// Pixel i is palette entry i with the two low bits of red set. Entry 1 has red 37, which becomes
// 39; both are 9 once shifted to six bits, so the match must still count as exact.
TEST(Remap, AColourThePaletteHasIsExactAndTheReportSaysSo) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    // Each colour one of the palette's, but for the bits the VGA does not show.
    ASSERT_EQ(support::python(
                  dir.path(),
                  "from PIL import Image\n"
                  "im = Image.new('RGB', (8, 2))\n"
                  "im.putdata([((i * 37) % 256 | 3, (i * 91 + 40) % 256, (255 - i * 13) % 256) for i in range(16)])\n"
                  "im.save('exact.png')\n")
                  .status,
              0);
    dir.write("game.hex", hex_palette(40));
    // Pixel 0 has to come out as index 0, so the transparent index is moved to 39, which none of
    // the 16 pixels uses.
    const support::RunResult r =
        support::run_in(dir, TOLVAR_CUT_BIN, {"exact.png", "--remap", "game.hex", "--transparent", "39"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With no inexact pixel the line ends after the count and names no largest difference.
    EXPECT_NE(r.out.find("; remapped: 0 of 16 pixels not exact\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("PBM001.PBM"), support::sprite_file(8, 2, [](int x, int y) { return y * 8 + x; }));
}

// The dithers give the same indices every time, and neither carries error across a pixel that
// is see-through: each side of a transparent column is cut as it would be alone.
TEST(Remap, DitheringIsTheSameEachTimeAndStopsAtTransparentPixels) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    // The see-through column is 31, so the right half starts just after it. That half is cropped
    // from the same ramp because a ramp drawn 32 wide would climb twice as fast and hold other
    // colours.
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "def ramp(w, h, split):\n"
                              "    im = Image.new('RGBA', (w, h))\n"
                              "    im.putdata([((x * 255) // w, (y * 255) // h, 128, 0 if x == split else 255)\n"
                              "                for y in range(h) for x in range(w)])\n"
                              "    return im\n"
                              "ramp(64, 16, 31).save('both.png')\n"
                              "ramp(64, 16, 31).crop((32, 0, 64, 16)).save('right.png')\n")
                  .status,
              0);
    dir.write("game.hex", hex_palette(24));
    for (const char* dither : {"ordered", "diffuse"}) {
        SCOPED_TRACE(dither);
        support::RunResult r =
            support::run_in(dir, TOLVAR_CUT_BIN, {"both.png", "--remap", "game.hex", "--dither", dither, "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Kept before the next run, which writes to the same name.
        const std::string once = dir.read("PBM001.PBM");
        r = support::run_in(dir, TOLVAR_CUT_BIN, {"both.png", "--remap", "game.hex", "--dither", dither, "--force"});
        EXPECT_EQ(dir.read("PBM001.PBM"), once);
        r = support::run_in(dir, TOLVAR_CUT_BIN, {"right.png", "--remap", "game.hex", "--dither", dither, "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string right = dir.read("PBM001.PBM");
        // The right half of the whole, as a 32-wide sprite: its plane bytes are the ones of columns 32 to 63.
        const auto pixel = [](const std::string& file, int width, int x, int y) {
            // Two bytes come before the pixels, the second being the height. The pixels lie in
            // four planes, x % 4 choosing the plane, with width / 4 bytes to a row. At width 64
            // and height 16, pixel (33, 2) is byte 2 + (1 * 16 + 2) * 16 + 8 = 298. The cast keeps
            // values above 127 from turning negative where char is signed.
            const int units = width / 4, height = static_cast<uint8_t>(file[1]);
            return static_cast<uint8_t>(file[2 + static_cast<size_t>(((x % 4) * height + y) * units + x / 4)]);
        };
        // Column 32 + x of the whole is column x of the crop. Error carried over column 31 would
        // show up here as differing pixels.
        long differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                differing += pixel(once, 64, 32 + x, y) != pixel(right, 32, x, y);
        EXPECT_EQ(differing, 0);
        // Without this run, a --dither that did nothing would pass both comparisons above.
        r = support::run_in(dir, TOLVAR_CUT_BIN, {"both.png", "--remap", "game.hex", "--force"});
        EXPECT_NE(dir.read("PBM001.PBM"), once) << "a dither changes a ramp";
    }
}

TEST(Remap, ItsLimitsAndItsUsageErrors) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    make_pictures(dir);
    dir.write("game.hex", hex_palette(40));
    dir.write("one.hex", "102030\n");
    // Status 2 goes with options or a palette that can't be used as asked, status 1 with a cut
    // that fails on its input: a colour too far off, or a palette file that isn't there. Each text
    // is only a part of the message.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"rgba.png", "--remap", "game.hex", "--palette-from", "game.hex"}, 2, "can't be used together"},
        {{"rgba.png", "--reserve", "0-15"}, 2, "--reserve, --dither and --max-delta need --remap"},
        {{"rgba.png", "--remap", "game.hex", "--reserve", "9-3"}, 2, "--reserve: '9-3' is no index"},
        {{"rgba.png", "--remap", "game.hex", "--dither", "random"}, 2, "--dither wants none, ordered or diffuse"},
        {{"rgba.png", "--remap", "game.hex", "--max-delta", "-1"}, 2, "--max-delta wants a Delta E"},
        {{"rgba.png", "--remap", "one.hex"}, 2, "no entry of this palette may be given to an opaque pixel"},
        {{"rgba.png", "--remap", "game.hex", "--max-delta", "0.5"}, 1, "more than --max-delta 0.5; nothing written"},
        {{"rgba.png", "--remap", "nothing.txt"}, 1, "nothing.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const support::RunResult r = support::run_in(dir, TOLVAR_CUT_BIN, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The cases share one directory, so a sprite left by one would also fail those after it.
        EXPECT_FALSE(dir.exists("PBM001.PBM"));
    }
}

// A cut through --remap names the palette among the files the make rule depends on.
TEST(Remap, TheDepfileNamesThePalette) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    make_pictures(dir);
    dir.write("game.hex", hex_palette(40));
    const support::RunResult r =
        support::run_in(dir, TOLVAR_CUT_BIN, {"rgba.png", "--remap", "game.hex", "--depfile", "d.d"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so the layout counts too: the sprite as target, then the picture
    // and the palette, each on its own continued line.
    EXPECT_EQ(dir.read("d.d"), "PBM001.PBM: \\\n rgba.png \\\n game.hex\n");
}

}  // namespace
