// GIF87a: the file parser `gif`, which describes a GIF file on stdout and converts it into a PIX
// file, and the LZW decoder `delzw`, which turns one image's raster data into pixels. Both work on
// plain descriptors, without stdio.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "loaders/loaders.h"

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
    uint8_t m;   // 7: local colour map; 6: interlaced; 5-3: reserved; 2-0: bits - 1
};
#pragma pack(pop)
static_assert(sizeof(gifhead) == 13 && sizeof(image) == 9);

// z[x] = 2^x - 1: keeps the low x bits of a code.
constexpr uint16_t z[16] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F,
                            0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF};

constexpr int kOutputSize = 16384;  // the decoder's output buffer
constexpr int kInputSize = 4096;    // the pieces in which the decoder reads its input

// The PIX file that gif is writing (-1 outside gif), the bytes it may still take, and whether a
// write to it has failed. Only what the PIX reader will read is written: the header, the first
// image record and the screen's pixels, or the header alone when the screen is too big to be
// shown, since that picture is refused. Whatever the stream yields beyond that is still decoded
// and counted for the report, but goes nowhere, so a small file that expands without end can't
// fill the disk.
int pix_fd = -1;
int64_t pix_room = 0;
bool pix_failed = false;

int64_t pix_bytes_wanted(const gifhead& g) {
    if (g.w > 360 || g.h > 480) return 8;
    return 8 + 776 + int64_t{g.w} * g.h;
}

// Writes all of bytes, a short write continued; false when the rest can't be written.
bool write_all(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// The decoder's output and the parser's records. To the PIX file of the conversion, within its
// room, and a failure reported once (a full disk must not pass for a picture of colour 0); to any
// other descriptor, as it comes, unchecked.
void put_bytes(int fd, const void* bytes, size_t count) {
    if (fd != pix_fd) {
        ssize_t written = write(fd, bytes, count);
        (void)written;
        return;
    }
    if (pix_failed) return;
    if (static_cast<int64_t>(count) > pix_room) count = static_cast<size_t>(pix_room);
    pix_room -= static_cast<int64_t>(count);
    if (count > 0 && !write_all(fd, static_cast<const uint8_t*>(bytes), count)) {
        pix_failed = true;
        printf("  !could not write the .pix file\n");
    }
}

// The decoder's pixel count grows in 32 bits; a stream that expands beyond that keeps the count
// at its largest value rather than wrapping into an error code.
int32_t add_count(int32_t e, int32_t more) {
    return e > INT32_MAX - more ? INT32_MAX : e + more;
}

// True when the read position of f is at (or beyond) the end of its file.
bool at_end_of_file(int f) {
    struct stat st;
    off_t position = lseek(f, 0, SEEK_CUR);
    return position != -1 && fstat(f, &st) == 0 && position >= st.st_size;
}

// The walk through the file; on every return the caller closes both descriptors.
void convert_gif(int f, int w) {
    gifhead g;
    image d;
    uint8_t p[768] = {};  // stays zero without a global colour map
    int c;
    int b;
    int32_t t, n;

    if (read(f, &g, 13) != 13 || memcmp(g.s, "GIF87a", 6) != 0) {
        printf(" is not a GIF87a file.\n");
        return;
    }
    printf(" is %dx%dx%d bits and %d bits/color with ", g.w, g.h, (g.c & 7) + 1,
           ((g.c >> 4) & 7) + 1);
    printf("%s", (g.c & 0x80) ? "a " : "no ");
    printf("global color map\n");
    if ((g.c & 0x08) || g.z != 0) printf("  !reserved bits were not all zero\n");
    printf(" background color is %d\n", g.b);

    pix_room = pix_bytes_wanted(g);
    put_bytes(w, "PX", 2);
    put_bytes(w, reinterpret_cast<const uint8_t*>(&g) + 6, 6);  // w, h, c, b as in the file

    if (g.c & 0x80) {
        int size = 3 << ((g.c & 7) + 1);
        if (read(f, p, size) != size) {
            printf(" !file stopped in global color table\n");
            return;
        }
        for (b = 0; b < size; b++) p[b] >>= 2;
        for (b = size; b < 768; b++) p[b] = 0;
    } else {
        printf(" !no global color table---.pix file unusable\n");
    }

    c = gifdcd::_readc(f);
    while (c == ',' || c == '!') {
        if (c == ',') {
            if (read(f, &d, 9) != 9) {
                printf(" !file stopped in image descriptor\n");
                return;
            }
            printf(" image: start %d/%d pixels from left/top,", d.l, d.t);
            printf(" is %dx%d %s\n", d.w, d.h, (d.m & 0x40) ? "interlaced" : "sequential");
            if (d.m & 0x38) printf("  !reserved bits were not all zero\n");
            if (d.l != 0 || d.t != 0 || d.w != g.w || d.h != g.h || (d.m & 0x40))
                printf("  !image not standard---.pix file unusable\n");
            put_bytes(w, &d, 8);
            put_bytes(w, p, 768);
            if (d.m & 0x80) {
                b = (d.m & 7) + 1;
                printf("  local color map with %d bits/pixel\n", b);
                if (lseek(f, 3 << b, SEEK_CUR) == -1) {
                    printf(" !file stopped in local color map\n");
                    return;
                }
                printf("  !has local color map---.pix file unusable\n");
            }
            c = gifdcd::_readc(f);
            if (c == -1) {
                printf(" !file stopped in raster data\n");
                return;
            }
            printf("  code size = %d bits\n", c);
            t = delzw(f, w, c);
            if (t < 0)
                printf("  !error %ld decompressing image\n", static_cast<long>(t));
            else
                printf("  decompressed image = %ld pixels\n", static_cast<long>(t));
        } else {
            c = gifdcd::_readc(f);
            if (c == -1) {
                printf(" !file stopped in extension block\n");
                return;
            }
            printf(" gif extension block with function code %d\n", c);
            t = n = 0;
            for (;;) {
                c = gifdcd::_readc(f);
                if (c == 0) break;
                if (c == -1 || lseek(f, c, SEEK_CUR) == -1) {
                    printf(" !file stopped in extension data block\n");
                    return;
                }
                n = n + 1;
                t = t + c;
            }
            printf("  total extension data = %ld bytes in %ld blocks\n", static_cast<long>(t),
                   static_cast<long>(n));
        }
        c = gifdcd::_readc(f);
    }

    printf("%s", c == ';' ? " file" : " !file not");
    printf(" properly terminated");
    if (!at_end_of_file(f)) printf(" (but extra data at end)");
    printf("\n\n");
}

}  // namespace

namespace gifdcd {

int _readc(int f) {
    uint8_t x;
    return read(f, &x, 1) == 1 ? x : -1;
}

}  // namespace gifdcd

int gif(int f, int w, int e) {
    (void)e;  // only the conversion level exists; every level converts
    pix_fd = w;
    pix_room = 0;  // nothing before the header has been read
    pix_failed = false;
    convert_gif(f, w);
    pix_fd = -1;
    close(f);
    close(w);
    return pix_failed ? -1 : 0;
}

int32_t delzw(int g, int h, int n) {
    uint8_t b[255];   // the current data sub-block
    int p, q;         // index of the byte being consumed in b, end of the valid bytes
    int j;            // bits of b[p] already used; 8: spent
    uint16_t t[4096];  // prefix of each code's string
    uint8_t s[4096];   // last byte of each code's string
    uint8_t r[4096];   // stack of a string's bytes, pushed last byte first
    int u;            // top of r
    uint8_t v[kInputSize];  // input read ahead, from which the sub-blocks are taken
    int vp = 0, vq = 0;     // next unused byte of v, end of the valid bytes
    uint8_t y[kOutputSize];
    int w;            // next free byte of y
    int32_t e;        // pixels written to h
    int n2, k, m, m2, d, f, c, i, a;

    w = 0;
    e = 0;
    p = q = 0;
    j = 8;
    if (n < 2 || n > 8) return -5;
    n2 = 1 << n;
    k = n2 + 2;
    m = n + 1;
    m2 = 1 << m;
    d = f = -1;

    // The raster data comes from g in pieces of kInputSize bytes, so that a picture costs a few
    // reads instead of two per sub-block. What is left of the last piece is given back when the
    // decoder returns (g is sought back over it), so the input is left right after the last byte
    // the decoder took, as if each byte had been read when it was needed.
    auto in_byte = [&]() -> int {
        if (vp == vq) {
            ssize_t got = read(g, v, kInputSize);
            if (got <= 0) return -1;
            vp = 0;
            vq = static_cast<int>(got);
        }
        return v[vp++];
    };
    auto in_bytes = [&](uint8_t* into, int count) -> int {
        int got = 0;
        while (got < count) {
            if (vp == vq) {
                ssize_t more = read(g, v, kInputSize);
                if (more <= 0) break;
                vp = 0;
                vq = static_cast<int>(more);
            }
            int take = count - got < vq - vp ? count - got : vq - vp;
            memcpy(into + got, v + vp, static_cast<size_t>(take));
            got += take;
            vp += take;
        }
        return got;
    };
    auto finish = [&](int32_t result) {
        if (vq > vp) lseek(g, vp - vq, SEEK_CUR);
        return result;
    };
    // Moves p on to the next byte of the raster data, fetching the next sub-block when b is
    // spent; false when the data has run out.
    auto next_byte = [&]() -> bool {
        if (++p < q) return true;
        a = in_byte();
        if (a < 1) return false;
        int got = in_bytes(b, a);
        p = 0;
        q = got;
        return got == a;
    };
    auto output = [&](uint8_t x) {
        y[w++] = x;
        if (w == kOutputSize) {
            put_bytes(h, y, kOutputSize);
            e = add_count(e, kOutputSize);
            w = 0;
        }
    };

    for (;;) {
        // One code of m bits, least significant bit first. Used bits are shifted out of b[p],
        // so its low bits are always the next ones.
        if (j == 8) {
            if (!next_byte()) return finish(-4);
            j = 0;
        }
        c = b[p];
        if (m + j <= 8) {
            b[p] >>= m;
            j = m + j;
        } else {
            if (!next_byte()) return finish(-4);
            c |= b[p] << (8 - j);
            if (m + j <= 16) {
                j = m + j - 8;
            } else {
                if (!next_byte()) return finish(-4);
                c |= b[p] << (16 - j);
                j = m + j - 16;
            }
            b[p] >>= j;
        }
        c &= z[m];
        i = c;

        if (c == n2 + 1) break;
        if (c > k) return finish(-3);
        if (c == n2) {
            k = n2 + 2;
            m = n + 1;
            m2 = 1 << m;
            d = f = -1;
            continue;
        }
        // The stack grows down from the end of r, so that popping it from the top is a forward
        // copy. Every prefix in t is a code below the entry holding it, so the walk ends at a
        // byte after fewer than 4096 pushes.
        u = 4096;
        if (c == k) {
            if (d == -1) return finish(-2);
            r[--u] = static_cast<uint8_t>(f);
            c = d;
        }
        while (c >= n2) {
            r[--u] = s[c];
            c = t[c];
        }
        f = c;
        if (w + (4096 - u) + 1 < kOutputSize) {  // the whole string fits and y does not fill up
            y[w++] = static_cast<uint8_t>(c);
            while (u < 4096) y[w++] = r[u++];
        } else {
            output(static_cast<uint8_t>(c));
            while (u < 4096) output(r[u++]);
        }
        if (k < 4096 && d != -1) {
            t[k] = static_cast<uint16_t>(d);
            s[k] = static_cast<uint8_t>(f);
            k = k + 1;
            if (k >= m2 && m < 12) {
                m = m + 1;
                m2 = 1 << m;
            }
        }
        d = i;
    }

    if (in_byte() != 0) return finish(-1);
    if (w > 0) {
        put_bytes(h, y, w);
        e = add_count(e, w);
    }
    return finish(e);
}
