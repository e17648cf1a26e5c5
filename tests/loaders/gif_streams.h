#pragma once
// Building GIF data for the GIF tests: in-memory descriptors, a stdout capture, an LZW code
// packer, a small LZW encoder (which can also leave a full table without a clear code, as no
// common encoder does), GIF file pieces, and giflib's decoding of a file as the reference.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifdef TOLVAR_HAVE_GIFLIB
#include "support/gif_memory.h"
#endif

namespace gift {

// A descriptor on an anonymous in-memory file holding `bytes`, positioned at its start.
inline int memfd_with(const std::string& bytes) {
    int fd = memfd_create("gif-test", 0);
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return -1;
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Everything in the file behind fd, whatever its read position.
inline std::string fd_contents(int fd) {
    std::string all;
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(fd, buf, sizeof buf, at);
        if (got <= 0) return all;
        all.append(buf, static_cast<size_t>(got));
        at += got;
    }
}

inline bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// What `body` prints on stdout.
template <class F>
std::string capture_stdout(F&& body) {
    fflush(stdout);
    int saved = dup(1);
    int sink = memfd_create("stdout", 0);
    dup2(sink, 1);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out = fd_contents(sink);
    close(sink);
    return out;
}

inline std::string le16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Cuts data into sub-blocks of at most `block` bytes and adds the zero-length terminator.
inline std::string sub_blocks(const std::string& data, int block = 255, bool terminate = true) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += block) {
        size_t len = std::min<size_t>(block, data.size() - at);
        out += static_cast<char>(len);
        out += data.substr(at, len);
    }
    if (terminate) out += '\0';
    return out;
}

// Packs (code, width) pairs least significant bit first.
inline std::string pack_bits(const std::vector<std::pair<int, int>>& codes) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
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

// Codes of a hand-made stream at code size n, each read at the width a decoder has at that
// point (the width follows the table, which grows by one entry per code after the first code
// after a clear).
inline std::string code_stream(int n, const std::vector<int>& codes) {
    std::vector<std::pair<int, int>> sized;
    int clear = 1 << n, k = clear + 2, m = n + 1;
    bool first = true;
    for (int code : codes) {
        sized.push_back({code, m});
        if (code == clear) {
            k = clear + 2;
            m = n + 1;
            first = true;
        } else if (code != clear + 1) {
            if (!first && k < 4096 && ++k >= (1 << m) && m < 12) m++;
            first = false;
        }
    }
    return pack_bits(sized);
}

struct LzwOptions {
    bool clear_first = true;      // start with a clear code
    bool clear_when_full = true;  // a clear code once the table holds 4096 entries
    int block = 255;              // sub-block size
};

// Raster data (sub-blocks and terminator) for pixels at code size n.
inline std::string lzw_encode(const std::vector<uint8_t>& pixels, int n, LzwOptions o = {}) {
    const int clear = 1 << n, end = clear + 1;
    std::vector<std::pair<int, int>> out;
    std::map<std::pair<int, int>, int> dict;
    int next = clear + 2;             // the encoder's next code
    int k = clear + 2, m = n + 1;     // the decoder's next code and width, one step behind
    bool first = true;
    auto emit = [&](int code) {
        out.push_back({code, m});
        if (!first && k < 4096 && ++k >= (1 << m) && m < 12) m++;
        first = false;
    };
    auto emit_clear = [&] {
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

// Raster data at code size 2 that expands without end, as a decompression bomb does: a chain
// of strings each one pixel longer than the one before, up to 4091 pixels, then that longest
// string `repeats` times, at 12 bits a code.
inline std::string lzw_bomb(int repeats) {
    std::vector<int> codes = {4, 0};
    for (int c = 6; c < 4096; c++) codes.push_back(c);
    codes.insert(codes.end(), static_cast<size_t>(repeats), 4095);
    codes.push_back(5);
    return "\x02" + sub_blocks(code_stream(2, codes));
}
inline int64_t lzw_bomb_pixels(int repeats) { return 4091LL * 4092 / 2 + 4091LL * repeats; }

// The 13-byte header and screen descriptor.
inline std::string screen(const std::string& signature, int w, int h, int flags, int background = 0,
                          int reserved = 0) {
    return signature + le16(w) + le16(h) + static_cast<char>(flags) + static_cast<char>(background) +
           static_cast<char>(reserved);
}

// ',' and the image descriptor.
inline std::string image_at(int l, int t, int w, int h, int flags = 0) {
    return "," + le16(l) + le16(t) + le16(w) + le16(h) + static_cast<char>(flags);
}

// A colour map of 2^bits entries with recognisable values.
inline std::string color_map(int bits) {
    std::string map;
    for (int x = 0; x < 3 << bits; x++) map += static_cast<char>((x * 37 + 5) & 0xFF);
    return map;
}

#ifdef TOLVAR_HAVE_GIFLIB
// giflib's view of a GIF file.
struct Reference {
    bool ok = false;
    int width = 0, height = 0;            // screen
    std::vector<uint8_t> palette;         // global map, 3 bytes per entry, as in the file
    std::vector<std::vector<uint8_t>> images;  // each image's pixels
};

inline Reference giflib_decode(const std::string& file) {
    support::GifMemory source{&file};
    Reference ref;
    int error = 0;
    GifFileType* gf = support::open_gif_memory(source, &error);
    if (!gf) return ref;
    if (DGifSlurp(gf) == GIF_OK) {
        ref.ok = true;
        ref.width = gf->SWidth;
        ref.height = gf->SHeight;
        if (gf->SColorMap)
            for (int c = 0; c < gf->SColorMap->ColorCount; c++)
                for (uint8_t v : {gf->SColorMap->Colors[c].Red, gf->SColorMap->Colors[c].Green,
                                  gf->SColorMap->Colors[c].Blue})
                    ref.palette.push_back(v);
        for (int x = 0; x < gf->ImageCount; x++) {
            const SavedImage& im = gf->SavedImages[x];
            size_t count = static_cast<size_t>(im.ImageDesc.Width) * im.ImageDesc.Height;
            ref.images.emplace_back(im.RasterBits, im.RasterBits + count);
        }
    }
    DGifCloseFile(gf, &error);
    return ref;
}
#endif

}  // namespace gift
