// The IFF reader for the chunky "PBM " form: BMHD, CMAP and BODY chunks, rows plain or
// compressed with ByteRun1.
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/tolvar.h"
#include "loaders/loaders.h"
#include "messages/messages.h"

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

// One flat row of up to 640 pixels.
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

uint16_t swabb(uint16_t number) {
    return static_cast<uint16_t>((number << 8) | (number >> 8));
}

uint8_t* Readiff(const char* picname) {
    FILE* pic;
    form_chunk fchunk{};
    ChunkHeader chunk{};
    BitMapHeader bmhd{};
    uint8_t* savedestx = nullptr;
    uint8_t* destx;
    int32_t height;
    uint8_t* dest;
    int32_t sofar;
    int value;
    int len, count;
    uint8_t run[128];  // a literal run as read, before it is cut to the row

    // Only read: a picture the user may not write (read-only media, another user's file) loads
    // like any other.
    pic = fopen(picname, "rb");
    if (pic == nullptr) return nullptr;

    fread(&fchunk, sizeof fchunk, 1, pic);
    if (memcmp(fchunk.type, "FORM", 4) != 0) {
        fclose(pic);
        fputs(msg::kIffInvalidForm, stdout);
        return nullptr;
    }
    if (memcmp(fchunk.subtype, "PBM ", 4) != 0) {
        fputs(msg::kIffNotPbm, stdout);
        fclose(pic);
        return nullptr;
    }

    for (;;) {
        if (fread(&chunk, sizeof chunk, 1, pic) != 1) break;  // the file ended before its BODY
        ByteFlipLong(&chunk.ckSize);
        if (chunk.ckSize & 1) chunk.ckSize++;

        if (memcmp(chunk.ckID, "BMHD", 4) == 0) {
            if (fread(&bmhd, sizeof bmhd, 1, pic) != 1) break;
            bmhd.w = swabb(bmhd.w);
            bmhd.h = swabb(bmhd.h);
            // Rows are decoded in the 640-byte row buffer, pad byte of an odd width included.
            if (bmhd.w + (bmhd.w & 1) > 640) {
                fclose(pic);
                free(savedestx);
                fputs(msg::kIffTooWide, stdout);
                return nullptr;
            }
            // The caller holds the height as a signed 16-bit number: one above 32767 would arrive
            // negative and slip past its size test. Whatever is taller than the tallest mode is
            // refused here, with that test's message, before its block is allocated.
            if (bmhd.h > 480) {
                fclose(pic);
                free(savedestx);
                adios(msg::kTooBig);
            }
            free(savedestx);  // a second BMHD replaces the first
            savedestx = static_cast<uint8_t*>(malloc(static_cast<size_t>(bmhd.w) * bmhd.h + 4));
            if (savedestx == nullptr) {
                fclose(pic);
                fputs(msg::kIffNoMemory, stdout);
                return nullptr;
            }
            savedestx[0] = static_cast<uint8_t>(bmhd.w & 0xFF);
            savedestx[1] = static_cast<uint8_t>(bmhd.w >> 8);
            savedestx[2] = static_cast<uint8_t>(bmhd.h & 0xFF);
            savedestx[3] = static_cast<uint8_t>(bmhd.h >> 8);
        } else if (memcmp(chunk.ckID, "CMAP", 4) == 0) {
            // Only 256 entries fit; the rest of a longer palette is passed over.
            if (chunk.ckSize > sizeof colordat) {
                fread(colordat, sizeof colordat, 1, pic);
                fseek(pic, static_cast<long>(chunk.ckSize - sizeof colordat), SEEK_CUR);
            } else {
                fread(colordat, chunk.ckSize, 1, pic);
            }
            for (int i = 0; i < 768; i++) colordat[i] = static_cast<uint8_t>(colordat[i] >> 2);
        } else if (memcmp(chunk.ckID, "BODY", 4) == 0) {
            if (savedestx == nullptr) {
                fclose(pic);
                fputs(msg::kIffNoHeader, stdout);
                return nullptr;
            }
            destx = savedestx + 4;
            for (height = 0; height < bmhd.h; height++) {
                dest = pplanes;
                sofar = bmhd.w + (bmhd.w & 1);
                if (bmhd.compression == 0) {
                    // A short read at the end of the file leaves the previous row's bytes.
                    fread(dest, static_cast<size_t>(sofar), 1, pic);
                } else {
                    // A run that passes the row's end is cut there, its bytes all consumed;
                    // the next row starts with the next control byte.
                    while (sofar > 0) {
                        value = static_cast<int8_t>(getc(pic));  // past the end: -1
                        if (value > 0) {
                            len = value + 1;
                            if (fread(run, static_cast<size_t>(len), 1, pic) != 1) {
                                fclose(pic);
                                free(savedestx);
                                fputs(msg::kIffBadFile, stdout);
                                return nullptr;
                            }
                            if (len > sofar) len = sofar;
                            memcpy(dest, run, static_cast<size_t>(len));
                            dest += len;
                            sofar -= len;
                        } else if (value != -128) {
                            count = 1 - value;
                            value = getc(pic);  // past the end: stored as 255
                            if (count > sofar) count = sofar;
                            memset(dest, value, static_cast<size_t>(count));
                            dest += count;
                            sofar -= count;
                        }
                    }
                }
                memcpy(destx, pplanes, bmhd.w);
                destx += bmhd.w;
            }
            fclose(pic);
            return savedestx;
        } else {
            fseek(pic, static_cast<long>(chunk.ckSize), SEEK_CUR);
        }
    }

    fclose(pic);
    free(savedestx);
    fputs(msg::kIffNoPicture, stdout);
    return nullptr;
}
