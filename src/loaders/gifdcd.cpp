// GIF87a: the file parser, which describes a GIF file in its report and converts it into a PIX
// file, and the LZW decoder `delzw`, which turns one image's raster data into pixels. Both work on
// plain descriptors, without stdio. Then the GIF reader, which reads the PIX file so made.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "loaders/readers_internal.h"
#include "messages/messages.h"
#include "platform/host/files.h"

static_assert(std::endian::native == std::endian::little,
              "the GIF and PIX records are read and written as they lie in the files");

namespace {

#pragma pack(push, 1)
// The GIF header and logical screen descriptor.
struct gifhead {
    char s[6];   // "GIF87a"
    uint16_t w;  // logical screen width
    uint16_t h;  // logical screen height
    uint8_t c;   // 7: global colour map; 6-4: colour resolution - 1; 3: reserved; 2-0: bits - 1
    uint8_t b;   // background colour index
    uint8_t z;   // reserved
};
// The image descriptor after ','.
struct image {
    uint16_t l;  // left
    uint16_t t;  // top
    uint16_t w;
    uint16_t h;
    uint8_t m;  // 7: local colour map; 6: interlaced; 5-3: reserved; 2-0: bits - 1
};
#pragma pack(pop)
static_assert(sizeof(gifhead) == 13 && sizeof(image) == 9);

// z[x] = 2^x - 1: keeps the low x bits of a code.
constexpr uint16_t z[16] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F,
                            0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF};

// The conversion under way. The PIX file that the parser is writing (-1 outside a conversion),
// the bytes it may still take, and whether a write to it has failed. Only what the PIX reader
// will read is written: the header, the first image record and the screen's pixels, or the
// header alone when the screen is larger than the caller takes, since that picture is refused.
// Whatever the stream yields beyond that is still decoded and counted for the report, but goes
// nowhere, so a small file that expands without end can't fill the disk.
struct Conversion {
    int pix_fd = -1;
    int64_t pix_room = 0;
    ReadOptions options;
    bool image_seen = false;  // an image descriptor has been read
    GifConversion result;
};

// The decoder's working storage.

constexpr int kPiece = 16384;        // output goes to h in whole pieces of this size
constexpr int kPiecesPerWrite = 16;  // pieces gathered before one write
constexpr int kHistory = 32768;      // output kept after a write, where codes find their strings
constexpr int kLongest = 4096;       // no string is longer than the table has codes
constexpr int kSlack = 32;           // a short string is copied as one 16-byte piece
constexpr int kLiterals = 256;       // out begins with the bytes 0 to 255
constexpr int kFlushAt = kLiterals + kHistory + kPiece + kPiecesPerWrite * kPiece;
constexpr int kGroupMost = 6;  // codes taken from one 8-byte load at most
constexpr int kOutCap = kFlushAt + (kGroupMost + 1) * kLongest + kSlack;
constexpr int kReadSize = 32768;  // the pieces in which the input is read
constexpr int kDataCap = 32768;   // sub-block contents gathered end to end
constexpr int kBlocks = 512;      // sub-blocks gathered at most between two refills
constexpr uint64_t kNowhere = 0xFFFFFFFF00000000;
// A string's place in the output kept past out: this bit set in the place, the place below it.
constexpr uint64_t kInPast = uint64_t{0x80000000} << 32;
constexpr int kWorthKeeping = 64;  // bytes rebuilt from one string from which the output is kept
static_assert(kOutCap < 0xFFFFFFFF && kLongest - 1 <= 0xFFF);

struct Block {
    int32_t data_end;  // index in the gathered data after the block's last byte
    int64_t file_end;  // input position (from where the decoder started) after it
};

struct Lzw {
    // The bytes 0 to 255, from which a one-byte code copies its string like any other, then the
    // output.
    uint8_t out[kOutCap];
    int32_t unwritten;  // first byte of out not yet handed to h
    int64_t e;          // pixels handed to h

    // The input, read in large pieces into raw; the sub-blocks' contents are gathered from there
    // end to end into data, and the end of each block is remembered, so that the input can be
    // left where a decoder taking one sub-block at a time, when a code needs it, would leave it.
    uint8_t raw[kReadSize];
    int raw_at, raw_end;
    int64_t taken;                 // bytes read from the input
    uint8_t data[kDataCap + 256];  // room for a block taken as 256 bytes, and for 8-byte loads
    int32_t data_end;              // valid bytes in data
    Block blocks[kBlocks];
    int block_count;
    bool stopped;     // no more sub-blocks: the terminator, the end of the file or a short one
    int64_t stop_at;  // input position after the byte that told so

    // Each code's string in one word, so that a code costs one look-up and an entry one store:
    // where it lies in out (bits 32-63; kNowhere there when it can't be copied from out, its
    // place in the kept output with kInPast when it is there), the code of the rest (12-23) and
    // its length (0-11). When the string leaves out, its last byte is kept too (24-31), from
    // which and the rest it is rebuilt.
    uint64_t string[4096];
};

// The output that left out, kept while a decode needs it: the bytes before out's front, in the
// order they were written, so that a long string that left out is copied back in one piece and
// not rebuilt byte by byte through its prefixes.
struct Past {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t capacity = 0;
    int64_t length = 0;    // bytes kept; out's byte kLiterals follows the last of them
    bool keeping = false;  // from the first long string rebuilt on
    // The output went on where the kept bytes could not follow it: they stay whole for the
    // strings that lie in them, but a string's tail that would have followed them is gone, so
    // none is copied from them again in this decode.
    bool spent = false;
    int64_t most = 0;  // 0: nothing is kept
};

}  // namespace

// A conversion's storage, which the caller owns: it lives outside the call so that the stack stays
// small and no picture allocates; one conversion uses it at a time.
struct GifContext {
    Conversion now;
    Lzw st;
    Past past;
};

namespace {

// One line, or the start of one, of the parser's report.
[[gnu::format(printf, 2, 3)]] void say(Conversion& now, const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0)
        now.result.report.append(
            line, length < static_cast<int>(sizeof line) ? static_cast<size_t>(length) : sizeof line - 1);
}

int64_t pix_bytes_wanted(const Conversion& now, const gifhead& g) {
    if (g.w > now.options.limit.width || g.h > now.options.limit.height) return 8;
    return 8 + 776 + int64_t{g.w} * g.h;
}

// The decoder's output and the parser's records. To the PIX file of the conversion, within its
// room, and a failure reported once (a full disk must not pass for a picture of colour 0); to any
// other descriptor, as it comes, unchecked.
void put_bytes(Conversion& now, int fd, const void* bytes, size_t count) {
    if (fd != now.pix_fd) {
        ssize_t written = write(fd, bytes, count);
        (void)written;
        return;
    }
    if (!now.result.written) return;
    if (static_cast<int64_t>(count) > now.pix_room) count = static_cast<size_t>(now.pix_room);
    now.pix_room -= static_cast<int64_t>(count);
    if (count > 0 && !host::write_all(fd, bytes, count)) {
        now.result.written = false;
        say(now, "  !could not write the .pix file\n");
    }
}

// A relative seek of the GIF file; one that fails loses the file's place, which makes the
// conversion a damaged one.
bool seek_input(Conversion& now, int f, off_t by) {
    if (lseek(f, by, SEEK_CUR) != -1) return true;
    now.result.input_lost = true;
    return false;
}

// True when the read position of f is at (or beyond) the end of its file; a failed test counts
// as not at the end.
bool at_end_of_file(Conversion& now, int f) {
    struct stat st;
    off_t position = lseek(f, 0, SEEK_CUR);
    if (position == -1) now.result.input_lost = true;
    return position != -1 && fstat(f, &st) == 0 && position >= st.st_size;
}

bool is_accepted_signature(const Conversion& now, const char* s) {
    return memcmp(s, "GIF87a", 6) == 0 || (now.options.accept_gif89a && memcmp(s, "GIF89a", 6) == 0);
}

// The header, the screen descriptor and the global colour map into g and p, the PIX header
// written; false when the walk stops.
bool read_screen(Conversion& now, int f, int w, gifhead& g, uint8_t* p) {
    if (read(f, &g, 13) != 13 || !is_accepted_signature(now, g.s)) {
        say(now, now.options.accept_gif89a ? " is not a GIF87a or GIF89a file.\n" : " is not a GIF87a file.\n");
        return false;
    }
    say(now, " is %dx%dx%d bits and %d bits/color with ", g.w, g.h, (g.c & 7) + 1, ((g.c >> 4) & 7) + 1);
    say(now, "%s", (g.c & 0x80) ? "a " : "no ");
    say(now, "global color map\n");
    if ((g.c & 0x08) || g.z != 0) say(now, "  !reserved bits were not all zero\n");
    say(now, " background color is %d\n", g.b);

    now.pix_room = pix_bytes_wanted(now, g);
    put_bytes(now, w, "PX", 2);
    put_bytes(now, w, reinterpret_cast<const uint8_t*>(&g) + 6, 6);  // w, h, c, b as in the file

    if (g.c & 0x80) {
        int size = 3 << ((g.c & 7) + 1);
        if (read(f, p, static_cast<size_t>(size)) != size) {
            say(now, " !file stopped in global color table\n");
            return false;
        }
        std::memcpy(now.result.colours, p, static_cast<size_t>(size));
        now.result.entries = static_cast<int16_t>(size / 3);
        for (int b = 0; b < size; b++)
            p[b] = static_cast<uint8_t>(p[b] >> 2);
        for (int b = size; b < 768; b++)
            p[b] = 0;
    } else {
        say(now, " !no global color table---.pix file unusable\n");
    }
    return true;
}

// An image after its ',': descriptor, record, local map skipped, raster data decoded; false when
// the walk stops.
bool convert_image(GifContext& cx, int f, int w, const gifhead& g, const uint8_t* p) {
    Conversion& now = cx.now;
    image d;
    if (read(f, &d, 9) != 9) {
        say(now, " !file stopped in image descriptor\n");
        return false;
    }
    if (!now.image_seen) now.result.first_interlaced = (d.m & 0x40) != 0;
    now.image_seen = true;
    say(now, " image: start %d/%d pixels from left/top,", d.l, d.t);
    say(now, " is %dx%d %s\n", d.w, d.h, (d.m & 0x40) ? "interlaced" : "sequential");
    if (d.m & 0x38) say(now, "  !reserved bits were not all zero\n");
    if (d.l != 0 || d.t != 0 || d.w != g.w || d.h != g.h || (d.m & 0x40))
        say(now, "  !image not standard---.pix file unusable\n");
    put_bytes(now, w, &d, 8);
    put_bytes(now, w, p, 768);
    if (d.m & 0x80) {
        int b = (d.m & 7) + 1;
        say(now, "  local color map with %d bits/pixel\n", b);
        if (!seek_input(now, f, 3 << b)) {
            say(now, " !file stopped in local color map\n");
            return false;
        }
        say(now, "  !has local color map---.pix file unusable\n");
    }
    int c = gifdcd::_readc(f);
    if (c == -1) {
        say(now, " !file stopped in raster data\n");
        return false;
    }
    say(now, "  code size = %d bits\n", c);
    int32_t t = delzw(cx, f, w, c);
    if (t < 0)
        say(now, "  !error %ld decompressing image\n", static_cast<long>(t));
    else
        say(now, "  decompressed image = %ld pixels\n", static_cast<long>(t));
    // The decoder could not leave the file where its data ends: what follows can't be found.
    return !now.result.input_lost;
}

// The transparent index of a Graphic Control Extension's first sub-block, when its flag is set.
void note_transparency(Conversion& now, const uint8_t* block, int length) {
    if (length >= 4) now.result.transparent = (block[0] & 1) ? static_cast<int16_t>(block[3]) : int16_t{-1};
}

// An extension after its '!': described, its sub-blocks skipped (a GIF89a Graphic Control
// Extension before the first image is read for its transparent index); false when the walk stops.
bool skip_extension(Conversion& now, int f) {
    int c = gifdcd::_readc(f);
    if (c == -1) {
        say(now, " !file stopped in extension block\n");
        return false;
    }
    say(now, " gif extension block with function code %d\n", c);
    const bool graphic_control = c == 0xF9 && now.options.accept_gif89a && !now.image_seen;
    int32_t t = 0, n = 0;
    for (;;) {
        c = gifdcd::_readc(f);
        if (c == 0) break;
        bool skipped;
        if (c != -1 && graphic_control && n == 0) {
            uint8_t block[255];
            skipped = read(f, block, static_cast<size_t>(c)) == c;
            if (skipped) note_transparency(now, block, c);
        } else {
            skipped = c != -1 && seek_input(now, f, c);
        }
        if (!skipped) {
            say(now, " !file stopped in extension data block\n");
            return false;
        }
        n = n + 1;
        t = t + c;
    }
    say(now, "  total extension data = %ld bytes in %ld blocks\n", static_cast<long>(t), static_cast<long>(n));
    return true;
}

// The walk through the file, in the file's order of blocks.
void walk_gif(GifContext& cx, int f, int w) {
    Conversion& now = cx.now;
    gifhead g;
    uint8_t p[768] = {};  // stays zero without a global colour map
    if (!read_screen(now, f, w, g, p)) return;

    int c = gifdcd::_readc(f);
    while (c == ',' || c == '!') {
        if (!(c == ',' ? convert_image(cx, f, w, g, p) : skip_extension(now, f))) return;
        c = gifdcd::_readc(f);
    }

    say(now, "%s", c == ';' ? " file" : " !file not");
    say(now, " properly terminated");
    if (!at_end_of_file(now, f)) say(now, " (but extra data at end)");
    say(now, "\n\n");
}

}  // namespace

namespace gifdcd {

int _readc(int f) {
    uint8_t x;
    return read(f, &x, 1) == 1 ? x : -1;
}

}  // namespace gifdcd

void keep_gif_output(GifContext& cx, const PictureLimit& limit) {
    const int64_t most = int64_t{limit.width} * limit.height;
    cx.past.most = most > kFlushAt - kLiterals ? most : 0;
}

GifConversion convert_gif(GifContext& cx, int f, int w, const ReadOptions& options) {
    Conversion& now = cx.now;
    now = Conversion{};
    now.pix_fd = w;
    now.options = options;
    keep_gif_output(cx, options.limit);
    walk_gif(cx, f, w);
    close(f);
    close(w);
    GifConversion result = std::move(now.result);
    now = Conversion{};
    return result;
}

void GifContextDeleter::operator()(GifContext* context) const { delete context; }

GifContextPtr make_gif_context() { return GifContextPtr(new (std::nothrow) GifContext); }

namespace {

// Every piece of decoded output reaches h through here.
void put_pixels(GifContext& cx, int h, const uint8_t* bytes, size_t count) { put_bytes(cx.now, h, bytes, count); }

// Hands the output up to w to h: all of it, or only whole pieces.
void write_pieces(GifContext& cx, int h, int32_t w, bool all) {
    Lzw& st = cx.st;
    int32_t count = w - st.unwritten;
    if (!all) count -= count % kPiece;
    if (count > 0) {
        put_pixels(cx, h, st.out + st.unwritten, static_cast<size_t>(count));
        st.e += count;
        st.unwritten += count;
    }
}

int64_t input_position(const Lzw& st) { return st.taken - (st.raw_end - st.raw_at); }

// Up to `count` bytes of the input into `into`; fewer at its end.
int raw_bytes(Lzw& st, int g, uint8_t* into, int count) {
    int got = 0;
    while (got < count) {
        if (st.raw_at == st.raw_end) {
            ssize_t more = read(g, st.raw, kReadSize);
            if (more <= 0) break;
            st.taken += more;
            st.raw_at = 0;
            st.raw_end = static_cast<int>(more);
        }
        int take = count - got < st.raw_end - st.raw_at ? count - got : st.raw_end - st.raw_at;
        memcpy(into + got, st.raw + st.raw_at, static_cast<size_t>(take));
        got += take;
        st.raw_at += take;
    }
    return got;
}

// Drops the data before bit and gathers sub-blocks behind the rest; returns where bit now is.
uint32_t refill(Lzw& st, int g, uint32_t bit) {
    int32_t keep = static_cast<int32_t>(bit >> 3);
    memmove(st.data, st.data + keep, static_cast<size_t>(st.data_end - keep));
    st.data_end -= keep;
    int kept = 0;
    for (int i = 0; i < st.block_count; i++)
        if (st.blocks[i].data_end > keep) st.blocks[kept++] = {st.blocks[i].data_end - keep, st.blocks[i].file_end};
    st.block_count = kept;
    while (!st.stopped && st.data_end <= kDataCap - 255 && st.block_count < kBlocks) {
        if (st.raw_end - st.raw_at > 256 && st.raw[st.raw_at] != 0) {
            // The whole block is at hand: taken as 256 bytes at once, of which the bytes past
            // its end are overwritten by the next block or never read as data.
            int a = st.raw[st.raw_at];
            memcpy(st.data + st.data_end, st.raw + st.raw_at + 1, 256);
            st.raw_at += a + 1;
            st.data_end += a;
            st.blocks[st.block_count++] = {st.data_end, input_position(st)};
            continue;
        }
        uint8_t a;
        if (raw_bytes(st, g, &a, 1) < 1 || a == 0 || raw_bytes(st, g, st.data + st.data_end, a) < a) {
            // A block cut short by the end of the file is never used.
            st.stopped = true;
            st.stop_at = input_position(st);
            break;
        }
        st.data_end += a;
        st.blocks[st.block_count++] = {st.data_end, input_position(st)};
    }
    return bit - static_cast<uint32_t>(keep) * 8;
}

// Where the sub-block that holds the bit before `bit` ends in the input.
int64_t end_of_block(const Lzw& st, uint32_t bit) {
    int32_t last = static_cast<int32_t>((bit - 1) >> 3);
    int i = 0;
    while (st.blocks[i].data_end <= last)
        i++;
    return st.blocks[i].file_end;
}

// Leaves the input right after the sub-block that holds the bit before `bit`.
void leave_after_block(GifContext& cx, int g, uint32_t bit) {
    seek_input(cx.now, g, end_of_block(cx.st, bit) - cx.st.taken);
}

inline uint64_t load64(const uint8_t* at) {
    uint64_t v;
    memcpy(&v, at, 8);
    return v;
}

// A string is copied from where it lies before `to` in the output, ending at or before it, so
// that what is read is never what the copy writes: first 16 bytes, which is all of most strings
// (up to 16 bytes past the end are written too, which the following strings overwrite), then the
// rest of a longer one. Returns the string's first byte.
inline uint8_t copy_first_16(uint8_t* to, const uint8_t* from) {
#ifdef __SSE2__
    __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), piece);
    return static_cast<uint8_t>(_mm_cvtsi128_si32(piece));
#else
    uint8_t piece[16];
    memcpy(piece, from, 16);
    memcpy(to, piece, 16);
    return piece[0];
#endif
}

void copy_rest(uint8_t* to, const uint8_t* from, uint32_t count) {
    if (count < 256) {
        for (uint32_t i = 16; i < count; i += 16) {
            uint8_t more[16];
            memcpy(more, from + i, 16);
            memcpy(to + i, more, 16);
        }
    } else {
        memcpy(to + 16, from + 16, count - 16);
    }
}

inline uint8_t copy_string(uint8_t* to, const uint8_t* from, uint32_t count) {
    uint8_t first = copy_first_16(to, from);
    if (count > 16) copy_rest(to, from, count);
    return first;
}

// What the code after a string makes of it: the entry of the string's place, its code and its
// length, which that code completes by adding one to the length, since its own first byte
// follows the string in out.
inline uint64_t entry_after(int32_t at, uint32_t code, int length) {
    return static_cast<uint64_t>(at) << 32 | code << 12 | static_cast<uint64_t>(length);
}

// The decoder's state that the common case changes.
struct Run {
    uint32_t bit;         // next bit of data
    int32_t w;            // next free byte of out
    int k;                // next free code
    int m;                // code width
    uint32_t mask;        // the width grows when k passes it
    uint64_t next_entry;  // what the next code completes; 0 when there is no previous code
};

// Code k, the one being made, at w: the previous string (next_entry's) and its own first byte,
// entered in the table as code k. Returns the end of it and the new string's entry, by value, so
// that the decoding loop keeps its own in registers.
struct Made {
    uint64_t end;
    uint64_t next_entry;
};
[[gnu::noinline]] Made made_code(uint8_t* out, uint64_t* table, uint32_t w, uint32_t k, uint64_t next_entry) {
    const uint64_t from = next_entry >> 32;
    const uint32_t length = static_cast<uint32_t>(next_entry) & 0xFFF;
    const uint8_t first = copy_first_16(out + w, out + from);
    if (length > 16) copy_rest(out + w, out + from, length);
    out[w + length] = first;
    table[k] = next_entry + 1;
    return {uint64_t{w} + length + 1, uint64_t{w} << 32 | k << 12 | (length + 1)};
}

// Decodes codes of width M as long as each is one whose string can be copied from out, the
// table has room, the code lies before bit `bits_end`, out has room and the width stays; with
// a previous code. The width fixed, one 8-byte load yields several codes with constant shifts.
template <int M>
[[gnu::noinline]] Run copy_width(Lzw& st, Run r, uint32_t bits_end) {
    constexpr uint32_t mask = (1u << M) - 1;
    constexpr int group = 57 / M < kGroupMost ? 57 / M : kGroupMost;
    uint8_t* const out = st.out;
    uint64_t* const table = st.string;
    const uint8_t* const data = st.data;
    uint32_t bit = r.bit;
    uint64_t w = static_cast<uint64_t>(r.w);  // 64 bits wide, as it is used in addresses
    uint32_t k = static_cast<uint32_t>(r.k);
    uint64_t next_entry = r.next_entry;
    const uint32_t grow_at = mask + 1;  // k at which the width grows or the table is full
    auto result = [&](int width) {
        return Run{bit, static_cast<int32_t>(w), static_cast<int>(k), width, z[width], next_entry};
    };
    auto code_at = [&](uint32_t at) { return static_cast<uint32_t>(load64(data + (at >> 3)) >> (at & 7)) & mask; };
    // One code; false when it is not for this loop (nothing done). The caller moves bit on.
    auto one_code = [&](uint32_t c) __attribute__((always_inline))->bool {
        if (c >= k) return false;
        uint64_t string = table[c];
        if (static_cast<int64_t>(string) < 0) return false;  // no longer in out
        uint64_t from = string >> 32;
        uint32_t length = static_cast<uint32_t>(string) & 0xFFF;
        copy_first_16(out + w, out + from);
        if (length > 16) [[unlikely]]
            copy_rest(out + w, out + from, length);
        table[k] = next_entry + 1;
        next_entry = w << 32 | c << 12 | length;
        w += length;
        k++;
        return true;
    };
    // The code being made, k: the previous string and its own first byte.
    auto make_code = [&]() {
        const Made made = made_code(out, table, static_cast<uint32_t>(w), k, next_entry);
        w = made.end;
        next_entry = made.next_entry;
        k++;
    };
    if (bits_end >= group * M) {
        const uint32_t safe = bits_end - group * M;
        while (bit <= safe && w <= kFlushAt && k + group <= grow_at) {
            uint64_t bits = load64(data + (bit >> 3)) >> (bit & 7);
            int taken = group;
            bool made = false;
#pragma GCC unroll 8
            for (int i = 0; i < group; i++) {
                const uint32_t c = static_cast<uint32_t>(bits >> (i * M)) & mask;
                if (one_code(c)) [[likely]]
                    continue;
                if (c != k) {
                    bit += static_cast<uint32_t>(i * M);
                    return result(M);
                }
                // Made apart from the group, which then starts again after it: kept out of the
                // group's straight path, it costs the other codes nothing.
                make_code();
                taken = i + 1;
                made = true;
                break;
            }
            bit += static_cast<uint32_t>(taken * M);
            // A run of one colour gives the code being made, code after code.
            if (made) [[unlikely]] {
                while (bit + M <= bits_end && w <= kFlushAt && k < grow_at && code_at(bit) == k) {
                    make_code();
                    bit += M;
                }
            }
        }
    }
    while (bit + M <= bits_end && w <= kFlushAt && k < grow_at) {
        const uint32_t c = code_at(bit);
        if (!one_code(c)) {
            if (c != k) break;
            make_code();
        }
        bit += M;
    }
    return result(k == grow_at && M < 12 ? M + 1 : M);
}

// The common case, at each width in turn while it lasts.
Run copy_run(Lzw& st, Run r, uint32_t bits_end) {
    for (;;) {
        int m = r.m;
        switch (m) {
            case 3: r = copy_width<3>(st, r, bits_end); break;
            case 4: r = copy_width<4>(st, r, bits_end); break;
            case 5: r = copy_width<5>(st, r, bits_end); break;
            case 6: r = copy_width<6>(st, r, bits_end); break;
            case 7: r = copy_width<7>(st, r, bits_end); break;
            case 8: r = copy_width<8>(st, r, bits_end); break;
            case 9: r = copy_width<9>(st, r, bits_end); break;
            case 10: r = copy_width<10>(st, r, bits_end); break;
            case 11: r = copy_width<11>(st, r, bits_end); break;
            default: r = copy_width<12>(st, r, bits_end); break;
        }
        if (r.m == m) return r;
    }
}

// The decoder's state at the start of a stream: no input, out holding the bytes 0 to 255, each
// code below the clear code its own one-byte string, the clear and end codes none.
void start_decoding(Lzw& st, int n2) {
    st.raw_at = st.raw_end = 0;
    st.taken = 0;
    st.data_end = 0;
    st.block_count = 0;
    st.stopped = false;
    st.stop_at = 0;
    for (int c = 0; c < kLiterals; c++)
        st.out[c] = static_cast<uint8_t>(c);
    st.unwritten = kLiterals;
    st.e = 0;
    for (int c = 0; c < n2; c++)
        st.string[c] = static_cast<uint64_t>(c) << 32 | 1;
    st.string[n2] = st.string[n2 + 1] = kNowhere;
}

// Room in the kept output for `length` bytes; false when keeping it would pass its limit or the
// memory can't be had, and then nothing more is kept.
bool past_room(Past& past, int64_t length) {
    if (length <= past.capacity) return true;
    int64_t capacity = std::max<int64_t>(past.capacity * 2, int64_t{1} << 20);
    while (capacity < length)
        capacity *= 2;
    capacity = std::min(capacity, past.most);
    std::unique_ptr<uint8_t[]> grown(capacity >= length ? new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]
                                                        : nullptr);
    if (!grown) {
        past.keeping = false;
        past.spent = true;
        return false;
    }
    if (past.length > 0) memcpy(grown.get(), past.bytes.get(), static_cast<size_t>(past.length));
    past.bytes = std::move(grown);
    past.capacity = capacity;
    return true;
}

bool in_out(uint64_t string) { return static_cast<int64_t>(string) >= 0; }
// Where the output is being kept.
bool in_past(uint64_t string) { return string < kNowhere && (string & kInPast) != 0; }

// The bytes of the output from `at` (counted from the first byte kept) on, count of them, copied
// to `to`: from the kept output, and those after it from out's front, which follows it.
void copy_from_past(const Past& past, const uint8_t* out, uint8_t* to, int64_t at, int count) {
    const int kept = static_cast<int>(std::min<int64_t>(count, past.length - at));
    memcpy(to, past.bytes.get() + at, static_cast<size_t>(kept));
    if (kept < count) memcpy(to + kept, out + kLiterals, static_cast<size_t>(count - kept));
}

// Once out is full: its whole pieces go to h, and only the last kHistory bytes stay, moved to
// the front; a string that leaves out keeps its last byte, while it is still there, and, when
// the output is kept, its place there. Returns the new end of out.
int32_t keep_history(GifContext& cx, int h, int32_t w, int first_entry, int k, uint64_t& next_entry) {
    Lzw& st = cx.st;
    Past& past = cx.past;
    uint8_t* const out = st.out;
    write_pieces(cx, h, w, false);
    int32_t keep_from = w - kHistory < st.unwritten ? w - kHistory : st.unwritten;
    int32_t shift = keep_from - kLiterals;
    const bool kept = past.keeping && past_room(past, past.length + shift);
    if (kept) memcpy(past.bytes.get() + past.length, out + kLiterals, static_cast<size_t>(shift));
    for (int x = first_entry; x < k; x++) {
        uint64_t string = st.string[x];
        if (!in_out(string)) continue;
        uint64_t from = string >> 32;
        if (from >= static_cast<uint64_t>(keep_from)) {
            st.string[x] = string - (static_cast<uint64_t>(shift) << 32);
        } else {
            uint64_t last = out[from + (string & 0xFFF) - 1];
            uint64_t place =
                kept ? kInPast | static_cast<uint64_t>(past.length + static_cast<int64_t>(from) - kLiterals) << 32
                     : kNowhere;
            st.string[x] = (string & 0xFFFFFF) | last << 24 | place;
        }
    }
    if (kept) past.length += shift;
    memmove(out + kLiterals, out + keep_from, static_cast<size_t>(w - keep_from));
    st.unwritten -= shift;
    if (next_entry != 0) next_entry -= static_cast<uint64_t>(shift) << 32;
    return w - shift;
}

// The string of code c, written too long ago to be still in out, put at w: copied from the kept
// output when it is there; else rebuilt from its last byte back, as far as the rest has left
// out too, then the rest copied from where it is (a one-byte code always is in out). Found in
// out from now on. Returns its length.
int rebuild_string(GifContext& cx, int c, uint64_t string, int32_t w) {
    Lzw& st = cx.st;
    Past& past = cx.past;
    uint8_t* const out = st.out;
    int length = static_cast<int>(string & 0xFFF);
    uint64_t x = string;
    int i = length - 1;
    // Read once: the stores to out could change it, for all the compiler knows.
    const bool keeping = past.keeping;
    for (; i > 0 && !in_out(x) && !(keeping && in_past(x)); i--) {
        out[w + i] = static_cast<uint8_t>(x >> 24);
        x = st.string[(x >> 12) & 0xFFF];
    }
    if (keeping && in_past(x)) {
        copy_from_past(past, out, out + w, static_cast<int64_t>((x >> 32) & 0x7FFFFFFF), i + 1);
    } else {
        if (in_out(x)) memmove(out + w, out + (x >> 32), static_cast<size_t>(i) + 1);
        // A long string rebuilt byte by byte: from here on the output is worth keeping. Short
        // ones, as photographs have, cost less to rebuild than the output costs to keep.
        if (past.most > 0 && !past.keeping && !past.spent && length - i > kWorthKeeping) past.keeping = true;
    }
    st.string[c] = (string & 0xFFFFFFFF) | static_cast<uint64_t>(w) << 32;
    return length;
}

// An error: the input left after the sub-block of the code that failed, whole pieces written.
int32_t refuse_stream(GifContext& cx, int g, int h, int32_t w, uint32_t bit, int32_t code) {
    leave_after_block(cx, g, bit);
    write_pieces(cx, h, w, false);
    return code;
}

// After the end code, the rest of its sub-block is skipped; the next byte must end the data.
// That byte has most often been read already, with the rest of a small file: it is taken from
// there, and the input put right after it with one seek, none when it is there already.
int32_t end_of_stream(GifContext& cx, int g, int h, int32_t w, uint32_t bit) {
    const Lzw& st = cx.st;
    const int64_t after = end_of_block(st, bit);
    int terminator;
    if (after < st.taken && after >= st.taken - st.raw_end) {
        terminator = st.raw[st.raw_end - (st.taken - after)];
        if (after + 1 != st.taken) seek_input(cx.now, g, after + 1 - st.taken);
    } else {
        seek_input(cx.now, g, after - st.taken);
        terminator = gifdcd::_readc(g);
    }
    if (terminator != 0) {
        write_pieces(cx, h, w, false);
        return -1;
    }
    write_pieces(cx, h, w, true);
    // A stream that expands beyond 32 bits keeps the count at its largest value rather than
    // wrapping into an error code.
    return static_cast<int32_t>(st.e > INT32_MAX ? INT32_MAX : st.e);
}

}  // namespace

int32_t delzw(GifContext& cx, int g, int h, int n) {
    if (n < 2 || n > 8) return -5;
    Lzw& st = cx.st;

    uint8_t* const out = st.out;
    const uint8_t* const data = st.data;
    uint32_t bit = 0;       // next bit of data to be read
    uint32_t bits_end = 0;  // bits in data

    // Strings are built in out, which goes to h in whole pieces once it is full; the last
    // kHistory bytes stay, so that later codes can copy their strings from there.
    const int n2 = 1 << n;
    start_decoding(st, n2);
    cx.past.length = 0;
    cx.past.keeping = false;
    cx.past.spent = false;
    int32_t w = kLiterals;  // next free byte of out
    int k = n2 + 2;         // next free code
    int m = n + 1;          // code width
    uint32_t mask = z[m];   // the width grows when k passes it
    // The entry that the next code completes with its first byte: the previous string and its
    // code, its place and its length; 0 when there is no previous code.
    uint64_t next_entry = 0;

    for (;;) {
        // The common case in a loop of its own.
        if (next_entry != 0 && k < 4096) {
            Run run{bit, w, k, m, mask, next_entry};
            run = copy_run(st, run, bits_end);
            bit = run.bit;
            w = run.w;
            k = run.k;
            m = run.m;
            mask = run.mask;
            next_entry = run.next_entry;
        }

        if (w > kFlushAt) w = keep_history(cx, h, w, n2 + 2, k, next_entry);
        if (bit + static_cast<uint32_t>(m) > bits_end) {
            bit = refill(st, g, bit);
            bits_end = static_cast<uint32_t>(st.data_end) * 8;
            if (bit + static_cast<uint32_t>(m) > bits_end) {
                seek_input(cx.now, g, st.stop_at - st.taken);
                write_pieces(cx, h, w, false);
                return -4;
            }
        }
        int c = static_cast<int>((load64(data + (bit >> 3)) >> (bit & 7)) & mask);
        bit += static_cast<uint32_t>(m);

        int length;
        uint64_t string = c < k ? st.string[c] : kNowhere;
        if (in_out(string)) {
            int32_t from = static_cast<int32_t>(string >> 32);
            length = static_cast<int>(string & 0xFFF);
            copy_string(out + w, out + from, static_cast<uint32_t>(length));
        } else if (c == n2 + 1) {
            return end_of_stream(cx, g, h, w, bit);
        } else if (c > k) {
            return refuse_stream(cx, g, h, w, bit, -3);
        } else if (c == n2) {
            k = n2 + 2;
            m = n + 1;
            mask = z[m];
            next_entry = 0;
            continue;
        } else if (c == k) {
            // The previous string followed by its own first byte.
            if (next_entry == 0) return refuse_stream(cx, g, h, w, bit, -2);
            int32_t d_at = static_cast<int32_t>(next_entry >> 32);
            int d_length = static_cast<int>(next_entry & 0xFFF);
            out[w + d_length] = copy_string(out + w, out + d_at, static_cast<uint32_t>(d_length));
            length = d_length + 1;
        } else {
            length = rebuild_string(cx, c, string, w);
        }

        if (k < 4096 && next_entry != 0) {
            st.string[k] = next_entry + 1;
            k++;
            if (static_cast<uint32_t>(k) > mask && m < 12) {
                m++;
                mask = z[m];
            }
        }
        next_entry = entry_after(w, static_cast<uint32_t>(c), length);
        w += length;
    }
}

namespace {

// An interlaced image's rows, which come every eighth from row 0, every eighth from row 4,
// every fourth from row 2, then every second from row 1, put in picture order.
void rows_in_picture_order(Picture& picture) {
    static constexpr int32_t kFirst[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const size_t width = static_cast<size_t>(picture.width);
    std::vector<uint8_t> ordered(picture.pixels.size());
    size_t from = 0;
    for (int pass = 0; pass < 4; pass++)
        for (int32_t y = kFirst[pass]; y < picture.height; y += kStep[pass], from += width)
            memcpy(ordered.data() + static_cast<size_t>(y) * width, picture.pixels.data() + from, width);
    picture.pixels.swap(ordered);
}

}  // namespace

namespace {

// The palette alone: the screen descriptor and the global colour map, as the conversion reads
// them, and nothing after them; no work file is written.
PictureRead read_gif_palette(const std::string& path, const ReadOptions& options) {
    host::Descriptor in(host::open_plain(path.c_str()));
    if (!in) return refused(msg::kGifNotProcessed);
    Conversion now;
    now.options = options;
    now.result.written = false;
    gifhead g;
    uint8_t p[768] = {};  // stays zero without a global colour map
    PictureRead read;
    const bool read_whole = read_screen(now, in.get(), now.pix_fd, g, p);
    read.report = marked_name(path) + now.result.report;
    if (!read_whole) {
        read.failure = msg::kGifNotProcessed;
        return read;
    }
    std::memcpy(read.picture.palette, p, sizeof p);
    std::memcpy(read.picture.colours, now.result.colours, sizeof now.result.colours);
    read.picture.entries = now.result.entries;
    read.picture.width = g.w, read.picture.height = g.h;
    read.ok = true;
    return read;
}

}  // namespace

PictureRead read_gif_picture(const std::string& path, const ReadOptions& options) {
    if (options.palette_only) return read_gif_palette(path, options);
    PictureRead read;
    const char* const cannot = msg::kGifNotProcessed;
    host::Descriptor in(host::open_plain(path.c_str()));
    if (!in) return refused(cannot);
    // The conversion goes to a file that no name reaches, so that no file of the user's is
    // touched and nothing is left behind, however the program ends. The parser closes its
    // descriptor; the copy kept here reads the file back, and closing it deletes the file.
    host::Descriptor out(options.gif_work_file != nullptr ? options.gif_work_file()
                                                          : memfd_create("tolvar-gif", MFD_CLOEXEC));
    host::Descriptor back(out ? fcntl(out.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (!back) return refused(cannot);
    GifContextPtr own;
    GifContext* context = options.gif_context;
    if (context == nullptr) {
        own = make_gif_context();
        context = own.get();
        if (context == nullptr) return refused(cannot);
    }
    // The parser's report goes on from the end of the line that begins with the name.
    GifConversion conversion = convert_gif(*context, in.release(), out.release(), options);
    read.report = marked_name(path) + conversion.report;
    // Part of the picture never reached the file, or the file's own bytes were lost on the way:
    // it is not shown as if it were whole.
    if (!conversion.written || conversion.input_lost || lseek(back.get(), 0, SEEK_SET) != 0) {
        read.failure = cannot;
        return read;
    }
    host::File pix(fdopen(back.get(), "rb"));
    if (pix) back.release();
    read_pix_stream(std::move(pix), options, read);
    if (read.ok) {
        read.picture.transparent = conversion.transparent;
        std::memcpy(read.picture.colours, conversion.colours, sizeof conversion.colours);
        read.picture.entries = conversion.entries;
    }
    if (read.ok && options.accept_gif89a && conversion.first_interlaced) rows_in_picture_order(read.picture);
    return read;
}
