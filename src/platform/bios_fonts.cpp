#include "platform/bios_fonts.h"

// Blank tables until the drawn glyphs are generated from their text drawings.
const uint8_t bios_font_8x8[256 * 8] = {};
const uint8_t bios_font_8x14[256 * 14] = {};
