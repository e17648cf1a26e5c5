// Writes the fuzzers' corpus kept in the tree (fuzz/corpus): make_seeds DIR fills DIR/{delzw,gif,
// pcx,iff,pix,pipeline} with small valid seed files and with reproducers of past faults
// (regress_*). The files are built here byte by byte (tools/fuzz.sh adds some from Debian's
// encoders); the GIF raster data comes from a small LZW encoder of its own.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::string;

Bytes le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
Bytes be16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
Bytes be32(uint32_t v) { return be16(static_cast<int>(v >> 16)) + be16(static_cast<int>(v & 0xFFFF)); }

// A test picture: diagonal bands with runs, so that both LZW strings and RLE runs occur.
Bytes picture(int w, int h, int colours) {
    Bytes px;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) px += static_cast<char>(((x / 3 + y) % colours));
    return px;
}

// Codes packed least significant bit first.
struct CodePacker {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    void put(int code, int width) {
        acc |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    Bytes done() { return bits > 0 ? out + static_cast<char>(acc & 0xFF) : out; }
};

// GIF LZW with the decoder's code width rule; a clear code whenever the table fills.
Bytes lzw(const Bytes& px, int n) {
    const int clear = 1 << n, end = clear + 1;
    CodePacker packer;
    int width = n + 1, next = clear + 2;  // the decoder's view: its code width and next free code
    bool first = true;                    // no previous code since the last clear
    auto emit = [&](int code) { packer.put(code, width); };
    auto decoded = [&]() {  // what the decoder does after a data code
        if (!first && next < 4096 && ++next >= (1 << width) && width < 12) width++;
        first = false;
    };
    std::map<Bytes, int> table;
    int code_next = clear + 2;
    auto reset = [&]() {
        table.clear();
        code_next = clear + 2;
        width = n + 1;
        next = clear + 2;
        first = true;
    };
    emit(clear);
    reset();
    Bytes cur;
    for (char ch : px) {
        Bytes ext = cur + ch;
        if (cur.empty() || ext.size() == 1 || table.count(ext)) {
            cur = ext;
            continue;
        }
        emit(cur.size() == 1 ? static_cast<uint8_t>(cur[0]) : table[cur]);
        decoded();
        table[ext] = code_next++;
        if (code_next == 4096) {
            emit(clear);
            reset();
        }
        cur = Bytes(1, ch);
    }
    if (!cur.empty()) {
        emit(cur.size() == 1 ? static_cast<uint8_t>(cur[0]) : table[cur]);
        decoded();
    }
    emit(end);
    return packer.done();
}

Bytes sub_blocks(const Bytes& data, size_t block) {
    Bytes out;
    for (size_t at = 0; at < data.size(); at += block) {
        size_t len = std::min(block, data.size() - at);
        out += static_cast<char>(len);
        out += data.substr(at, len);
    }
    return out + '\0';
}

Bytes palette(int entries, int scale) {
    Bytes p;
    for (int i = 0; i < entries; i++)
        for (int c = 0; c < 3; c++) p += static_cast<char>((i * scale + c * 40) & 0xFF);
    return p;
}

// A GIF87a file with one image per entry of `images` (left, top, width, height, flags).
Bytes gif(int w, int h, int bits, const std::vector<std::vector<int>>& images, bool extension,
          size_t block) {
    Bytes f = "GIF87a" + le16(w) + le16(h) + static_cast<char>(0x80 | (bits - 1) << 4 | (bits - 1)) +
              '\0' + '\0' + palette(1 << bits, 7);
    if (extension) f += Bytes("!\xFE") + sub_blocks("made for the fuzzer", 8);
    for (const auto& im : images) {
        f += ',' + le16(im[0]) + le16(im[1]) + le16(im[2]) + le16(im[3]) + static_cast<char>(im[4]);
        if (im[4] & 0x80) f += palette(1 << ((im[4] & 7) + 1), 3);
        int n = bits < 2 ? 2 : bits;
        f += static_cast<char>(n) + sub_blocks(lzw(picture(im[2], im[3], 1 << bits), n), block);
    }
    return f + ';';
}

// Raster data at code size 2 that expands as a decompression bomb does: strings one pixel longer
// each, up to the string of code `last` (4095: 4091 pixels), then that string `repeats` times.
// Kept short for the corpus, so that fuzzing from it stays fast.
Bytes lzw_bomb(int last, int repeats) {
    CodePacker packer;
    int width = 3, next = 6;
    auto emit = [&](int code) { packer.put(code, width); };
    emit(4);
    emit(0);
    for (int code = 6; code <= last; code++) {
        emit(code);
        if (++next >= (1 << width) && width < 12) width++;
    }
    for (int i = 0; i < repeats; i++) emit(last);
    emit(5);
    return packer.done();
}

Bytes gif_bomb(int w, int h, int last, int repeats) {
    return "GIF87a" + le16(w) + le16(h) + Bytes("\x91\0\0", 3) + palette(4, 7) + ',' + le16(0) +
           le16(0) + le16(w) + le16(h) + '\0' + '\x02' + sub_blocks(lzw_bomb(last, repeats), 255) + ';';
}

Bytes pix(int w, int h) {
    return "PX" + le16(w) + le16(h) + Bytes("\xF7\x00", 2) + le16(0) + le16(0) + le16(w) + le16(h) +
           palette(256, 1).substr(0, 768) + picture(w, h, 256);
}

Bytes pcx(int w, int h) {
    Bytes f = Bytes("\x0A\x05\x01\x08", 4) + le16(0) + le16(0) + le16(w - 1) + le16(h - 1);
    f.resize(128, '\0');
    f[65] = 1;  // planes
    f.replace(66, 2, le16(w + (w & 1)));
    Bytes px = picture(w, h, 200);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w;) {
            int run = 1;
            while (x + run < w && run < 63 && px[y * w + x + run] == px[y * w + x]) run++;
            uint8_t v = static_cast<uint8_t>(px[y * w + x]);
            if (run > 1 || v >= 0xC0) f += static_cast<char>(0xC0 | run);
            f += static_cast<char>(v);
            x += run;
        }
        if (w & 1) f += '\0';
    }
    return f + '\x0C' + palette(256, 1).substr(0, 768);
}

// An IFF "PBM " file; compressed rows use literal, repeat and no-op control bytes.
Bytes iff(int w, int h, bool compressed, int colours) {
    Bytes bmhd = be16(w) + be16(h) + be16(0) + be16(0) + '\x08' + '\0' +
                 static_cast<char>(compressed ? 1 : 0) + '\0' + be16(0) + '\x0A' + '\x0B' +
                 be16(320) + be16(200);
    Bytes body;
    Bytes px = picture(w, h, colours);
    int row = w + (w & 1);
    for (int y = 0; y < h; y++) {
        Bytes r = px.substr(static_cast<size_t>(y) * w, w) + Bytes(w & 1, '\0');
        if (!compressed) {
            body += r;
            continue;
        }
        if (y == 0) body += '\x80';  // a no-op control byte
        for (int x = 0; x < row;) {
            int run = 1;
            while (x + run < row && run < 128 && r[x + run] == r[x]) run++;
            if (run > 1) {
                body += static_cast<char>(1 - run) + r.substr(x, 1);
            } else {
                int lit = 1;
                while (x + lit < row && lit < 128 && (x + lit + 1 >= row || r[x + lit] != r[x + lit + 1])) lit++;
                body += static_cast<char>(lit - 1) + r.substr(x, lit);
                run = lit;
            }
            x += run;
        }
    }
    auto chunk = [](const char* id, const Bytes& data) {
        return Bytes(id, 4) + be32(static_cast<uint32_t>(data.size())) + data + Bytes(data.size() & 1, '\0');
    };
    Bytes content = Bytes("PBM ", 4) + chunk("BMHD", bmhd) + chunk("CMAP", palette(colours, 5)) +
                    chunk("DPPS", Bytes(5, 'x')) + chunk("BODY", body);
    return "FORM" + be32(static_cast<uint32_t>(content.size())) + content;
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
    gifs["regress_bomb.gif"] = gif_bomb(360, 480, 705, 0);
    gifs["regress_bomb_too_wide.gif"] = gif_bomb(361, 200, 705, 0);
    Bytes tiny = gif(4, 2, 2, {{0, 0, 4, 2, 0}}, false, 255);
    tiny.pop_back();  // the terminator
    for (int i = 0; i < 300; i++) tiny += ',' + le16(0) + le16(0) + le16(1) + le16(1) + '\0' + '\x02' + sub_blocks(lzw("\x03", 2), 255);
    gifs["regress_tiny_images.gif"] = tiny + ';';
    for (const auto& [name, bytes] : gifs) {
        put(out / "gif", name, bytes);
        put(out / "pipeline", name, Bytes(1, '\x02') + bytes);
    }

    // delzw: code size byte, then the sub-blocks and the terminator.
    put(out / "delzw", "size8.bin", Bytes(1, '\x08') + sub_blocks(lzw(picture(20, 20, 256), 8), 255));
    put(out / "delzw", "size2_small_blocks.bin", Bytes(1, '\x02') + sub_blocks(lzw(picture(64, 16, 4), 2), 5));
    put(out / "delzw", "size5_full_table.bin", Bytes(1, '\x05') + sub_blocks(lzw(picture(200, 60, 32), 5), 255));

    // A full table of ever longer strings, the longest repeated: 8.6 million pixels.
    put(out / "delzw", "regress_bomb.bin", Bytes(1, '\x02') + sub_blocks(lzw_bomb(4095, 50), 255));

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
    return 0;
}
