// Planar bitmaps: header W (bytes per plane row) and H (rows), then four blocks of H rows of W
// bytes. Block p holds the bitmap columns p, p + 4, ..., so the whole block goes to one screen
// plane whatever the x position: one plane register write per block.
#include "modex/modex.h"
#include "platform/vga.h"

namespace {

// The window takes single bytes: a word move is its low byte at the offset, its high byte next.
void put_row(uint16_t offset, const uint8_t* src, uint8_t W) {
    for (int j = 0; j < W / 2; ++j) {
        video_write(offset, src[0]);
        video_write(static_cast<uint16_t>(offset + 1), src[1]);
        offset = static_cast<uint16_t>(offset + 2);
        src += 2;
    }
    if (W & 1) video_write(offset, *src);
}

void get_row(uint16_t offset, uint8_t* dst, uint8_t W) {
    for (int j = 0; j < W / 2; ++j) {
        dst[0] = video_read(offset);
        dst[1] = video_read(static_cast<uint16_t>(offset + 1));
        offset = static_cast<uint16_t>(offset + 2);
        dst += 2;
    }
    if (W & 1) *dst = video_read(offset);
}

void put_masked_row(uint16_t offset, const uint8_t* src, uint8_t W) {
    for (int j = 0; j < W; ++j) {
        if (src[j] != 0) video_write(offset, src[j]);
        offset = static_cast<uint16_t>(offset + 1);
    }
}

void put_blocks(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap,
                void (*row_copy)(uint16_t, const uint8_t*, uint8_t)) {
    const uint16_t L = ScrnLogicalByteWidth;
    uint8_t W = Bitmap[0];
    uint8_t H = Bitmap[1];
    // A damaged sprite file can carry an empty header: there is nothing to draw.
    if (W == 0 || H == 0) return;

    uint16_t S = static_cast<uint16_t>(ScrnOffs + Y * L + X / 4);
    unsigned q = X & 3;
    const uint8_t* src = Bitmap + 2;

    outp(SC_INDEX, MAP_MASK);
    for (int p = 0; p < 4; ++p) {
        outp(SC_DATA, static_cast<uint8_t>(0x11 << q));
        for (int row = 0; row < H; ++row) {
            row_copy(static_cast<uint16_t>(S + row * L), src, W);
            src += W;
        }
        if (++q > 3) {
            q = 0;
            S = static_cast<uint16_t>(S + 1);
        }
    }
}

}  // namespace

void x_put_pbm(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap) {
    put_blocks(X, Y, ScrnOffs, Bitmap, put_row);
}

// Colour 0 is transparent: its bytes are skipped and the screen shows through.
void x_put_masked_pbm(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap) {
    put_blocks(X, Y, ScrnOffs, Bitmap, put_masked_row);
}

void x_get_pbm(uint16_t X, uint16_t Y, uint16_t SrcWidth, uint16_t SrcHeight, uint16_t ScrnOffs,
               uint8_t* Bitmap) {
    const uint16_t L = ScrnLogicalByteWidth;
    uint8_t W = static_cast<uint8_t>(SrcWidth);
    uint8_t H = static_cast<uint8_t>(SrcHeight);
    Bitmap[0] = W;
    Bitmap[1] = H;

    uint16_t S = static_cast<uint16_t>(ScrnOffs + Y * L + X / 4);
    unsigned q = X & 3;
    uint8_t* dst = Bitmap + 2;

    outp(GC_INDEX, READ_MAP);
    for (int p = 0; p < 4; ++p) {
        outp(GC_DATA, static_cast<uint8_t>(q));
        for (int row = 0; row < H; ++row) {
            get_row(static_cast<uint16_t>(S + row * L), dst, W);
            dst += W;
        }
        if (++q > 3) {
            q = 0;
            S = static_cast<uint16_t>(S + 1);
        }
    }
}
