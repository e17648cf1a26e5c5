/*
 * Converts an 8-bit sRGB colour to CIELAB: a table makes each channel linear, a matrix mixes the
 * three into XYZ relative to white, and f shapes those before L, a and b are taken from them.
 */
#include "palette/colour.h"

#include <array>

namespace palette {
namespace {

// An sRGB channel, 0-255, as linear light 0-1.
std::array<double, 256> linear_table() {
    std::array<double, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const double v = c / 255.0;
        table[static_cast<size_t>(c)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return table;
}

double f(double t) {
    constexpr double delta = 6.0 / 29.0;
    // Near black a straight line replaces the cube root, whose slope has no limit at 0; at delta
    // cubed both give 6/29.
    return t > delta * delta * delta ? std::pow(t, 1.0 / 3.0) : t / (3 * delta * delta) + 4.0 / 29.0;
}

}  // namespace

Lab lab_of(uint8_t red, uint8_t green, uint8_t blue) {
    // Built on the first call and shared by later ones.
    static const std::array<double, 256> linear = linear_table();
    const double r = linear[red], g = linear[green], b = linear[blue];
    // sRGB's primaries to CIE XYZ, over the D65 white point.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

}  // namespace palette
