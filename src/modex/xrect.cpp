// Filled rectangles, end coordinates exclusive. Each row is a left edge byte, a run of whole
// bytes with all planes on and a right edge byte: at most three Map Mask writes per row.
#include "modex/modex.h"
#include "platform/pc/vga.h"

// Planes from x to the end of its byte, by x & 3.
const uint8_t LeftClipPlaneMask[4] = {0x0F, 0x0E, 0x0C, 0x08};
// Planes before the exclusive end x within its byte, by x & 3; a whole byte when x & 3 is 0.
const uint8_t RightClipPlaneMask[4] = {0x0F, 0x01, 0x03, 0x07};

void x_rect_fill(uint16_t StartX, uint16_t StartY, uint16_t EndX, uint16_t EndY, uint16_t PageBase, uint16_t Color) {
    const uint16_t L = ScrnLogicalByteWidth;
    const uint8_t colour = static_cast<uint8_t>(Color);

    uint16_t row = static_cast<uint16_t>(PageBase + StartY * L + StartX / 4);
    outp(SC_INDEX, MAP_MASK);

    uint8_t left_mask = LeftClipPlaneMask[StartX & 3];
    uint8_t right_mask = RightClipPlaneMask[EndX & 3];
    if (static_cast<int16_t>(EndX) <= static_cast<int16_t>(StartX)) return;

    // Byte columns after the first one.
    int n = (static_cast<int16_t>(EndX) - 1 - (static_cast<int16_t>(StartX) & ~3)) / 4;
    if (n == 0) left_mask &= right_mask;

    int h = static_cast<int16_t>(EndY) - static_cast<int16_t>(StartY);
    if (h <= 0) return;

    for (int y = 0; y < h; ++y) {
        outp(SC_DATA, left_mask);
        video_write(row, colour);
        if (n >= 1) {
            if (n >= 2) {
                outp(SC_DATA, 0x0F);
                for (int i = 1; i < n; ++i)
                    video_write(static_cast<uint16_t>(row + i), colour);
            }
            outp(SC_DATA, right_mask);
            video_write(static_cast<uint16_t>(row + n), colour);
        }
        row = static_cast<uint16_t>(row + L);
    }
}
