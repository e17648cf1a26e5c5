#pragma once
// A VGA palette and the files it comes in: the 768 bytes of 6-bit values that tolvar-cut's
// --palette writes, JASC-PAL, a GIMP palette and a list of hex colours, as palette sites publish
// them. (A picture's palette is read by the picture's reader.)
#include <cstdint>
#include <string>

namespace palette {

// Up to 256 entries of red, green, blue, 6-bit values as the VGA's DAC holds them; the entries at
// `count` and past are no colour of the palette (a short file fills the first ones).
struct Palette {
    uint8_t rgb[768] = {};
    int count = 256;
};

// A palette file's kinds, by its name and its first bytes.
enum class Format { raw, jasc, gimp, hex };
// The format a palette written under this name takes: .gpl a GIMP palette, .hex a hex list,
// .jasc.pal JASC-PAL, anything else the 768 bytes.
Format format_for_name(const std::string& path);

// The palette in a file's bytes when they are one of the formats: JASC-PAL (from its first line),
// a GIMP palette (likewise), a hex list (by the name's .hex), or exactly 768 bytes of values 0-63.
// False with what is wrong in `problem` when they are one of the text formats but damaged; false
// with `problem` empty when they are none of them.
bool parse_palette(const std::string& path, const std::string& bytes, Palette& palette, std::string& problem);

// The file's bytes for the palette in that format. Text formats hold 8-bit values, each 6-bit
// value widened as the VGA shows it, and only the entries the palette has.
std::string palette_bytes(Format format, const Palette& palette);

}  // namespace palette
