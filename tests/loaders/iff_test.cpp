// The IFF "PBM " reader against files from a small writer here (cross-checked with netpbm's
// ilbmtoppm), and against hand-made files for the control bytes, the chunk walk and damage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "platform/pc/vga.h"
#include "support/formats.h"
#include "support/image.h"
#include "support/run.h"
#include "support/shown.h"

namespace {

using namespace formats;
using Bytes = std::vector<uint8_t>;

// Byte strings with zeros in them.
std::string operator""_b(const char* s, size_t n) { return std::string(s, n); }

// The picture a test starts from, and what the reader's result is compared with: pixels holds w *
// h palette indexes, row by row without padding, and cmap holds full 8-bit colour values, which
// the reader is expected to store shifted right by two.
struct Source {
    unsigned w, h;
    Bytes pixels;
    Bytes cmap;  // 3 bytes per entry
    bool compress;
};

// The order of the chunks matters: a BODY before the BMHD is refused, and a CMAP after the BODY is
// never read.
std::string pbm_file(const Source& s) {
    return form("PBM ", chunk("BMHD", bmhd(s.w, s.h, s.compress)) +
                            chunk("CMAP", std::string(s.cmap.begin(), s.cmap.end())) +
                            chunk("BODY", pbm_body(s.pixels, s.w, s.h, s.compress)));
}

// The remainder keeps each index inside the cmap built below. With w = 40 and 256 colours in row
// 2, x = 7 is on the left and gives 7 / 3 + 2 = 4, the same as x = 6 and 8; x = 30 gives 210 + 26
// = 236 and differs from its neighbours. Compressed rows so have both repeats and literals to
// carry.
Source make_source(unsigned w, unsigned h, int colours, bool compress) {
    Source s{w, h, {}, {}, compress};
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++)  // runs on the left, a different colour each pixel on the right
            s.pixels.push_back(static_cast<uint8_t>((x < w / 2 ? x / 3 + y : x * 7 + y * 13) % colours));
    // The casts wrap at 256, and the three channels follow different rules, so that swapped
    // channels show: entry 60 is 300 - 256 = 44, 195, and 5820 % 256 = 188.
    for (int i = 0; i < colours; i++)
        s.cmap.insert(s.cmap.end(),
                      {static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 97)});
    return s;
}

// Owns what Readiff returned and frees it, null included. It is filled by reference, as a copy
// would free the same memory twice. The accessors read through block unchecked, so a test asserts
// that it isn't null before calling them.
struct Block {
    uint8_t* block = nullptr;
    std::string printed;
    ~Block() { free(block); }
    unsigned w() const { return block[0] | block[1] << 8; }
    unsigned h() const { return block[2] | block[3] << 8; }
    // Pixels follow the four size bytes directly, with no padding even where the file's rows have
    // a pad byte.
    Bytes pixels() const { return Bytes(block + 4, block + 4 + w() * h()); }
};

// Readiff leaves the palette in the global colordat, which outlives a test, so the fixture clears
// it before each one.
class Iff : public ::testing::Test {
protected:
    void SetUp() override { memset(colordat, 0, sizeof colordat); }
    // Each call overwrites pic.lbm, which stays on disk for a later look by another tool. Pass a
    // fresh Block: an older pointer in it would be overwritten without being freed.
    void read(const std::string& file_bytes, Block& b) {
        dir.write("pic.lbm", file_bytes);
        ::testing::internal::CaptureStdout();
        b.block = Readiff(dir.file("pic.lbm").c_str());
        b.printed = ::testing::internal::GetCapturedStdout();
    }
    // The whole table of 256 x 3 bytes, so that entries the file doesn't set are compared too.
    Bytes palette() const { return Bytes(colordat, colordat + 768); }
    support::ScratchDir dir{false};
};

TEST_F(Iff, ReadsPicturesOfOurWriterAsIlbmtoppmDoes) {
    struct Case {
        const char* name;
        unsigned w, h;
        int colours;
        bool compress;
    } cases[] = {
        {"plain rows, even width, 16 colours", 16, 5, 16, false},
        {"plain rows, odd width, 256 colours", 9, 7, 256, false},
        {"compressed rows, even width, 256 colours", 40, 12, 256, true},
        {"compressed rows, odd width, 16 colours", 17, 6, 16, true},
        {"compressed rows longer than one run", 300, 3, 256, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not for each case. Without this the 16-colour
        // picture after a 256-colour one would still find the old entries beyond its own 48 bytes.
        memset(colordat, 0, sizeof colordat);
        Source s = make_source(c.w, c.h, c.colours, c.compress);
        Block b;
        read(pbm_file(s), b);
        ASSERT_NE(b.block, nullptr) << b.printed;
        EXPECT_EQ(b.printed, "");
        EXPECT_EQ(b.w(), c.w);
        EXPECT_EQ(b.h(), c.h);
        EXPECT_EQ(b.pixels(), s.pixels);
        // Stored values have 6 bits, so 255 becomes 63; what lies past the file's cmap must still
        // be 0.
        Bytes expected(768, 0);
        for (size_t i = 0; i < s.cmap.size(); i++)
            expected[i] = s.cmap[i] >> 2;
        EXPECT_EQ(palette(), expected);

        // ilbmtoppm takes the rows of this form unpadded, so it only agrees on even widths.
        if (c.w % 2) continue;
        std::string command = "ilbmtoppm " + dir.file("pic.lbm") + " > " + dir.file("pic.ppm") + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        support::Image shown = support::parse_ppm(dir.read("pic.ppm"));
        ASSERT_EQ(shown.width, static_cast<int>(c.w));
        ASSERT_EQ(shown.height, static_cast<int>(c.h));
        Bytes pixels = b.pixels();
        // A PPM holds colours and no indexes, so each index goes through the 8-bit cmap before the
        // comparison.
        for (size_t i = 0; i < pixels.size(); i++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(s.cmap[3 * pixels[i] + k], shown.rgb[3 * i + k]) << "pixel " << i % c.w << "," << i / c.w;
    }
}

// 320 is 0x0140 and 200 is 0x00C8, each stored low byte first. A width above 255 is needed to show
// that its high byte is written as well.
TEST_F(Iff, BlockStartsWithLittleEndianWidthAndHeight) {
    Source s = make_source(320, 200, 256, true);
    Block b;
    read(pbm_file(s), b);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(Bytes(b.block, b.block + 4), (Bytes{0x40, 0x01, 0xC8, 0x00}));
    EXPECT_EQ(b.pixels(), s.pixels);
}

struct BodyCase {
    const char* name;
    unsigned w, h;
    int compression;
    std::string body;
    Bytes expected;
};

// A control byte n from 0 to 127 copies the next n + 1 bytes; a negative one repeats the next byte
// 1 - n times, so 0xFD (-3) writes four. A new row starts at a new control byte, whatever the last
// run had left over: in the 2 x 2 case FD 05 makes four 5s, two are kept, and 01 06 07 fills the
// second row. Where the control byte is missing, it counts as 255, or -1, and two bytes of 255
// follow.
TEST_F(Iff, DecodesRows) {
    const BodyCase cases[] = {
        {"literal run", 4, 1, 1, "\x02\x01\x02\x03\x00\x04"_b, {1, 2, 3, 4}},
        {"repeat run", 4, 1, 1, "\xFD\x09"_b, {9, 9, 9, 9}},
        {"control 0 writes the next byte once", 4, 1, 1, "\x00\x07\x00\x08\xFF\x01"_b, {7, 8, 1, 1}},
        {"control -128 is skipped", 4, 1, 1, "\x80\xFD\x05"_b, {5, 5, 5, 5}},
        {"odd width: pad byte dropped", 3, 2, 1, "\x03\x01\x02\x03\x09\xFD\x04"_b, {1, 2, 3, 4, 4, 4}},
        {"plain rows of odd width", 3, 2, 0, "\x01\x02\x03\x00\x04\x05\x06\x00"_b, {1, 2, 3, 4, 5, 6}},
        {"repeat past the row end is cut there", 2, 2, 1, "\xFD\x05\x01\x06\x07"_b, {5, 5, 6, 7}},
        {"literal past the row end is cut there", 2, 2, 1, "\x03\x01\x02\x03\x04\x01\x08\x09"_b, {1, 2, 8, 9}},
        {"run past the last row's end", 2, 1, 1, "\x81\x05"_b, {5, 5}},
        {"control byte past the end: two of 255", 4, 1, 1, "\x00\x06"_b, {6, 255, 255, 255}},
        {"plain row past the end keeps the previous row", 2, 2, 0, "\x01\x02"_b, {1, 2, 1, 2}},
        {"empty picture", 0, 0, 1, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b;
        read(form("PBM ", chunk("BMHD", bmhd(c.w, c.h, c.compression)) + chunk("BODY", c.body)), b);
        ASSERT_NE(b.block, nullptr) << b.printed;
        EXPECT_EQ(b.printed, "");
        EXPECT_EQ(b.w(), c.w);
        EXPECT_EQ(b.h(), c.h);
        EXPECT_EQ(b.pixels(), c.expected);
    }
}

// The picture is one pixel, and FF 07 writes two 7s, the row's width made even. Getting 7 back
// shows that the walk landed exactly on the BODY. In the odd CMAP the bytes FF 80 03 and the pad
// 40 shift down to 63, 32, 0 and 0x10. In the long one 768 bytes of 0x40 give 0x10, and the last
// 12 would show as 63 if they were stored over the first entries.
TEST_F(Iff, WalksChunksBySizeMadeEven) {
    struct Case {
        const char* name;
        std::string chunks;
        Bytes palette_start;  // the rest of colordat stays 0
    } cases[] = {
        {"odd chunk skipped with its pad byte", chunk("ANNO", "abc") + chunk("BODY", "\xFF\x07"_b), {}},
        // The pad byte of an odd CMAP comes along into the palette.
        {"odd CMAP", "CMAP" + be32(3) + "\xFF\x80\x03\x40"_b + chunk("BODY", "\xFF\x07"_b), {63, 32, 0, 0x10}},
        {"CMAP after BODY is never read", chunk("BODY", "\xFF\x07"_b) + chunk("CMAP", "\xFF\xFF\xFF"_b), {}},
        {"CMAP over 256 entries: the rest is passed over",
         chunk("CMAP", std::string(768, '\x40') + std::string(12, '\xFC')) + chunk("BODY", "\xFF\x07"_b),
         Bytes(768, 0x10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memset(colordat, 0, sizeof colordat);
        Block b;
        read(form("PBM ", chunk("BMHD", bmhd(1, 1, 1)) + c.chunks), b);
        ASSERT_NE(b.block, nullptr) << b.printed;
        EXPECT_EQ(b.pixels(), Bytes{7});
        Bytes expected = c.palette_start;
        expected.resize(768, 0);
        EXPECT_EQ(palette(), expected);
    }
}

// The printed text is compared whole, so a second message would fail as well. F9 is -7 and writes
// eight bytes, a valid first row for the 4 x 2 header, which leaves the form type or the chunk
// order as the reason for refusal. A width of 641 is the first one over the 640-byte row buffer.
TEST_F(Iff, RefusesWithNullAndAMessage) {
    const std::string header = chunk("BMHD", bmhd(4, 2, 1));
    struct Case {
        const char* name;
        std::string file;
        const char* printed;
    } cases[] = {
        {"not FORM", "LIST" + be32(4) + "PBM ", "Error: Invalid form!\n"},
        {"empty file", "", "Error: Invalid form!\n"},
        {"ILBM form", form("ILBM", header + chunk("BODY", "\xF9\x01"_b)), "Error: Not form PBM!\n"},
        {"literal cut short by the end of the file", form("PBM ", header + chunk("BODY", "\x03\x01\x02"_b)),
         "Error: Bad  Picture File!\n"},
        {"BODY before BMHD", form("PBM ", chunk("BODY", "\xF9\x01"_b) + header), "Error: No bitmap header!\n"},
        {"no BODY", form("PBM ", header + chunk("CMAP", "\x01\x02\x03"_b)), "Error: No picture in file!\n"},
        {"BMHD cut short", form("PBM ", "BMHD" + be32(20) + "\x00\x04\x00"_b), "Error: No picture in file!\n"},
        {"rows wider than the row buffer", form("PBM ", chunk("BMHD", bmhd(641, 1, 0)) + chunk("BODY", "")),
         "Error: Picture too wide!\n"},
        {"absurd size", form("PBM ", chunk("BMHD", bmhd(65535, 65535, 1)) + chunk("BODY", "")),
         "Error: Picture too wide!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b;
        read(c.file, b);
        EXPECT_EQ(b.block, nullptr);
        EXPECT_EQ(b.printed, c.printed);
    }
}

// A height the program's signed 16-bit sizes can't hold must not slip past the size test.
TEST(IffDeathTest, TallerThanTheTallestModeEndsWithTheSizeMessage) {
    support::ScratchDir dir(false);
    // 481 is one row over the limit; 40000 read as a signed 16-bit number is -25536, which a
    // signed comparison would let pass.
    for (unsigned h : {481u, 40000u}) {
        SCOPED_TRACE(h);
        dir.write("tall.lbm", form("PBM ", chunk("BMHD", bmhd(8, h, 1)) + chunk("BODY", "")));
        // The statement runs in a child process, and gtest matches the child's stderr, so stdout
        // is sent there first. If Readiff returned, exit(1) would fail the test: status 0 has to
        // come from Readiff ending the program itself.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                Readiff(dir.file("tall.lbm").c_str());
                exit(1);
            },
            ::testing::ExitedWithCode(0), "\nSorry, file is too big for Mode-X\\.\\.\\.\n\n");
    }
}

// An odd 639 is padded to 640 in the file, so both widths fill the buffer to its last byte.
TEST_F(Iff, WidestRowsFillTheRowBuffer) {
    for (unsigned w : {639u, 640u}) {
        SCOPED_TRACE(w);
        Source s = make_source(w, 2, 256, true);
        Block b;
        read(pbm_file(s), b);
        ASSERT_NE(b.block, nullptr) << b.printed;
        EXPECT_EQ(b.pixels(), s.pixels);
    }
}

// 0x81 (-127) repeats 128 times and 0xA1 (-95) 96 times, which leaves 32 bytes free in the row.
// Each crossing, one a repeat and one a literal, brings 128, so 96 must be dropped without
// reaching the second row, which has to be all 6s.
TEST_F(Iff, RunsPastAFullWidthRowStayInTheRowBuffer) {
    const std::string to_608 = "\x81\x05\x81\x05\x81\x05\x81\x05\xA1\x05"_b;  // 4 x 128 + 96
    const std::string second_row = "\x81\x06\x81\x06\x81\x06\x81\x06\x81\x06"_b;
    Bytes expected(640, 5);
    expected.resize(1280, 6);
    for (const std::string& crossing : {"\x81\x05"_b, "\x7F"_b + std::string(128, '\x05')}) {
        Block b;
        read(form("PBM ", chunk("BMHD", bmhd(640, 2, 1)) + chunk("BODY", to_608 + crossing + second_row)), b);
        ASSERT_NE(b.block, nullptr) << b.printed;
        EXPECT_EQ(b.pixels(), expected);
    }
}

// Silence matters because the caller prints its own message for a null result.
TEST_F(Iff, MissingFileGivesNullSilently) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Readiff(dir.file("none.lbm").c_str()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The file is opened for reading and writing, so one the user may only read is not shown.
TEST_F(Iff, ReadOnlyFileLoads) {
    dir.write("ro.lbm", pbm_file(make_source(4, 4, 16, false)));
    std::string path = dir.file("ro.lbm");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The other user must be able to pass through the scratch directory to reach the file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Root may write any file: the check runs as an unprivileged user then, for whom the file
    // can only be read.
    support::RunResult r = support::run(
        [&] {
            // The exit codes tell the outcomes apart: 2 and 4 mean that this user can't read the
            // file or may write it, so the check doesn't apply; 1 means that the picture didn't
            // load, and 0 that it came back as 4 x 4.
            FILE* f = fopen(path.c_str(), "rb");
            if (f == nullptr) _exit(2);
            fclose(f);
            if (access(path.c_str(), W_OK) == 0) _exit(4);
            uint8_t* block = Readiff(path.c_str());
            _exit(block != nullptr && block[0] == 4 && block[2] == 4 ? 0 : 1);
        },
        {.uid = geteuid() == 0 ? 65534 : -1});
    ASSERT_FALSE(r.timed_out);
    // Has to come before the skip below, which would otherwise take a crash for a missing user.
    ASSERT_LT(r.status, 128) << "ended by a signal";
    if (r.status >= 2) GTEST_SKIP() << "no user who may read the file but not write it";
    EXPECT_EQ(r.status, 0);
}

// The real program, in mode 0 (320 x 200) on the headless host: the frame it shows holds the
// picture in its colours and colour 0 beyond it; the grab rectangle's outline at (150, 85) is
// left out of the comparison.
TEST(IffShown, RealProgramShowsThePicture) {
    support::ScratchDir dir;
    // Three columns and one row smaller than the screen, so that the area beyond the picture is
    // checked too.
    Source s = make_source(317, 199, 256, true);
    dir.write("pic.lbm", pbm_file(s));

    const auto [r, shot] = support::show_in_320x200(dir, "pic.lbm");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Your file has 317x199 pixels."), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);

    // Colour 0 of this cmap is (0, 255, 0), so an area left black beyond the picture would count
    // as wrong. Colours lose their low two bits and are widened again, as on the way to the
    // screen.
    auto expected = [&](int x, int y) {
        uint8_t index = static_cast<unsigned>(x) < s.w && y < static_cast<int>(s.h) ? s.pixels[y * s.w + x] : 0;
        uint32_t rgb = 0;
        for (int k = 0; k < 3; k++)
            rgb = rgb << 8 | pc::vga::widen(s.cmap[3 * index + k] >> 2);
        return rgb;
    };
    long wrong = support::wrong_pixels(shot, 320, 200, expected, {150, 85, 20, 30});
    EXPECT_EQ(wrong, 0);
}

// Readiff's own line comes first, then the program's.
TEST(IffShown, RealProgramReportsARefusedFile) {
    support::ScratchDir dir;
    dir.write("pic.lbm", form("ILBM", chunk("BMHD", bmhd(4, 2, 1))));
    support::RunOptions options;
    options.args = {"pic.lbm"};
    options.cwd = dir.path();
    support::RunResult r = support::run(options);
    // A refused picture still ends with status 0, so only the text tells it from a success.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Error: Not form PBM!\n\n\nUnable to load PIC.LBM ...\n"), std::string::npos) << r.out;
}

}  // namespace
