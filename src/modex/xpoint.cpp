// One pixel.
#include "modex/modex.h"
#include "platform/pc/vga.h"

// Enables only the plane X & 3, so one byte write changes one pixel: X = 5 selects plane 1 of byte
// column 1.
void x_put_pix(uint16_t X, uint16_t Y, uint16_t PgOfs, uint16_t Color) {
    uint16_t offset = static_cast<uint16_t>(PgOfs + Y * ScrnLogicalByteWidth + X / 4);
    outpw(SC_INDEX, static_cast<uint16_t>((0x0100 << (X & 3)) | MAP_MASK));
    video_write(offset, static_cast<uint8_t>(Color));
}
