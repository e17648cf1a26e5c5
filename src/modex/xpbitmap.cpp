// Planar bitmaps: header W (bytes per plane row) and H (rows), then four blocks of H rows of W
// bytes. Block p holds the bitmap columns p, p + 4, ..., so the whole block goes to one screen
// plane whatever the x position: one plane register write per block.
#include "modex/modex.h"
#include "platform/pc/vga.h"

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

// Block p goes to, or comes from, one screen plane: q = X & 3 for the first block, then the next
// plane, and once q passes plane 3 the blocks go on from the next byte column. The caller has
// selected the plane register; plane_value(q) is what selects plane q in it.
template <typename Byte>
void walk_blocks(uint16_t X, uint16_t Y, uint16_t ScrnOffs, Byte* blocks, uint8_t W, uint8_t H, uint16_t plane_port,
                 uint8_t (*plane_value)(unsigned q), void (*row_copy)(uint16_t offset, Byte* bytes, uint8_t W)) {
    const uint16_t L = ScrnLogicalByteWidth;
    uint16_t S = static_cast<uint16_t>(ScrnOffs + Y * L + X / 4);
    unsigned q = X & 3;
    for (int p = 0; p < 4; ++p) {
        outp(plane_port, plane_value(q));
        for (int row = 0; row < H; ++row) {
            row_copy(static_cast<uint16_t>(S + row * L), blocks, W);
            blocks += W;
        }
        if (++q > 3) {
            q = 0;
            S = static_cast<uint16_t>(S + 1);
        }
    }
}

// Writes go through the Map Mask: plane q's bit, repeated in the high nibble. Reads through the
// Read Map Select: the plane's number.
uint8_t write_plane(unsigned q) { return static_cast<uint8_t>(0x11 << q); }
uint8_t read_plane(unsigned q) { return static_cast<uint8_t>(q); }

void put_blocks(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap,
                void (*row_copy)(uint16_t, const uint8_t*, uint8_t)) {
    uint8_t W = Bitmap[0];
    uint8_t H = Bitmap[1];
    // A damaged sprite file can carry an empty header: there is nothing to draw.
    if (W == 0 || H == 0) return;

    outp(SC_INDEX, MAP_MASK);
    walk_blocks(X, Y, ScrnOffs, Bitmap + 2, W, H, SC_DATA, write_plane, row_copy);
}

}  // namespace

void x_put_pbm(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap) {
    put_blocks(X, Y, ScrnOffs, Bitmap, put_row);
}

// Colour 0 is transparent: its bytes are skipped and the screen shows through.
void x_put_masked_pbm(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap) {
    put_blocks(X, Y, ScrnOffs, Bitmap, put_masked_row);
}

void x_get_pbm(uint16_t X, uint16_t Y, uint16_t SrcWidth, uint16_t SrcHeight, uint16_t ScrnOffs, uint8_t* Bitmap) {
    uint8_t W = static_cast<uint8_t>(SrcWidth);
    uint8_t H = static_cast<uint8_t>(SrcHeight);
    Bitmap[0] = W;
    Bitmap[1] = H;

    outp(GC_INDEX, READ_MAP);
    walk_blocks(X, Y, ScrnOffs, Bitmap + 2, W, H, GC_DATA, read_plane, get_row);
}
