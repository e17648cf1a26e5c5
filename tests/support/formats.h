#pragma once
// Picture files and GIF raster data written byte by byte, for the tests and for the fuzzers'
// corpus (fuzz/make_seeds.cpp builds it from these too): each piece of a format on its own, so
// that a test can put a damaged file together from good pieces and one bad one. Nothing here
// needs the program or GoogleTest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace formats {

// 16-bit words (the low 16 bits of v) and a 32-bit big-endian word.
std::string le16(int v);
std::string be16(int v);
std::string be32(uint32_t v);

// ---- GIF ----

// Cuts data into sub-blocks of at most `block` bytes and adds the zero-length terminator.
std::string sub_blocks(const std::string& data, int block = 255, bool terminate = true);

// Packs (code, width) pairs least significant bit first.
std::string pack_bits(const std::vector<std::pair<int, int>>& codes);

// Codes of a hand-made stream at code size n, each read at the width a decoder has at that
// point (the width follows the table, which grows by one entry per code after the first code
// after a clear).
std::string code_stream(int n, const std::vector<int>& codes);

struct LzwOptions {
    bool clear_first = true;      // start with a clear code
    bool clear_when_full = true;  // a clear code once a code finds the table's 4096 entries taken
    int block = 255;              // sub-block size
};

// Raster data (sub-blocks and terminator, no code size byte) for pixels at code size n: a small
// LZW encoder, which can also leave a full table without a clear code, as no common encoder does.
std::string lzw_encode(const std::vector<uint8_t>& pixels, int n, LzwOptions o = {});

// Raster data at code size 2, code size byte included, that expands as a decompression bomb
// does: a chain of strings each one pixel longer than the one before, up to the string of code
// `last` (4095: 4091 pixels, at 12 bits a code), then that string `repeats` times.
std::string lzw_bomb(int repeats, int last = 4095);
int64_t lzw_bomb_pixels(int repeats, int last = 4095);

// The 13-byte header and screen descriptor.
std::string screen(const std::string& signature, int w, int h, int flags, int background = 0, int reserved = 0);

// ',' and the image descriptor.
std::string image_at(int l, int t, int w, int h, int flags = 0);

// A colour map of 2^bits entries with recognisable values.
std::string color_map(int bits);

// ---- PCX ----

// A 128-byte header: the four bytes that are summed, the window, the plane count, the bytes per
// line (the window's width when not given) and zeros for the rest.
std::string pcx_header(int xmax, int ymax, int xmin = 0, int ymin = 0, const std::string& id = "\x0A\x05\x01\x08",
                       int bytes_per_line = -1, int planes = 1);

// Rows of w pixels run-length encoded, runs of up to 63 within a row; each row is followed by
// zero bytes up to bytes_per_line, one token each.
std::string pcx_rows(const std::vector<uint8_t>& pixels, int w, int h, int bytes_per_line);

// The palette marker 12 and 768 palette bytes: rgb, then zeros.
std::string palette_tail(const std::vector<uint8_t>& rgb);

// ---- IFF ----

// A chunk: id, big-endian size, data and the pad byte of an odd size.
std::string chunk(const std::string& id, const std::string& data);
// The FORM chunk around a subtype and its chunks.
std::string form(const std::string& subtype, const std::string& chunks);
// A BMHD of 8 planes, no masking; the page is the picture's size unless given.
std::string bmhd(unsigned w, unsigned h, int compression);
std::string bmhd(unsigned w, unsigned h, int compression, unsigned page_w, unsigned page_h);
// ByteRun1 within one row: repeats of two or more, literals of the rest, at most 128 each.
std::string byterun1(const uint8_t* row, size_t n);
// The BODY of a "PBM " picture: rows stored with an even length (the pad byte of an odd width
// written as 0), each compressed with ByteRun1 when asked.
std::string pbm_body(const std::vector<uint8_t>& pixels, unsigned w, unsigned h, bool compress);

// ---- PIX ----

// The 8-byte file header.
std::string pix_header(unsigned width, unsigned height, const char* magic = "PX");

// An image record: placement, size, 768 palette bytes, pixels.
std::string pix_record(unsigned width, unsigned height, const std::vector<uint8_t>& palette,
                       const std::vector<uint8_t>& pixels);

// A standard PIX file: one record at 0/0 of the header's size.
std::string standard_pix(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels);

// ---- Whole pictures ----
// Each from 6-bit palette values (768) and width x height indices, widened to 8 bits (v << 2)
// where the format stores 8, so that its reader gives the same palette back.

// A GIF87a: global map of 256 entries, one image at code size 8.
std::string standard_gif(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels);
// A PCX of one 8-bit plane, rows run-length encoded, the palette at its end.
std::string standard_pcx(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels);
// An IFF "PBM " picture, its BODY compressed with ByteRun1.
std::string standard_lbm(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels);

// ---- Pictures to put in them ----

// Palette with 256 distinct colours: entry i is (i / 4, (i % 4) x 21, 63 - i / 4).
std::vector<uint8_t> distinct_palette();

// Pixels of a picture in which neighbouring pixels, rows and planes all differ.
std::vector<uint8_t> pattern_pixels(int width, int height);

}  // namespace formats
