// The PCX reader against pictures written by netpbm, ImageMagick and Pillow, and against hand-made
// files for the token rules, padded rows, truncation and damaged headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "platform/pc/vga.h"
#include "support/formats.h"
#include "support/image.h"
#include "support/require.h"
#include "support/run.h"
#include "support/shown.h"
#include "support/xvfb.h"

namespace {

using namespace formats;
using Bytes = std::vector<uint8_t>;

// Owns the buffer that read_pcx returns and releases it with free(). A copy would free the same
// buffer a second time, so pass it by reference. bytes() needs pixels to be set: with the preset
// size it would otherwise read 64000 bytes from a null pointer.
struct Picture {
    uint8_t* pixels = nullptr;
    int16_t w = 320, h = 200;  // the pipeline's preset, which the header must replace
    ~Picture() { free(pixels); }
    Bytes bytes() const { return Bytes(pixels, pixels + w * h); }
};

class Pcx : public ::testing::Test {
protected:
    // colordat is a global that the reader fills, so it is cleared before each test; otherwise a
    // palette left by one test could satisfy the checks of the next.
    void SetUp() override { memset(colordat, 0, sizeof colordat); }
    // The size goes in as the preset and comes back through the pointers. Pass a fresh Picture to
    // each call, because the assignment to pixels does not free a buffer it already holds.
    void read(const std::string& file_bytes, Picture& p) {
        dir.write("pic.pcx", file_bytes);
        p.pixels = read_pcx(dir.file("pic.pcx").c_str(), &p.w, &p.h);
    }
    support::ScratchDir dir{false};
};

// The expected size is not stored but follows from the header fields as xmax + 1 by ymax + 1, so
// expected must hold exactly that many bytes, row after row.
struct DecodeCase {
    const char* name;
    int xmin, xmax, ymax;
    // Data with a zero byte in it must be built with an explicit length, since a plain literal
    // would end at that byte.
    std::string data;
    bool with_palette;  // without it the file ends right after the data
    Bytes expected;
    int bpl = -1;  // bytes per line; -1: the width
    // Pads are dropped only for one plane: with two planes the bytes of the padded case give 1, 2,
    // 3, 0, 4, 5, the zero being taken as a pixel.
    int planes = 1;
};

TEST_F(Pcx, DecodesTokensRowByRow) {
    // A byte of 0xC0 or more holds a count in its low six bits and the next byte is the value. In
    // the four-wide case, CA 09 is a run of ten that starts at column 2: two pixels are stored,
    // eight are lost, and 03 begins the next row. With 4 bytes per line for 3 pixels, C5 09 at
    // column 2 covers one pixel and the pad, loses three, and 04 begins the next row.
    const DecodeCase cases[] = {
        {"count byte repeats the next byte", 0, 2, 0, "\xC3\x07", true, {7, 7, 7}},
        {"count one carries a value of 0xC0 or more", 0, 0, 0, "\xC1\xC5", true, {0xC5}},
        {"count zero stores nothing and eats its value", 0, 1, 0, "\xC0\x09\x05\x06", true, {5, 6}},
        {"run crossing the row end loses its excess",
         0,
         3,
         1,
         "\x01\x02\xCA\x09\x03\x04\x05\x06",
         true,
         {1, 2, 9, 9, 3, 4, 5, 6}},
        {"run past the last row's end stops there", 0, 1, 0, "\xFF\x09", true, {9, 9}},
        {"odd width, pad byte becomes the next row's first pixel",
         0,
         2,
         1,
         std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8),
         true,
         {1, 2, 3, 0, 4, 5}},
        {"odd width, pad byte swallowed by a run",
         0,
         2,
         1,
         std::string("\x01\x02\xC2\x03\x04\x05\x06\x00", 8),
         true,
         {1, 2, 3, 4, 5, 6}},
        {"Xmin is ignored: width is Xmax + 1", 2, 2, 0, "\x01\x02\x03", true, {1, 2, 3}},
        {"truncated picture is completed with 255", 0, 3, 1, "\x01\x02", false, {1, 2, 255, 255, 255, 255, 255, 255}},
        {"truncated after a count byte", 0, 2, 0, "\x01\xC2", false, {1, 255, 255}},
        // Rows padded to an even length: the pad is dropped, runs are cut at the file row's end.
        {"padded row, pad byte dropped",
         0,
         2,
         1,
         std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8),
         true,
         {1, 2, 3, 4, 5, 6},
         4},
        {"padded row, run crossing the pad loses its excess",
         0,
         2,
         1,
         "\x01\x02\xC5\x09\x04\x05\x06\x07",
         true,
         {1, 2, 9, 4, 5, 6},
         4},
        {"padded row, run over pixels and pad", 0, 2, 1, "\xC4\x08\xC2\x05\xC2\x06", true, {8, 8, 8, 5, 5, 6}, 4},
        {"three pad bytes dropped", 0, 0, 1, "\x01\x0A\x0B\x0C\x02\x0D\x0E\x0F", true, {1, 2}, 4},
        {"padded, truncated: missing pixels 255",
         0,
         2,
         1,
         std::string("\x01\x02\x03\x00\x04", 5),
         false,
         {1, 2, 3, 4, 255, 255},
         4},
        // Anything else keeps rows of exactly the width.
        {"bytes per line 0", 0, 2, 1, std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8), true, {1, 2, 3, 0, 4, 5}, 0},
        {"bytes per line below the width",
         0,
         2,
         1,
         std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8),
         true,
         {1, 2, 3, 0, 4, 5},
         2},
        {"bytes per line beyond width + 3", 0, 0, 1, "\x01\x0A\x0B\x0C\x0D\x02", true, {1, 10}, 5},
        {"two planes, bytes per line width + 1",
         0,
         2,
         1,
         std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8),
         true,
         {1, 2, 3, 0, 4, 5},
         4,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        // The truncated cases must go without the palette tail, whose bytes would follow the data
        // directly and could be taken for the missing pixels. The 3 passed as fourth argument must
        // not change the size: the height stays ymax + 1.
        read(pcx_header(c.xmax, c.ymax, c.xmin, 3, "\x0A\x05\x01\x08", c.bpl, c.planes) + c.data +
                 (c.with_palette ? palette_tail({}) : ""),
             p);
        // A null result has to end the test here, because bytes() below reads through the pointer.
        ASSERT_NE(p.pixels, nullptr);
        EXPECT_EQ(p.w, c.xmax + 1);
        EXPECT_EQ(p.h, c.ymax + 1);
        EXPECT_EQ(p.bytes(), c.expected);
    }
}

// The expected values are the file's bytes divided by 4.047 and cut to an integer: 4 gives 0, 5
// gives 1, 128 gives 31 and 252 gives 62. A shift by 2 would give 1, 1, 32 and 63, so these inputs
// tell the two conversions apart.
TEST_F(Pcx, ConvertsThePaletteFromTheFileEnd) {
    Bytes rgb(768, 0);
    const uint8_t in[] = {0, 4, 5, 128, 252, 255};
    memcpy(rgb.data(), in, sizeof in);
    // Pins the very last palette byte, so a palette taken one byte too early or too late shows:
    // 200 / 4.047 is 49.4, stored as 49.
    rgb[767] = 200;
    Picture p;
    // The marker byte is not checked.
    std::string tail = palette_tail(rgb);
    tail[0] = 0x55;
    read(pcx_header(1, 0) + "\x01\x02" + tail, p);
    const uint8_t out[] = {0, 0, 1, 31, 62, 63};
    EXPECT_EQ(Bytes(colordat, colordat + 6), Bytes(out, out + 6));
    EXPECT_EQ(colordat[767], 49);
}

// The 9s replace the zeros from SetUp, so the black palette at the end can only come from the
// reader. The three data bytes are still decoded as pixels.
TEST_F(Pcx, FileTooShortForAPaletteLeavesItBlack) {
    memset(colordat, 9, sizeof colordat);
    Picture p;
    read(pcx_header(2, 0) + "\x05\x06\x07", p);
    EXPECT_EQ(p.bytes(), (Bytes{5, 6, 7}));
    EXPECT_EQ(Bytes(colordat, colordat + 768), Bytes(768, 0));
}

// 0x0A + 0x05 + 0x01 + 0x08 is 24, and so is 0 + 0 + 0 + 0x18; this header therefore passes
// although none of its four bytes has the usual value.
TEST_F(Pcx, OnlyTheSumOfTheFirstFourBytesIsTested) {
    Picture p;
    read(pcx_header(0, 0, 0, 0, std::string("\x00\x00\x00\x18", 4)) + "\x04" + palette_tail({}), p);
    EXPECT_EQ(p.bytes(), Bytes{4});
}

// A count byte can carry 63 at most, so a row of 360 takes five runs of 63, which make 315, and
// one of 45 (0xED is 0xC0 + 45). The runs must add up to the width, since any excess would be
// dropped at the row's end and hide a wrong count.
TEST_F(Pcx, LargestPictureIsAccepted) {
    std::string data;
    for (int y = 0; y < 480; y++) {
        for (int i = 0; i < 5; i++)
            data += std::string("\xFF") + static_cast<char>(y & 0x3F);  // 5 x 63
        data += std::string("\xED\x00", 2);                             // 45 more
    }
    Picture p;
    read(pcx_header(359, 479) + data + palette_tail({}), p);
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(p.w, 360);
    EXPECT_EQ(p.h, 480);
    // Column 314 is the last one of the coloured runs and holds 479 & 0x3F = 31; column 359 is the
    // last pixel of the picture. Both offsets are above 65535, so 16-bit index arithmetic would
    // miss them.
    EXPECT_EQ(p.pixels[479 * 360 + 314], 479 & 0x3F);
    EXPECT_EQ(p.pixels[479 * 360 + 359], 0);
}

// read_pcx ends the program on failure; its messages go to stdout, which the child sends to
// stderr for the death test to see.
void read_and_report(const std::string& path) {
    // Text still buffered from before must leave through the old stdout; after the dup2 it would
    // land in stderr, among the output that the death test matches.
    fflush(stdout);
    dup2(2, 1);
    int16_t w = 320, h = 200;
    read_pcx(path.c_str(), &w, &h);
    // Reached only when the reader returns. The test expects exit code 0, so a bad file that is
    // accepted fails through this 1.
    exit(1);
}

// message is a regular expression searched for in the child's output, so dots meant literally must
// be escaped. It is only a pointer: the strings behind it have to outlive the table.
struct ExitCase {
    const char* name;
    bool exists;
    std::string file;
    const char* message;
};

TEST(PcxDeathTest, RefusesWithTheReadersMessages) {
    const std::string invalid = "\nNot a valid PCX file \n\n";
    const std::string too_big = "\nSorry, file is too big for Mode-X\\.\\.\\.\n\n";
    // The sizes sit at the edges of the checks. Xmax 0x7FFF makes a width of 32768, which does not
    // fit int16_t and must be refused as invalid, while 0x7FFE makes 32767, which fits and is
    // refused as too big. In the same way 360 and 480 give 361 and 481, one past the largest
    // picture.
    const ExitCase cases[] = {
        {"missing file, name shown upper-cased", false, "", "\nCan't find .*/MISSING\\.PCX \\.\\.\\.\n"},
        {"version 3 (sum 22)", true, pcx_header(7, 7, 0, 0, "\x0A\x03\x01\x08") + palette_tail({}), invalid.c_str()},
        {"16 colours (sum 20)", true, pcx_header(7, 7, 0, 0, "\x0A\x05\x01\x04") + palette_tail({}), invalid.c_str()},
        {"empty file", true, std::string(), invalid.c_str()},
        {"header cut before Xmax", true, std::string("\x0A\x05\x01\x08\x00\x00", 6), invalid.c_str()},
        {"width 0", true, pcx_header(-1, 7) + palette_tail({}), invalid.c_str()},
        {"height -1", true, pcx_header(7, -2) + palette_tail({}), invalid.c_str()},
        {"width past 16 bits", true, pcx_header(0x7FFF, 7) + palette_tail({}), invalid.c_str()},
        {"361 wide", true, pcx_header(360, 199) + palette_tail({}), too_big.c_str()},
        {"481 high", true, pcx_header(319, 480) + palette_tail({}), too_big.c_str()},
        {"32767 x 32767", true, pcx_header(0x7FFE, 0x7FFE) + palette_tail({}), too_big.c_str()},
    };
    support::ScratchDir dir(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.exists ? "bad.pcx" : "missing.pcx");
        if (c.exists) dir.write("bad.pcx", c.file);
        // The reader runs in a child process, so its exit does not stop the loop and the remaining
        // cases are still tried.
        EXPECT_EXIT(read_and_report(path), ::testing::ExitedWithCode(0), c.message);
    }
}

// Pictures from independent encoders. The source images are made here as PPM or PGM, with at
// most 256 colours so the encoders keep every colour exact in an 8-bit palette.

struct Source {
    int w, h;
    bool grey;
    Bytes rgb;  // 3 bytes per pixel, also for grey
};

// Makes rows of equal-coloured runs, run pixels long, the last one cut at the row's end. The runs
// are numbered through the picture: with w = 24 and run = 3 a row has 8 of them, so x = 0 in row 1
// gets k = 8. Red is k itself, which keeps the numbers apart until they repeat after 256.
Source make_source(int w, int h, bool grey, int run) {
    Source s{w, h, grey, {}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int k = (x / run + y * ((w + run - 1) / run)) % 256;  // distinct per run, up to 256
            uint8_t r = static_cast<uint8_t>(k), g = static_cast<uint8_t>(255 - k), b = static_cast<uint8_t>(k * 7);
            if (grey) g = b = r;
            s.rgb.insert(s.rgb.end(), {r, g, b});
        }
    return s;
}

// Grey pictures become P5 with one byte per pixel, and the first component can stand for the pixel
// because make_source sets the three equal. Others become P6 with three bytes.
std::string netpbm_bytes(const Source& s) {
    std::string out = (s.grey ? "P5\n" : "P6\n") + std::to_string(s.w) + " " + std::to_string(s.h) + "\n255\n";
    for (size_t i = 0; i < s.rgb.size(); i += 3) {
        out += static_cast<char>(s.rgb[i]);
        if (!s.grey) out += {static_cast<char>(s.rgb[i + 1]), static_cast<char>(s.rgb[i + 2])};
    }
    return out;
}

// command is used as a printf format with numbered arguments, so a command can take the paths in
// its own order and leave out the script.
struct EncoderCase {
    const char* name;
    const char* command;  // %1$s the source, %2$s the PCX file, %3$s the Pillow script
    int w, h, run;
    bool grey;
    int pad;  // bytes per line beyond the width that the encoder writes
};

// Pillow writes the rows of an odd width padded to an even length. The picture goes in as a
// palette image built from the source's own colours, so that no colour is changed on the way.
const char* const kPillowScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
colours = sorted(set(im.getdata()))
index = {c: i for i, c in enumerate(colours)}
out = Image.new("P", im.size)
out.putpalette([v for c in colours for v in c])
out.putdata([index[c] for c in im.getdata()])
out.save(sys.argv[2], "PCX")
)";

// A python3 that cannot be started gives a non-zero status too, so it counts as Pillow being
// absent.
bool have_pillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

// Writes the script but only returns the command line; the caller has to run it. The paths go in
// unquoted and must hold no spaces.
std::string pillow_pcx(const support::ScratchDir& dir, const std::string& source, const std::string& pcx) {
    dir.write("pillow_pcx.py", kPillowScript);
    return "/usr/bin/python3 " + dir.file("pillow_pcx.py") + " " + source + " " + pcx;
}

TEST_F(Pcx, ReadsPicturesOfIndependentEncoders) {
    // The loop recognises Pillow cases by comparing this pointer, not the text, so a new one must
    // use this variable rather than a literal of its own.
    const char* const pillow = "/usr/bin/python3 %3$s %1$s %2$s";
    const EncoderCase cases[] = {
        {"ppmtopcx, odd width", "ppmtopcx -8bit %1$s > %2$s 2>/dev/null", 17, 9, 1, false, 0},
        {"ppmtopcx, even width with runs", "ppmtopcx -8bit %1$s > %2$s 2>/dev/null", 24, 10, 3, false, 0},
        {"ppmtopcx, grey, odd width with runs", "ppmtopcx -8bit %1$s > %2$s 2>/dev/null", 15, 7, 2, true, 0},
        {"ImageMagick, 256 colours", "/usr/bin/convert %1$s -type Palette PCX:%2$s", 16, 16, 1, false, 0},
        {"ImageMagick, odd width with runs", "/usr/bin/convert %1$s -type Palette PCX:%2$s", 21, 11, 4, false, 0},
        {"Pillow, odd width", pillow, 321, 200, 1, false, 1},
        {"Pillow, odd width with runs over the pad", pillow, 23, 9, 4, false, 1},
        {"Pillow, even width", pillow, 24, 10, 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command == pillow && !have_pillow())
            TOLVAR_MISSING("Pillow (apt-get install python3-pil)");  // the last cases
        Source s = make_source(c.w, c.h, c.grey, c.run);
        dir.write("src.pnm", netpbm_bytes(s));
        dir.write("pillow_pcx.py", kPillowScript);
        char command[512];
        snprintf(command, sizeof command, c.command, dir.file("src.pnm").c_str(), dir.file("enc.pcx").c_str(),
                 dir.file("pillow_pcx.py").c_str());
        ASSERT_EQ(std::system(command), 0) << command;
        std::string file = dir.read("enc.pcx");
        // A palette tail is 769 bytes, a marker and 768 values. This check must come before the
        // header bytes and the last 768 bytes are taken from the file.
        ASSERT_GT(file.size(), 769u);
        // Bytes per line are stored low byte first: 322 is 0x42, 0x01. The casts keep a char above
        // 0x7F from being sign-extended and spoiling the sum.
        ASSERT_EQ(static_cast<uint8_t>(file[66]) | static_cast<uint8_t>(file[67]) << 8, c.w + c.pad)
            << "the encoder's bytes per line are not the ones this case is about";
        Bytes file_palette(file.end() - 768, file.end());

        Picture p;
        p.pixels = read_pcx(dir.file("enc.pcx").c_str(), &p.w, &p.h);
        ASSERT_EQ(p.w, c.w);
        ASSERT_EQ(p.h, c.h);
        for (int i = 0; i < 768; i++)
            ASSERT_EQ(colordat[i], static_cast<uint8_t>(file_palette[i] / 4.047)) << "palette byte " << i;
        // Encoders number their colours as they like, so pixel indexes cannot be compared
        // directly. Each index is looked up in the file's own 8-bit palette, which also keeps
        // apart colours that fall together in colordat's 6 bits.
        for (int i = 0; i < c.w * c.h; i++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(file_palette[3 * p.pixels[i] + k], s.rgb[3 * i + k])
                    << "pixel " << i % c.w << "," << i / c.w << " component " << k;
    }
}

// The header's 6 rows are used up by plane lines, so only the first two source rows appear. Row 4,
// for example, is source row 4 / 3 = 1 with component 4 % 3 = 1, its green line.
TEST_F(Pcx, ThreePlaneFileIsDecodedAsOnePlane) {
    Source s = make_source(7, 6, false, 1);
    dir.write("src.ppm", netpbm_bytes(s));
    std::string command = "/usr/bin/convert " + dir.file("src.ppm") + " -type TrueColor PCX:" + dir.file("rgb.pcx");
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(dir.read("rgb.pcx").at(65), 3) << "the encoder wrote no 3-plane file";

    Picture p;
    p.pixels = read_pcx(dir.file("rgb.pcx").c_str(), &p.w, &p.h);
    ASSERT_EQ(p.w, 7);
    ASSERT_EQ(p.h, 6);
    // The file's rows hold red, green and blue planes in turn; each plane line becomes a row.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
            ASSERT_EQ(p.pixels[y * 7 + x], s.rgb[3 * ((y / 3) * 7 + x) + y % 3]) << x << "," << y;
}

// The real program, in mode 0 (320 x 200) on the headless host: the frame it shows holds the
// picture in its colours and colour 0 beyond it; the grab rectangle's outline at (150, 85) is
// left out of the comparison.
TEST(PcxShown, RealProgramShowsThePicture) {
    support::ScratchDir dir;
    // One row and three columns smaller than the screen, so the comparison also covers the area
    // beyond the picture on both sides.
    Source s = make_source(317, 199, false, 5);
    dir.write("src.ppm", netpbm_bytes(s));
    std::string command = "/usr/bin/convert " + dir.file("src.ppm") + " -type Palette PCX:" + dir.file("pic.pcx");
    ASSERT_EQ(std::system(command.c_str()), 0);

    const auto [r, shot] = support::show_in_320x200(dir, "pic.pcx");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Your file has 317x199 pixels."), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);

    // The screen shows the palette as read, widened back to 8 bits; beyond the picture, entry 0.
    std::string file = dir.read("pic.pcx");
    Bytes palette(file.end() - 768, file.end());
    // Takes the colour from the source rather than from the file's indexes, and passes it through
    // the same loss as the reader: division by 4.047 to 6 bits, then widening. Red ends up in the
    // highest of the three bytes.
    auto expected = [&](int x, int y) {
        const uint8_t* rgb = x < s.w && y < s.h ? &s.rgb[3 * (y * s.w + x)] : &palette[0];
        uint32_t shown_rgb = 0;
        for (int k = 0; k < 3; k++)
            shown_rgb = shown_rgb << 8 | pc::vga::widen(static_cast<uint8_t>(rgb[k] / 4.047));
        return shown_rgb;
    };
    long wrong = support::wrong_pixels(shot, 320, 200, expected, {150, 85, 20, 30});
    EXPECT_EQ(wrong, 0);
}

// A padded odd-width file from Pillow in a real window (a private Xvfb), mode 3 (360 x 200): the
// window's pixels are the picture's colours, colour 0 beyond it; the grab rectangle's outline is
// left out.
TEST(PcxWindow, RealProgramShowsAPaddedPictureStraight) {
    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    if (!have_pillow()) TOLVAR_MISSING("Pillow (apt-get install python3-pil)");
    support::ScratchDir dir;
    // Of the 360 x 200 pixels compared, 39 columns and one row lie beyond this picture. The odd
    // width is what makes Pillow add a pad byte.
    Source s = make_source(321, 199, false, 3);
    dir.write("src.ppm", netpbm_bytes(s));
    std::string command = pillow_pcx(dir, dir.file("src.ppm"), dir.file("pic.pcx"));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string file = dir.read("pic.pcx");
    // The low byte is enough to tell the rows apart: 322 gives 0x42, unpadded rows of 321 would
    // give 0x41.
    ASSERT_EQ(static_cast<uint8_t>(file.at(66)), 322 & 0xFF) << "Pillow wrote no padded rows";
    Bytes palette(file.end() - 768, file.end());

    support::RunOptions o;
    o.args = {"pic.pcx", "4", "1"};
    o.input = "3";
    o.cwd = dir.path();
    o.env = {{"DISPLAY", x.display()}, {"TOLVAR_SCALE", "1"}};
    // Removed so that settings in the tester's own environment cannot change the run.
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_ASPECT", "TOLVAR_NOMOUSE"};
    // The program stays open until the Escape below, so it has to run beside the test. No ASSERT
    // may stand between here and program.get(), or a failure would leave the test before the key
    // is sent.
    std::future<support::RunResult> program = support::run_in_background(o);

    auto expected = [&](int px, int py) {
        const uint8_t* rgb = px < s.w && py < s.h ? &s.rgb[3 * (py * s.w + px)] : &palette[0];
        uint32_t shown_rgb = 0;
        for (int k = 0; k < 3; k++)
            shown_rgb = shown_rgb << 8 | pc::vga::widen(static_cast<uint8_t>(rgb[k] / 4.047));
        return shown_rgb;
    };
    unsigned long window = support::find_window(x, "Tolvar");
    // Stays non-zero if no window is found or no picture of it is compared, so the final check on
    // it fails in those cases too.
    long wrong = -2;
    if (window != 0) {
        // The first shots may come before the frame is drawn, so shots are compared until one has
        // no wrong pixel; wrong keeps the count of the last one.
        support::screenshot_until(x, window, [&](const support::Image& shot) {
            wrong = support::wrong_pixels(shot, 360, 200, expected, {148, 83, 8, 5});
            return wrong == 0;
        });
        support::xdotool(x, "windowfocus --sync " + std::to_string(window) + " key Escape");
    }
    // Waits for the program to end, so the Escape must have been sent before.
    const support::RunResult result = program.get();
    EXPECT_NE(window, 0u) << result.err;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.timed_out);
}

}  // namespace
