// Straight lines, both end points included. Vertical and horizontal lines have their own fast
// paths; sloped lines follow Bresenham's rule from the left end point, the low-slope case
// combining the pixels that share a byte into one Map Mask write.
#include <cstdlib>
#include <utility>

#include "modex/modex.h"
#include "platform/pc/vga.h"

namespace {

// The plane of the next pixel is held as its bit repeated in both nibbles: rotating left by one
// moves one plane to the right, and the bit leaving bit 7 says the next pixel is in the next byte.
bool rotate_plane(uint8_t& plane) {
    bool carry = plane & 0x80;
    plane = static_cast<uint8_t>(plane << 1 | (carry ? 1 : 0));
    return carry;
}

void VertLine(uint16_t offset, uint16_t x, int count, uint16_t L, uint8_t colour) {
    outpw(SC_INDEX, static_cast<uint16_t>((0x0100 << (x & 3)) | MAP_MASK));
    for (int i = 0; i < count; ++i) {
        video_write(offset, colour);
        offset = static_cast<uint16_t>(offset + L);
    }
}

void HorizLine(uint16_t offset, uint16_t x1, uint16_t x2, uint8_t colour) {
    uint8_t left_mask = static_cast<uint8_t>(0x0F << (x1 & 3));
    uint8_t right_mask = static_cast<uint8_t>(~(0x0E << (x2 & 3)));
    int columns = x2 / 4 - x1 / 4;
    outp(SC_INDEX, MAP_MASK);
    if (columns == 0) {
        outp(SC_DATA, left_mask & right_mask);
        video_write(offset, colour);
        return;
    }
    outp(SC_DATA, left_mask);
    video_write(offset, colour);
    offset = static_cast<uint16_t>(offset + 1);
    if (columns > 1) {
        outp(SC_DATA, 0x0F);
        for (int i = 1; i < columns; ++i) {
            video_write(offset, colour);
            offset = static_cast<uint16_t>(offset + 1);
        }
    }
    outp(SC_DATA, right_mask);
    video_write(offset, colour);
}

void LoSlopeLine(uint16_t offset, uint8_t plane, int pixels, int d, int incr1, int incr2, uint16_t vertincr,
                 uint8_t colour) {
    outp(SC_INDEX, MAP_MASK);
    uint8_t mask = 0;  // planes of the pixels collected for the current byte
    for (int i = 0; i < pixels; ++i) {
        mask |= plane;
        bool next_byte = rotate_plane(plane);
        bool next_row = false;
        if (d < 0) {
            d += incr1;
        } else {
            d += incr2;
            next_row = true;
        }
        if (next_byte || next_row || i == pixels - 1) {
            outp(SC_DATA, mask);
            video_write(offset, colour);
            mask = 0;
        }
        if (next_byte) offset = static_cast<uint16_t>(offset + 1);
        if (next_row) offset = static_cast<uint16_t>(offset + vertincr);
    }
}

void HiSlopeLine(uint16_t offset, uint8_t plane, int pixels, int d, int incr1, int incr2, uint16_t vertincr,
                 uint8_t colour) {
    outp(SC_INDEX, MAP_MASK);
    for (int i = 0; i < pixels; ++i) {
        outp(SC_DATA, plane);
        video_write(offset, colour);
        offset = static_cast<uint16_t>(offset + vertincr);
        if (d < 0) {
            d += incr1;
        } else {
            d += incr2;
            if (rotate_plane(plane)) offset = static_cast<uint16_t>(offset + 1);
        }
    }
}

}  // namespace

void x_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t Color, uint16_t PgOffs) {
    const uint16_t L = ScrnLogicalByteWidth;
    const uint8_t colour = static_cast<uint8_t>(Color);

    if (x1 == x2) {
        uint16_t top = y1 < y2 ? y1 : y2;
        VertLine(static_cast<uint16_t>(PgOffs + top * L + x1 / 4), x1, std::abs(y2 - y1) + 1, L, colour);
        return;
    }

    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    uint16_t offset = static_cast<uint16_t>(PgOffs + y1 * L + x1 / 4);

    if (y1 == y2) {
        HorizLine(offset, x1, x2, colour);
        return;
    }

    int dx = x2 - x1;
    int dy = std::abs(y2 - y1);
    uint16_t vertincr = y2 > y1 ? L : static_cast<uint16_t>(-L);
    auto routine = dy <= dx ? LoSlopeLine : HiSlopeLine;
    int major = dy <= dx ? dx : dy;
    int minor = dy <= dx ? dy : dx;
    int incr1 = 2 * minor;
    int d = 2 * minor - major;
    int incr2 = 2 * minor - 2 * major;
    uint8_t plane = static_cast<uint8_t>(0x11 << (x1 & 3));
    routine(offset, plane, major + 1, d, incr1, incr2, vertincr, colour);
}
