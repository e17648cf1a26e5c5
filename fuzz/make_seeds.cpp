// Writes the fuzzers' corpus kept in the tree (fuzz/corpus): make_seeds DIR fills DIR/{delzw,gif,
// pcx,iff,pix,pipeline} with small valid seed files and with reproducers of past faults
// (regress_*). The files are built byte by byte by the tests' own writers (tests/support/formats),
// the GIF raster data by their small LZW encoder; tools/fuzz.sh adds some from Debian's encoders.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/formats.h"

namespace {

using namespace formats;
using Bytes = std::string;

// A test picture: diagonal bands with runs, so that both LZW strings and RLE runs occur.
std::vector<uint8_t> picture(int w, int h, int colours) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px.push_back(static_cast<uint8_t>((x / 3 + y) % colours));
    return px;
}

std::vector<uint8_t> palette(int entries, int scale) {
    std::vector<uint8_t> p;
    for (int i = 0; i < entries; i++)
        for (int c = 0; c < 3; c++)
            p.push_back(static_cast<uint8_t>((i * scale + c * 40) & 0xFF));
    return p;
}

Bytes as_string(const std::vector<uint8_t>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// A GIF87a file with one image per entry of `images` (left, top, width, height, flags).
Bytes gif(int w, int h, int bits, const std::vector<std::vector<int>>& images, bool extension, int block) {
    Bytes f = screen("GIF87a", w, h, 0x80 | (bits - 1) << 4 | (bits - 1)) + as_string(palette(1 << bits, 7));
    if (extension) f += "!\xFE" + sub_blocks("made for the fuzzer", 8);
    for (const auto& im : images) {
        f += image_at(im[0], im[1], im[2], im[3], im[4]);
        if (im[4] & 0x80) f += as_string(palette(1 << ((im[4] & 7) + 1), 3));
        int n = bits < 2 ? 2 : bits;
        f += static_cast<char>(n) + lzw_encode(picture(im[2], im[3], 1 << bits), n, {.block = block});
    }
    return f + ';';
}

// A decompression bomb kept short for the corpus, so that fuzzing from it stays fast: the chain
// of ever longer strings up to code `last`, nothing repeated.
Bytes gif_bomb(int w, int h, int last) {
    return screen("GIF87a", w, h, 0x91) + as_string(palette(4, 7)) + image_at(0, 0, w, h) + lzw_bomb(0, last) + ';';
}

Bytes pix(int w, int h) { return standard_pix(w, h, palette(256, 1), picture(w, h, 256)); }

Bytes pcx(int w, int h) {
    const int bytes_per_line = w + (w & 1);
    return pcx_header(w - 1, h - 1, 0, 0, "\x0A\x05\x01\x08", bytes_per_line) +
           pcx_rows(picture(w, h, 200), w, h, bytes_per_line) + palette_tail(palette(256, 1));
}

// An IFF "PBM " file; compressed rows use literal, repeat and no-op control bytes.
Bytes iff(int w, int h, bool compressed, int colours) {
    Bytes body = pbm_body(picture(w, h, colours), w, h, compressed);
    if (compressed) body = '\x80' + body;  // a no-op control byte
    return form("PBM ", chunk("BMHD", bmhd(w, h, compressed ? 1 : 0, 320, 200)) +
                            chunk("CMAP", as_string(palette(colours, 5))) + chunk("DPPS", Bytes(5, 'x')) +
                            chunk("BODY", body));
}

extern "C" void png_to_bytes(png_structp png, png_bytep data, size_t length) {
    static_cast<Bytes*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
extern "C" void png_flush_nothing(png_structp) {}

// A PNG of w x h pixels through libpng, stored without compression so that the bytes are the same
// with every zlib: colour type 3 (indexed, `entries` palette entries) or another, at `depth` bits.
Bytes png(int w, int h, int colour_type, int depth, int entries, bool interlaced, bool trns) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p)) != 0) {
        png_destroy_write_struct(&p, &info);
        return "";
    }
    png_set_write_fn(p, &out, png_to_bytes, png_flush_nothing);
    png_set_compression_level(p, 0);
    png_set_IHDR(p, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    png_byte alpha[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)};
        alpha[i] = static_cast<png_byte>(i == 1 ? 0 : 255);
    }
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(p, info, colours, entries);
    if (trns) png_set_tRNS(p, info, alpha, 2, nullptr);
    png_write_info(p, info);
    const int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    const size_t row_bytes = (static_cast<size_t>(w) * channels * depth + 7) / 8;
    std::vector<png_byte> rows(row_bytes * static_cast<size_t>(h));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<png_byte>(i * 7 % (colour_type == PNG_COLOR_TYPE_PALETTE && depth == 8 ? entries : 256));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y)
        pointers.push_back(rows.data() + row_bytes * static_cast<size_t>(y));
    png_write_image(p, pointers.data());
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

void put(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    FILE* f = fopen((dir / name).c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds DIR\n");
        return 1;
    }
    std::filesystem::path out = argv[1];

    std::map<std::string, Bytes> gifs = {
        {"plain.gif", gif(12, 8, 2, {{0, 0, 12, 8, 0}}, false, 255)},
        {"colours256.gif", gif(40, 30, 8, {{0, 0, 40, 30, 0}}, false, 255)},
        {"two_images_ext.gif", gif(9, 5, 3, {{0, 0, 9, 5, 0}, {2, 1, 4, 3, 0x40}}, true, 7)},
        {"local_map.gif", gif(7, 7, 4, {{0, 0, 7, 7, 0x83}}, false, 3)},
    };
    // The conversion writes no more than the PIX reader reads, whatever the stream yields.
    // 245,000 pixels: more than the largest screen holds.
    gifs["regress_bomb.gif"] = gif_bomb(360, 480, 705);
    gifs["regress_bomb_too_wide.gif"] = gif_bomb(361, 200, 705);
    Bytes tiny = gif(4, 2, 2, {{0, 0, 4, 2, 0}}, false, 255);
    tiny.pop_back();  // the terminator
    for (int i = 0; i < 300; i++)
        tiny += image_at(0, 0, 1, 1) + '\x02' + lzw_encode({3}, 2);
    gifs["regress_tiny_images.gif"] = tiny + ';';
    for (const auto& [name, bytes] : gifs) {
        put(out / "gif", name, bytes);
        put(out / "pipeline", name, Bytes(1, '\x02') + bytes);
    }

    // delzw: code size byte, then the sub-blocks and the terminator.
    put(out / "delzw", "size8.bin", '\x08' + lzw_encode(picture(20, 20, 256), 8));
    put(out / "delzw", "size2_small_blocks.bin", '\x02' + lzw_encode(picture(64, 16, 4), 2, {.block = 5}));
    put(out / "delzw", "size5_full_table.bin", '\x05' + lzw_encode(picture(200, 60, 32), 5));

    // A full table of ever longer strings, the longest repeated: 8.6 million pixels.
    put(out / "delzw", "regress_bomb.bin", lzw_bomb(50));

    // With bit 4, the output kept as a companion keeps it: long strings of several colours that
    // leave the history (rows of 400 in eight colours, moved on by one every 20 rows, and a full
    // table without a clear), and the bomb, which outgrows what may be kept.
    std::vector<uint8_t> bands;
    for (int i = 0; i < 1200000; i++)
        bands.push_back(static_cast<uint8_t>((i % 400 / 50 + i / 8000) % 8));
    put(out / "delzw", "kept_bands.bin", '\x13' + lzw_encode(bands, 3, {.clear_when_full = false}));
    Bytes kept_bomb = lzw_bomb(50);
    kept_bomb[0] = static_cast<char>(kept_bomb[0] | 0x10);
    put(out / "delzw", "kept_bomb.bin", kept_bomb);

    std::map<std::string, Bytes> pcxs = {{"small.pcx", pcx(16, 6)}, {"odd.pcx", pcx(7, 5)}};
    std::map<std::string, Bytes> iffs = {{"plain_odd.lbm", iff(3, 4, false, 16)},
                                         {"packed.lbm", iff(21, 6, true, 256)}};
    std::map<std::string, Bytes> pixs = {{"small.pix", pix(8, 4)}, {"one.pix", pix(1, 1)}};
    // Headers the size test refuses before anything is allocated or read.
    pixs["regress_huge_header.pix"] = pix(0, 0).replace(2, 4, le16(32767) + le16(32767));
    pixs["regress_400x0.pix"] = pix(0, 0).replace(2, 2, le16(400));
    for (const auto& [name, bytes] : pcxs) {
        put(out / "pcx", name, bytes);
        put(out / "pipeline", name, Bytes(1, '\x01') + bytes);
    }
    for (const auto& [name, bytes] : iffs) {
        put(out / "iff", name, bytes);
        put(out / "pipeline", name, Bytes(1, '\x00') + bytes);
    }
    for (const auto& [name, bytes] : pixs) {
        put(out / "pix", name, bytes);
        put(out / "pipeline", name, Bytes(1, '\x03') + bytes);
    }

    // PNG: every indexed depth, a short palette, tRNS, interlacing, and the kinds refused.
    const std::map<std::string, Bytes> pngs = {
        {"indexed1.png", png(13, 3, PNG_COLOR_TYPE_PALETTE, 1, 2, false, false)},
        {"indexed2.png", png(9, 4, PNG_COLOR_TYPE_PALETTE, 2, 4, false, true)},
        {"indexed4.png", png(7, 5, PNG_COLOR_TYPE_PALETTE, 4, 16, true, false)},
        {"indexed8_short.png", png(16, 6, PNG_COLOR_TYPE_PALETTE, 8, 40, false, false)},
        {"grey.png", png(6, 6, PNG_COLOR_TYPE_GRAY, 8, 0, false, false)},
        {"rgb.png", png(5, 3, PNG_COLOR_TYPE_RGB, 8, 0, true, false)},
    };
    for (const auto& [name, bytes] : pngs)
        put(out / "png", name, bytes);
    return 0;
}
