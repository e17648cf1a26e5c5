// The readers called as the cutter and the sheet tool call them: what they return, in one
// process, bad pictures and good ones in turn; the caller's size limit; files closed on every
// path; GIF89a taken when asked, held against giflib.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loaders/gif_streams.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "platform/host/names.h"
#include "support/formats.h"
#include "support/require.h"
#include "support/run.h"

using namespace formats;

namespace {

using Bytes = std::vector<uint8_t>;

// Built from the iterators, so zero bytes in the data are kept.
std::string bytes_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A GIF87a of w x h pixels at code size 8, its global map entry i = (i, 255 - i, i * 7).
std::string gif_of(int w, int h, const Bytes& pixels, const std::string& signature = "GIF87a",
                   const std::string& before_image = "") {
    // The casts keep the low 8 bits, so i * 7 wraps: entry 40 is (40, 215, 24). gif_palette() must
    // follow the same formula.
    std::string map;
    for (int i = 0; i < 256; i++)
        map += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 7)};
    // 0xF7 announces a global map of 256 entries, which has to match the 768 bytes in map.
    // Extensions go between the map and the image, where they apply to that image; the final
    // semicolon is the GIF trailer.
    return screen(signature, w, h, 0xF7) + map + before_image + image_at(0, 0, w, h) + "\x08" + lzw_encode(pixels, 8) +
           ";";
}

// The map of gif_of as the reader returns it, 8-bit values shifted down to 6 bits: entry 40, (40,
// 215, 24), becomes (10, 53, 6).
Bytes gif_palette() {
    Bytes p;
    for (int i = 0; i < 256; i++)
        for (int v : {i, 255 - i, (i * 7) & 0xFF})
            p.push_back(static_cast<uint8_t>(v >> 2));
    return p;
}

Bytes palette_of(const Picture& p) { return Bytes(p.palette, p.palette + 768); }

// A Graphic Control Extension: flags (bit 0: transparent), delay, transparent index.
std::string graphic_control(int flags, int index) {
    // The two delay bytes and the terminator are zeros, so they need explicit lengths to get into
    // the string. The index is stored as one byte and must lie in 0 to 255.
    return std::string("\x21\xF9\x04", 3) + static_cast<char>(flags) + std::string("\x00\x00", 2) +
           static_cast<char>(index) + std::string(1, '\0');
}

class ReadPicture : public ::testing::Test {
protected:
    // Returns the full path, so a call can stand directly as the argument of read_picture_file.
    std::string put(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return dir.file(name);
    }
    support::ScratchDir dir{false};
};

TEST_F(ReadPicture, BadPicturesThenGoodOnesInOneProcess) {
    // What the grabber keeps stays as it was: the readers touch no global.
    std::memset(colordat, 0x5A, sizeof colordat);
    // The same 12 x 7 pixels serve the bad files and the good ones, so the good formats can share
    // a single expected result.
    const Bytes pixels = pattern_pixels(12, 7);
    const Bytes palette = distinct_palette();
    Bytes file_rgb(768);
    // Widens 6-bit values to the 8 bits a file holds; a reader that shifts down by 2 gets the
    // original back. This needs palette values below 64, as larger ones would lose their top bits.
    for (int i = 0; i < 768; i++)
        file_rgb[i] = static_cast<uint8_t>(palette[i] << 2);

    // A damaged IFF whose first row fills the row buffer with 9s before its second row fails.
    const std::string damaged_iff =
        form("PBM ", chunk("BMHD", bmhd(600, 2, 1)) + chunk("CMAP", bytes_of(file_rgb)) +
                         chunk("BODY", std::string("\xB5\x09\x81\x09\x81\x09\x81\x09\x81\x09\x7F\x01", 12)));
    const struct {
        const char* name;
        std::string file;
        const char* failure;
    } bad[] = {
        {"bad.pcx", pcx_header(11, 6, 0, 0, "\x0A\x03\x01\x08") + palette_tail(file_rgb),
         "\nNot a valid PCX file \n\n"},
        {"bad.lbm", damaged_iff, "Error: Bad  Picture File!\n"},
        {"bad.gif", gif_of(12, 7, pixels, "GIF89a"), "\nInvalid file...\n"},
        {"bad.pix", pix_header(12, 0) + pix_record(12, 0, palette, {}), "\nPicture could not be loaded...\n"},
    };
    // Failures must come back as results, since a reader that ended the process would take the
    // rest of the test with it. Only the beginning of the message is compared, and a failed read
    // must hand out no pixels.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        const PictureRead read = read_picture_file(put(b.name, b.file));
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.failure.starts_with(b.failure)) << read.failure;
        EXPECT_TRUE(read.picture.pixels.empty());
    }

    // A plain IFF row cut short keeps what the row buffer held before it: nothing of the
    // damaged picture above.
    const PictureRead cut =
        read_picture_file(put("cut.lbm", form("PBM ", chunk("BMHD", bmhd(4, 1, 0)) + "BODY" + be32(4) + "\x01\x02")));
    // The BODY header is put together by hand to claim 4 bytes where only 2 follow. The read still
    // succeeds, and the two missing pixels are 0 rather than the 9s of the damaged file.
    ASSERT_TRUE(cut.ok) << cut.failure;
    EXPECT_EQ(cut.picture.pixels, (Bytes{1, 2, 0, 0}));
    // Rows of no pixels: a picture with none.
    const PictureRead no_columns =
        read_picture_file(put("empty.lbm", form("PBM ", chunk("BMHD", bmhd(0, 5, 0)) + chunk("BODY", ""))));
    // Width 0 is a success for the IFF reader, unlike for the PCX and PIX readers, which refuse it
    // in the test of closed files below.
    ASSERT_TRUE(no_columns.ok) << no_columns.failure;
    EXPECT_EQ(no_columns.picture.height, 5);
    EXPECT_TRUE(no_columns.picture.pixels.empty());

    // An empty palette means that it is not compared. The PCX entry needs this because read_pcx
    // divides by 4.047: a 1 widened to 4 would come back as 0, so file_rgb does not lead back to
    // palette.
    const struct {
        const char* name;
        std::string file;
        Bytes palette;
    } good[] = {
        {"good.pcx", pcx_header(11, 6) + pcx_rows(pixels, 12, 7, 12) + palette_tail(file_rgb), {}},
        {"good.lbm",
         form("PBM ", chunk("BMHD", bmhd(12, 7, 1)) + chunk("CMAP", bytes_of(file_rgb)) +
                          chunk("BODY", pbm_body(pixels, 12, 7, true))),
         palette},
        {"good.gif", gif_of(12, 7, pixels), gif_palette()},
        {"good.pix", standard_pix(12, 7, palette, pixels), palette},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.name);
        const PictureRead read = read_picture_file(put(g.name, g.file));
        ASSERT_TRUE(read.ok) << read.report << read.failure;
        EXPECT_EQ(read.failure, "");
        EXPECT_EQ(read.picture.width, 12);
        EXPECT_EQ(read.picture.height, 7);
        EXPECT_EQ(read.picture.pixels, pixels);
        // -1 stands for no transparent colour, which is what these files must give; 0 would be a
        // valid index.
        EXPECT_EQ(read.picture.transparent, -1);
        if (!g.palette.empty()) {
            EXPECT_EQ(palette_of(read.picture), g.palette);
        }
    }
    // Checked after all the reads, failed and successful, so a write to the global palette by any
    // of them shows here.
    EXPECT_EQ(Bytes(colordat, colordat + 768), Bytes(768, 0x5A));
}

// 400 columns are too many for the default limit but far below the 16384 set for the cutter. The
// same file is read both ways, so only the options can account for the different outcome.
TEST_F(ReadPicture, TheSizeLimitIsTheCallers) {
    const Bytes pixels = pattern_pixels(400, 300);
    const Bytes palette = distinct_palette();
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"big.pcx", pcx_header(399, 299) + pcx_rows(pixels, 400, 300, 400) + palette_tail({})},
        {"big.gif", gif_of(400, 300, pixels)},
        {"big.pix", standard_pix(400, 300, palette, pixels)},
        {"big.lbm", form("PBM ", chunk("BMHD", bmhd(400, 300, 1)) + chunk("BODY", pbm_body(pixels, 400, 300, true)))},
    };
    ReadOptions cutter;
    cutter.limit = {16384, 16384};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = put(c.name, c.file);
        const PictureRead screen_sized = read_picture_file(path);
        EXPECT_FALSE(screen_sized.ok);
        EXPECT_EQ(screen_sized.failure, "\nSorry, file is too big for Mode-X...\n\n");
        EXPECT_TRUE(screen_sized.ends_through_adios);

        const PictureRead read = read_picture_file(path, cutter);
        ASSERT_TRUE(read.ok) << read.report << read.failure;
        EXPECT_EQ(read.picture.width, 400);
        EXPECT_EQ(read.picture.height, 300);
        EXPECT_EQ(read.picture.pixels, pixels);
    }
    // The IFF reader's rows still fit its row buffer, whatever the caller takes.
    const PictureRead wide = read_picture_file(
        put("wide.lbm", form("PBM ", chunk("BMHD", bmhd(642, 1, 0)) + chunk("BODY", std::string(642, '\0')))), cutter);
    // 642 columns are well within the cutter's 16384, so this refusal comes from the reader's own
    // bound and raising the limit does not lift it.
    EXPECT_TRUE(wide.failure.starts_with("Error: Picture too wide!\n")) << wide.failure;
}

TEST_F(ReadPicture, AChunkOfTheLargestOddSizeIsSkippedWhole) {
    // 0xFFFFFFFF made even is 2^32: the walk passes the end of the file, and the picture hidden
    // in the chunk's data is not read, as it would be if the size wrapped to 0.
    const std::string hidden = chunk("BMHD", bmhd(2, 1, 0)) + chunk("BODY", "\x05\x06");
    // The size is written by hand because chunk() would store the real one. The hidden chunks form
    // a complete 2 x 1 picture, so a walk that landed on them would succeed instead of reporting
    // that there is none.
    const PictureRead read = read_picture_file(put("odd.lbm", form("PBM ", "ANNO" + be32(0xFFFFFFFF) + hidden)));
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.failure.starts_with("Error: No picture in file!\n")) << read.failure;
}

// Counts the entries of /proc/self/fd, which exists on Linux. The directory's own descriptor is
// counted as well, so the number is one too high but equally so in each call: use it only to
// compare two calls.
int open_descriptors() {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        count += e->d_name[0] != '.';
    closedir(d);
    return count;
}

TEST_F(ReadPicture, EveryFileIsClosedOnEveryPath) {
    const Bytes palette = distinct_palette();
    const Bytes pixels = pattern_pixels(4, 2);
    const std::string pcx_ok = pcx_header(3, 1) + pcx_rows(pixels, 4, 2, 4) + palette_tail({});
    // The names carry meaning: a file that must be read starts with "ok.", and the loop expects
    // failure for the others. The bad files stop the readers at different depths: short.gif ends
    // inside the 13 bytes of signature and screen descriptor, and the BODY of run.lbm announces 4
    // literal bytes (0x03) but holds one.
    const struct {
        const char* name;
        std::string file;  // "-": no such file
    } cases[] = {
        {"missing.pcx", "-"},
        {"sum.pcx", pcx_header(3, 1, 0, 0, "\x0A\x05\x01\x04")},
        {"empty.pcx", pcx_header(-1, 1)},
        {"big.pcx", pcx_header(400, 1)},
        {"ok.pcx", pcx_ok},
        {"missing.pix", "-"},
        {"magic.pix", "QX"},
        {"zero.pix", pix_header(0, 2)},
        {"big.pix", pix_header(400, 2)},
        {"ok.pix", standard_pix(4, 2, palette, pixels)},
        {"missing.gif", "-"},
        {"89a.gif", gif_of(4, 2, pixels, "GIF89a")},
        {"short.gif", gif_of(4, 2, pixels).substr(0, 12)},
        {"big.gif", gif_of(400, 2, Bytes(800))},
        {"ok.gif", gif_of(4, 2, pixels)},
        {"missing.lbm", "-"},
        {"form.lbm", "LIST"},
        {"ilbm.lbm", form("ILBM", "")},
        {"wide.lbm", form("PBM ", chunk("BMHD", bmhd(700, 1, 0)))},
        {"tall.lbm", form("PBM ", chunk("BMHD", bmhd(4, 500, 0)))},
        {"nobody.lbm", form("PBM ", chunk("BMHD", bmhd(4, 2, 0)))},
        {"run.lbm", form("PBM ", chunk("BMHD", bmhd(4, 2, 1)) + chunk("BODY", "\x03\x01"))},
        {"ok.lbm", form("PBM ", chunk("BMHD", bmhd(4, 2, 0)) + chunk("BODY", bytes_of(pixels)))},
        {"picture.jpg", "-"},
    };
    // Taken before the first read and compared after each one, so a descriptor left open is
    // reported under the case that leaked it.
    const int before = open_descriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.file == "-" ? dir.file(c.name) : put(c.name, c.file);
        const PictureRead read = read_picture_file(path);
        EXPECT_EQ(read.ok, std::string(c.name).starts_with("ok.")) << read.failure;
        EXPECT_EQ(open_descriptors(), before);
    }
}

TEST_F(ReadPicture, NamesInTheLinesAreMarkedForTheGrabberAndPlainForOtherTools) {
    // The escape byte makes the name unfit to print as it is, so the message must hold the form
    // that host::shown_name gives.
    const std::string name = "m\x1b[31mx.pcx";
    const PictureRead read = read_picture_file(dir.file(name));
    std::string upper = dir.file(name);
    // Changes the string in place. The expected text is upper-cased first and passed to shown_name
    // afterwards, and the marks go around that result.
    upper_case(upper.data());
    const std::string shown = host::shown_name(upper);
    EXPECT_EQ(read.failure, "\nCan't find " + std::string(1, host::kVerbatimOn) + shown +
                                std::string(1, host::kVerbatimOff) + " ...\n");
    // Removing the marks must leave the rest of the message as it was, including the shown form of
    // the name.
    EXPECT_EQ(without_name_marks(read.failure), "\nCan't find " + shown + " ...\n");

    // The GIF report's first line begins with the name.
    const PictureRead gif = read_picture_file(put("p.gif", "GIF89a"));
    upper = dir.file("p.gif");
    upper_case(upper.data());
    EXPECT_EQ(without_name_marks(gif.report), host::shown_name(upper) + " is not a GIF87a file.\n");
}

// The index counts only if bit 0 of the flags is set, so flags 0 with index 77 gives -1. Of two
// extensions before the image the later one wins, 200 over 3; 200 also shows that an index above
// 127 does not come back negative.
TEST_F(ReadPicture, Gif89aIsTakenOnlyWhenAsked) {
    const Bytes pixels = pattern_pixels(6, 3);
    ReadOptions cutter;
    cutter.accept_gif89a = true;
    const struct {
        const char* what;
        std::string extensions;
        int transparent;
    } cases[] = {
        {"no extension", "", -1},
        {"transparent index", graphic_control(1, 77), 77},
        {"flag clear", graphic_control(0, 77), -1},
        {"the last one before the image", graphic_control(1, 3) + graphic_control(1, 200), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = put("t.gif", gif_of(6, 3, pixels, "GIF89a", c.extensions));
        // Without the option the same file must be refused, whatever extensions it has.
        const PictureRead refused = read_picture_file(path);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.failure, "\nInvalid file...\n");
        const PictureRead read = read_picture_file(path, cutter);
        ASSERT_TRUE(read.ok) << read.report << read.failure;
        EXPECT_EQ(read.picture.pixels, pixels);
        EXPECT_EQ(read.picture.transparent, c.transparent);
    }
    // One after the first image belongs to another frame.
    const std::string later = gif_of(6, 3, pixels, "GIF89a");
    // Takes off the trailer, appends an extension after the image and closes the file again. Its
    // flag is set, so index 9 would be reported if the reader went on applying extensions after
    // the first image.
    const PictureRead read =
        read_picture_file(put("l.gif", later.substr(0, later.size() - 1) + graphic_control(1, 9) + ";"), cutter);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.picture.transparent, -1);
}

// Pillow writes a GIF89a when the picture has a transparent colour, interlaced unless told
// otherwise: its first image is what giflib decodes, the transparent index the one Pillow was
// given.
TEST_F(ReadPicture, Gif89aFromPillowIsReadAsGiflibReadsIt) {
#ifndef TOLVAR_HAVE_GIFLIB
    TOLVAR_MISSING("giflib (apt-get install libgif-dev)");
#else
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        TOLVAR_MISSING("Pillow (apt-get install python3-pil)");
    // Arguments are the target path, the height and "1" for interlacing. Turning optimize off
    // matters for the check below: the palette must stay at 256 entries for the fixed offset to
    // hold.
    dir.write("make.py", R"(import sys
from PIL import Image
w, h = 37, int(sys.argv[2])
im = Image.new("P", (w, h))
im.putpalette([v for i in range(256) for v in (i, (i * 3) % 256, 255 - i)])
im.putdata([(x * 7 + y * 13) % 256 for y in range(h) for x in range(w)])
im.save(sys.argv[1], "GIF", transparency=42, optimize=False, interlace=sys.argv[3] == "1")
)");
    // Pillow interlaces pictures of 16 rows or more.
    for (auto [height, interlaced] :
         {std::pair{23, true}, std::pair{16, true}, std::pair{31, true}, std::pair{23, false}}) {
        // Interlaced rows are stored in four passes: every 8th row from 0, every 8th from 4, every
        // 4th from 2, then the odd rows. For 23 rows that is 3 + 3 + 6 + 11, for 16 rows 2 + 2 + 4
        // + 8, and for 31 rows 4 + 4 + 8 + 15, so the passes end at different distances from the
        // bottom.
        SCOPED_TRACE(std::to_string(height) + (interlaced ? " rows, interlaced" : " rows"));
        ASSERT_EQ(std::system(("/usr/bin/python3 " + dir.file("make.py") + " " + dir.file("pillow.gif") + " " +
                               std::to_string(height) + (interlaced ? " 1" : " 0"))
                                  .c_str()),
                  0);
        const std::string file = dir.read("pillow.gif");
        // 781 is 6 bytes of signature, 7 of screen descriptor and 768 of colour map. The 8 bytes
        // of the Graphic Control Extension follow, then the image descriptor, whose byte 9 holds
        // the interlace flag 0x40. The offset is right only for exactly this layout.
        ASSERT_EQ((static_cast<uint8_t>(file.at(781 + 8 + 9)) & 0x40) != 0, interlaced)
            << "Pillow did not write what is asked";
        ASSERT_EQ(file.substr(0, 6), "GIF89a");
        const gift::Reference ref = gift::giflib_decode(file);
        ASSERT_TRUE(ref.ok);
        // Must come before images[0] is used below.
        ASSERT_FALSE(ref.images.empty());

        ReadOptions cutter;
        cutter.accept_gif89a = true;
        const PictureRead read = read_picture_file(dir.file("pillow.gif"), cutter);
        ASSERT_TRUE(read.ok) << read.report << read.failure;
        EXPECT_EQ(read.picture.width, ref.width);
        EXPECT_EQ(read.picture.height, ref.height);
        EXPECT_EQ(read.picture.pixels, ref.images[0]);
        EXPECT_EQ(read.picture.transparent, 42);
        // Starts as zeros, so entries that giflib's map does not have are expected to be black in
        // the reader's palette. The 8-bit values are shifted down to the 6 bits the reader
        // returns.
        Bytes palette(768, 0);
        for (size_t i = 0; i < ref.palette.size(); i++)
            palette[i] = static_cast<uint8_t>(ref.palette[i] >> 2);
        EXPECT_EQ(palette_of(read.picture), palette);
    }
#endif
}

}  // namespace
