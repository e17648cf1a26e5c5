#pragma once
#include <cstdint>

// The video BIOS's own glyph tables: 256 characters from code 0, one byte per row,
// bit 7 the leftmost pixel.
extern const uint8_t bios_font_8x8[256 * 8];
extern const uint8_t bios_font_8x14[256 * 14];
