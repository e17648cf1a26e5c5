// The IFF reader for the chunky "PBM " form: BMHD, CMAP and BODY chunks, rows plain or
// compressed with ByteRun1.
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loaders/readers_internal.h"
#include "messages/messages.h"
#include "platform/host/files.h"

// The records are read from the file as they lie. Every field sits at its natural alignment,
// so the compiler adds no padding; the asserts keep it that way.
struct form_chunk {
    char type[4];     // "FORM"
    int32_t cksize;   // big-endian, not used
    char subtype[4];  // "PBM "
};

struct ChunkHeader {
    char ckID[4];
    uint32_t ckSize;  // big-endian in the file
};

typedef uint8_t Masking;

struct BitMapHeader {
    uint16_t w, h;  // big-endian in the file
    uint16_t x, y;
    uint8_t nPlanes;
    Masking masking;
    uint8_t compression;
    uint8_t pad1;
    uint16_t transparentColor;
    uint8_t xAspect, yAspect;
    uint16_t pageWidth, pageHeight;
};

static_assert(sizeof(form_chunk) == 12 && offsetof(form_chunk, subtype) == 8);
static_assert(sizeof(ChunkHeader) == 8 && offsetof(ChunkHeader, ckSize) == 4);
static_assert(sizeof(BitMapHeader) == 20 && offsetof(BitMapHeader, compression) == 10 &&
              offsetof(BitMapHeader, transparentColor) == 12 && offsetof(BitMapHeader, pageHeight) == 18);
// ByteFlipLong and swabb turn the file's big-endian numbers into the host's.
static_assert(std::endian::native == std::endian::little);

// One flat row of up to 640 pixels; cleared for each picture, so that no picture shows what
// another left there.
uint8_t cplanes[8][80];
uint8_t* pplanes = &cplanes[0][0];

void ByteFlipLong(uint32_t* NUMBER) {
    uint32_t Value = *NUMBER;
    uint32_t Result = Value & 0xFF;
    for (int i = 1; i < 4; i++) {
        Result <<= 8;
        Value >>= 8;
        Result += Value & 0xFF;
    }
    *NUMBER = Result;
}

uint16_t swabb(uint16_t number) { return static_cast<uint16_t>((number << 8) | (number >> 8)); }

namespace {

// The BMHD chunk: the bitmap header, and the picture's pixels allocated to its size. An empty
// string, or the line that refuses the file (a second BMHD replaces the first).
std::string read_bmhd(FILE* pic, BitMapHeader& bmhd, const ReadOptions& options, PictureRead& read, bool& have_header) {
    if (fread(&bmhd, sizeof bmhd, 1, pic) != 1) return msg::kIffNoPicture;
    bmhd.w = swabb(bmhd.w);
    bmhd.h = swabb(bmhd.h);
    // Rows are decoded in the 640-byte row buffer, pad byte of an odd width included.
    if (bmhd.w + (bmhd.w & 1) > 640) return msg::kIffTooWide;
    // Whatever is taller than the caller takes is refused here, with the size message, before
    // its pixels are allocated.
    if (bmhd.h > options.limit.height) return too_big(read).failure;
    if (options.palette_only) {
        read.picture.width = bmhd.w, read.picture.height = bmhd.h;
        have_header = true;
        return "";
    }
    have_header = allocate_pixels(read.picture, bmhd.w, bmhd.h);
    if (!have_header) return msg::kIffNoMemory;
    return "";
}

// The CMAP chunk of `size` bytes (made even) into the palette, every one of its 768 bytes then
// turned from 8 into 6 bits. Only 256 entries fit; the rest of a longer palette is passed over.
// False when that seek fails.
bool read_cmap(FILE* pic, uint64_t size, Picture& picture) {
    uint8_t* const palette = picture.palette;
    bool skipped = true;
    if (size > 768) {
        fread(palette, 768, 1, pic);
        skipped = fseek(pic, static_cast<long>(size - 768), SEEK_CUR) == 0;
    } else {
        fread(palette, static_cast<size_t>(size), 1, pic);
    }
    std::memcpy(picture.colours, palette, 768);
    picture.entries = static_cast<int16_t>(size >= 768 ? 256 : size / 3);
    for (int i = 0; i < 768; i++)
        palette[i] = static_cast<uint8_t>(palette[i] >> 2);
    return skipped;
}

// One ByteRun1 row of `sofar` bytes into the row buffer; false when a literal run can't be read
// in full. A run that passes the row's end is cut there, its bytes all consumed; the next row
// starts with the next control byte.
bool decode_row(FILE* pic, int32_t sofar) {
    uint8_t run[128];  // a literal run as read, before it is cut to the row
    uint8_t* dest = pplanes;
    while (sofar > 0) {
        const int byte = getc(pic);
        int value = byte >= 128 ? byte - 256 : byte;  // a signed byte; past the end: -1
        if (value > 0) {
            int32_t len = value + 1;
            if (fread(run, static_cast<size_t>(len), 1, pic) != 1) return false;
            if (len > sofar) len = sofar;
            memcpy(dest, run, static_cast<size_t>(len));
            dest += len;
            sofar -= len;
        } else if (value != -128) {
            int32_t count = 1 - value;
            value = getc(pic);  // past the end: stored as 255
            if (count > sofar) count = sofar;
            memset(dest, value, static_cast<size_t>(count));
            dest += count;
            sofar -= count;
        }
    }
    return true;
}

// The BODY chunk: each row decoded into the row buffer, then its first w bytes (the pad byte of
// an odd width dropped) copied into the picture. False on a literal run cut short.
bool decode_body(FILE* pic, const BitMapHeader& bmhd, Picture& picture) {
    if (bmhd.w == 0) return true;  // rows of no pixels hold no bytes either
    uint8_t* destx = picture.pixels.data();
    for (int32_t height = 0; height < bmhd.h; height++) {
        int32_t sofar = bmhd.w + (bmhd.w & 1);
        if (bmhd.compression == 0) {
            // A short read at the end of the file leaves the previous row's bytes.
            fread(pplanes, static_cast<size_t>(sofar), 1, pic);
        } else if (!decode_row(pic, sofar)) {
            return false;
        }
        memcpy(destx, pplanes, bmhd.w);
        destx += bmhd.w;
    }
    return true;
}

// The chunk walk after the FORM header, up to the BODY; the reader's failure line, or "".
std::string walk_chunks(FILE* pic, const ReadOptions& options, PictureRead& read) {
    ChunkHeader chunk{};
    BitMapHeader bmhd{};
    bool have_header = false;
    for (;;) {
        if (fread(&chunk, sizeof chunk, 1, pic) != 1) break;  // the file ended before its BODY
        ByteFlipLong(&chunk.ckSize);
        // Made even in 64 bits: 0xFFFFFFFF does not wrap to 0.
        const uint64_t size = uint64_t{chunk.ckSize} + (chunk.ckSize & 1);

        if (memcmp(chunk.ckID, "BMHD", 4) == 0) {
            std::string refusal = read_bmhd(pic, bmhd, options, read, have_header);
            if (!refusal.empty()) return refusal;
        } else if (memcmp(chunk.ckID, "CMAP", 4) == 0) {
            if (!read_cmap(pic, size, read.picture)) return msg::kIffBadFile;
        } else if (memcmp(chunk.ckID, "BODY", 4) == 0) {
            if (!have_header) return msg::kIffNoHeader;
            if (options.palette_only) return bmhd.w > options.limit.width ? too_big(read).failure : "";
            if (!decode_body(pic, bmhd, read.picture)) return msg::kIffBadFile;
            // Wider than the caller takes: the grabber's size test after reading.
            if (bmhd.w > options.limit.width) return too_big(read).failure;
            return "";
        } else if (fseek(pic, static_cast<long>(size), SEEK_CUR) != 0) {
            // Where the next chunk starts is lost: a damaged file.
            return msg::kIffBadFile;
        }
    }
    return msg::kIffNoPicture;
}

}  // namespace

PictureRead read_iff_lines(const std::string& path, const ReadOptions& options) {
    PictureRead read;
    // Only read: a picture the user may not write (read-only media, another user's file) loads
    // like any other.
    const host::File file = host::fopen_plain(path.c_str());
    FILE* const pic = file.get();
    if (pic == nullptr) return read;  // no line of its own

    form_chunk fchunk{};
    fread(&fchunk, sizeof fchunk, 1, pic);
    if (memcmp(fchunk.type, "FORM", 4) != 0) {
        read.failure = msg::kIffInvalidForm;
    } else if (memcmp(fchunk.subtype, "PBM ", 4) != 0) {
        read.failure = msg::kIffNotPbm;
    } else {
        memset(cplanes, 0, sizeof cplanes);
        read.failure = walk_chunks(pic, options, read);
        read.ok = read.failure.empty();
    }
    if (!read.ok) read.picture = Picture{};
    return read;
}

PictureRead read_iff_picture(const std::string& path, const ReadOptions& options) {
    PictureRead read = read_iff_lines(path, options);
    // The pipeline's line after the reader's own, unless the size message ends it all.
    if (!read.ok && !read.ends_through_adios) read.failure += naming(msg::kIffNotLoaded, marked_name(path));
    return read;
}
