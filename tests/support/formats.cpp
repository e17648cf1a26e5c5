/*
 * Builds GIF, PCX, IFF and PIX data as byte strings, plus a palette and pixels to fill them. Small
 * functions write one header, chunk or run of compressed pixels, and the standard_ functions join
 * these into whole pictures. For GIF raster data, codes are first paired with their widths, then
 * packed into bits, then cut into sub-blocks. No state is kept between calls, and sizes are
 * written as given without being checked against the data, so a caller can make them disagree on
 * purpose.
 */
#include "support/formats.h"

#include <algorithm>
#include <map>

namespace formats {

std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string be16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(static_cast<int>(v >> 16)) + be16(static_cast<int>(v & 0xFFFF)); }

// ---- GIF ----

std::string sub_blocks(const std::string& data, int block, bool terminate) {
    // The length goes into one byte, so block has to lie in 1 to 255. With 300 bytes and a block
    // of 255 the output is 255, the first 255 bytes, 45, the rest, then 0. Empty data yields the
    // terminator alone.
    std::string out;
    for (size_t at = 0; at < data.size(); at += block) {
        size_t len = std::min<size_t>(block, data.size() - at);
        out += static_cast<char>(len);
        out += data.substr(at, len);
    }
    if (terminate) out += '\0';
    return out;
}

std::string pack_bits(const std::vector<std::pair<int, int>>& codes) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        // Codes are not masked to their width, so one that is too large would spill into its
        // successor. Fewer than 8 bits are left over from earlier codes here, so widths up to 12
        // fit the accumulator easily. The 3-bit codes 4, 0, 6 make 0x184, written as 0x84 and then
        // 0x01.
        acc |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) out += static_cast<char>(acc & 0xFF);
    return out;
}

std::string code_stream(int n, const std::vector<int>& codes) {
    std::vector<std::pair<int, int>> sized;
    // k is the table entry the decoder fills next, and m is the width it reads with. The codes
    // clear and clear + 1 (the end) are reserved, so entries start at clear + 2.
    int clear = 1 << n, k = clear + 2, m = n + 1;
    bool first = true;
    for (int code : codes) {
        // The code is stored before m changes, because a code can only affect the width of those
        // after it.
        sized.push_back({code, m});
        if (code == clear) {
            k = clear + 2;
            m = n + 1;
            first = true;
        } else if (code != clear + 1) {
            // The increment sits behind the first two tests, so k stops at 4096 and the width at
            // 12. At n = 2, codes 4, 0, 6, 7, 8 take 3, 3, 3, 3 and 4 bits: the 7 raises k to 8,
            // which 3 bits can't hold.
            if (!first && k < 4096 && ++k >= (1 << m) && m < 12) m++;
            first = false;
        }
    }
    return pack_bits(sized);
}

// Greedy matching: cur is the code of the longest known string ending at the current pixel, and it
// is emitted only when the next pixel doesn't extend it. Pixels have to be below 1 << n, or they
// would be taken for the clear code, the end code or a table entry. At n = 2, pixels 1, 1, 1 give
// 4 (clear), 1, 6, 5 (end).
std::string lzw_encode(const std::vector<uint8_t>& pixels, int n, LzwOptions o) {
    const int clear = 1 << n, end = clear + 1;
    std::vector<std::pair<int, int>> out;
    std::map<std::pair<int, int>, int> dict;
    int next = clear + 2;          // the encoder's next code
    int k = clear + 2, m = n + 1;  // the decoder's next code and width, one step behind
    bool first = true;
    auto emit = [&](int code) {
        out.push_back({code, m});
        // The width follows the decoder's k and not next, which is already one further on; using
        // next would widen codes one step too early.
        if (!first && k < 4096 && ++k >= (1 << m) && m < 12) m++;
        first = false;
    };
    auto emit_clear = [&] {
        // The clear code itself still has the old width; only what follows it starts again at n +
        // 1 bits.
        out.push_back({clear, m});
        dict.clear();
        next = k = clear + 2;
        m = n + 1;
        first = true;
    };
    if (o.clear_first) emit_clear();
    if (!pixels.empty()) {
        int cur = pixels[0];
        for (size_t x = 1; x < pixels.size(); x++) {
            auto found = dict.find({cur, pixels[x]});
            if (found != dict.end()) {
                cur = found->second;
                continue;
            }
            emit(cur);
            // Without clear_when_full the dictionary simply stays frozen at 4096 entries, and
            // encoding goes on with the strings it has.
            if (next < 4096)
                dict[{cur, pixels[x]}] = next++;
            else if (o.clear_when_full)
                emit_clear();
            cur = pixels[x];
        }
        emit(cur);
    }
    out.push_back({end, m});
    return sub_blocks(pack_bits(out), o.block);
}

std::string lzw_bomb(int repeats, int last) {
    std::vector<int> codes = {4, 0};
    // Each code here names the entry the decoder is just about to add, which by the LZW rule is
    // the previous string plus its own first pixel. Code 6 therefore gives two pixels, 7 gives
    // three, and so on.
    for (int c = 6; c <= last; c++)
        codes.push_back(c);
    codes.insert(codes.end(), static_cast<size_t>(repeats), last);
    codes.push_back(5);
    return "\x02" + sub_blocks(code_stream(2, codes));
}

int64_t lzw_bomb_pixels(int repeats, int last) {
    // Code c stands for c - 4 pixels; code 0 before them for one.
    return int64_t{last - 4} * (last - 3) / 2 + int64_t{last - 4} * repeats;
}

std::string screen(const std::string& signature, int w, int h, int flags, int background, int reserved) {
    return signature + le16(w) + le16(h) + static_cast<char>(flags) + static_cast<char>(background) +
           static_cast<char>(reserved);
}

std::string image_at(int l, int t, int w, int h, int flags) {
    return "," + le16(l) + le16(t) + le16(w) + le16(h) + static_cast<char>(flags);
}

std::string color_map(int bits) {
    std::string map;
    // Three bytes per entry. As 37 is odd, the byte values repeat only after 256 bytes.
    for (int x = 0; x < 3 << bits; x++)
        map += static_cast<char>((x * 37 + 5) & 0xFF);
    return map;
}

// ---- PCX ----

std::string pcx_header(int xmax, int ymax, int xmin, int ymin, const std::string& id, int bytes_per_line, int planes) {
    std::string h = id + le16(xmin) + le16(ymin) + le16(xmax) + le16(ymax);
    // The header has to reach its full length before the fields at offsets 65 and 66 are set.
    h.resize(128, '\0');
    h[65] = static_cast<char>(planes);
    // xmax and xmin are both inside the window, hence the + 1: 0 to 319 is 320 bytes. Only a
    // negative argument selects this width; 0 is written as given.
    h.replace(66, 2, le16(bytes_per_line >= 0 ? bytes_per_line : xmax - xmin + 1));
    return h;
}

std::string pcx_rows(const std::vector<uint8_t>& pixels, int w, int h, int bytes_per_line) {
    std::string f;
    for (int y = 0; y < h; y++) {
        const uint8_t* row = &pixels[static_cast<size_t>(y) * w];
        for (int x = 0; x < w;) {
            int run = 1;
            while (x + run < w && run < 63 && row[x + run] == row[x])
                run++;
            // A byte with its two top bits set is a count, so a single pixel of 0xC0 or more needs
            // a count of 1 before it. Pixels 5, 5, 5, 200 become C3 05 C1 C8. The limit of 63
            // keeps the run in the lower six bits.
            if (run > 1 || row[x] >= 0xC0) f += static_cast<char>(0xC0 | run);
            f += static_cast<char>(row[x]);
            x += run;
        }
        f.append(static_cast<size_t>(std::max(bytes_per_line - w, 0)), '\0');
    }
    return f;
}

std::string palette_tail(const std::vector<uint8_t>& rgb) {
    std::string p(1, '\x0C');
    p.append(rgb.begin(), rgb.end());
    // Cuts an rgb that is too long as well as filling up a short one.
    p.resize(769, '\0');
    return p;
}

// ---- IFF ----

std::string chunk(const std::string& id, const std::string& data) {
    std::string c = id + be32(static_cast<uint32_t>(data.size())) + data;
    // The pad byte is not counted in the size field: 3 bytes of data give a size of 3 but a chunk
    // of 12 bytes.
    if (data.size() & 1) c += '\0';
    return c;
}

std::string form(const std::string& subtype, const std::string& chunks) {
    // The 4 counts the subtype, which belongs to the contents of the FORM.
    return "FORM" + be32(static_cast<uint32_t>(4 + chunks.size())) + subtype + chunks;
}

std::string bmhd(unsigned w, unsigned h, int compression) { return bmhd(w, h, compression, w, h); }

std::string bmhd(unsigned w, unsigned h, int compression, unsigned page_w, unsigned page_h) {
    std::string b = be16(static_cast<int>(w)) + be16(static_cast<int>(h)) + be16(0) + be16(0);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    b += std::string("\x08\x00", 2) + static_cast<char>(compression) + '\0';  // nPlanes, masking, compression, pad1
    b += be16(0) + "\x0A\x0B" + be16(static_cast<int>(page_w)) +
         be16(static_cast<int>(page_h));  // transparentColor, aspect, page
    return b;
}

std::string byterun1(const uint8_t* row, size_t n) {
    std::string out;
    size_t i = 0;
    while (i < n) {
        size_t r = 1;
        while (i + r < n && r < 128 && row[i + r] == row[i])
            r++;
        if (r >= 2) {
            // As a signed byte this is 1 - r, so 2 repeats are written as 255 and 128 as 129.
            // Bytes 7, 7, 7, 1, 2 become 254, 7, then 1, 1, 2.
            out += static_cast<char>(257 - r);
            out += static_cast<char>(row[i]);
            i += r;
            continue;
        }
        size_t start = i;
        // A literal stops where a repeat of two or more begins, so that the outer loop can encode
        // that as a run.
        while (i < n && i - start < 128 && !(i + 1 < n && row[i + 1] == row[i]))
            i++;
        if (i == start) i++;  // a lone byte just before a repeat
        out += static_cast<char>(i - start - 1);
        out.append(reinterpret_cast<const char*>(row + start), i - start);
    }
    return out;
}

std::string pbm_body(const std::vector<uint8_t>& pixels, unsigned w, unsigned h, bool compress) {
    std::string body;
    size_t stride = w + (w & 1);
    for (unsigned y = 0; y < h; y++) {
        std::vector<uint8_t> row(pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
        row.resize(stride, 0);
        // Rows are compressed one at a time, pad byte included, so no run crosses from one row
        // into the next.
        body += compress ? byterun1(row.data(), stride) : std::string(row.begin(), row.end());
    }
    return body;
}

// ---- PIX ----

std::string pix_header(unsigned width, unsigned height, const char* magic) {
    // magic needs at least two characters. The final zero is added as a char, since an
    // empty-looking string literal would add nothing.
    return std::string(magic, 2) + le16(static_cast<int>(width)) + le16(static_cast<int>(height)) +
           "\xF7" +  // screen flags
           '\0';     // background
}

std::string pix_record(unsigned width, unsigned height, const std::vector<uint8_t>& palette,
                       const std::vector<uint8_t>& pixels) {
    std::string s = le16(0) + le16(0) + le16(static_cast<int>(width)) + le16(static_cast<int>(height));
    s.append(palette.begin(), palette.end());
    s.append(pixels.begin(), pixels.end());
    return s;
}

std::string standard_pix(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels) {
    return pix_header(width, height) + pix_record(width, height, palette, pixels);
}

// ---- Whole pictures ----

namespace {
std::string widened(const std::vector<uint8_t>& palette) {
    std::string rgb;
    // The 6-bit maximum 63 becomes 252, so nothing is lost from the byte.
    for (uint8_t v : palette)
        rgb += static_cast<char>(v << 2);
    return rgb;
}
}  // namespace

std::string standard_gif(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels) {
    return screen("GIF87a", width, height, 0xF7) + widened(palette) + image_at(0, 0, width, height) + "\x08" +
           lzw_encode(pixels, 8) + ";";
}

std::string standard_pcx(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels) {
    const std::string wide = widened(palette);
    // The header takes the last column and row, not the size. Its default bytes per line equals
    // the width passed to pcx_rows, so the rows have no padding.
    return pcx_header(width - 1, height - 1) + pcx_rows(pixels, width, height, width) +
           palette_tail(std::vector<uint8_t>(wide.begin(), wide.end()));
}

std::string standard_lbm(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels) {
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    return form("PBM ", chunk("BMHD", bmhd(w, h, 1)) + chunk("CMAP", widened(palette)) +
                            chunk("BODY", pbm_body(pixels, w, h, true)));
}

// ---- Pictures to put in them ----

std::vector<uint8_t> distinct_palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        // Red and green together determine i, which makes the entries distinct, and no value
        // exceeds 63. Entry 7 is (1, 63, 62).
        p[3 * i] = static_cast<uint8_t>(i / 4);
        p[3 * i + 1] = static_cast<uint8_t>((i % 4) * 21);
        p[3 * i + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    return p;
}

std::vector<uint8_t> pattern_pixels(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 7 + y * 13 + (x >> 5));
    return px;
}

}  // namespace formats
