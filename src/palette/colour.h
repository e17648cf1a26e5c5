#pragma once
// Colours as the eye tells them apart: sRGB to CIELAB under D65, in double precision, and the
// CIE76 colour difference between two (the distance in CIELAB).
#include <cmath>
#include <cstdint>

namespace palette {

struct Lab {
    double L = 0, a = 0, b = 0;
};

// An sRGB colour of 8 bits a channel.
Lab lab_of(uint8_t red, uint8_t green, uint8_t blue);

inline double squared_distance(const Lab& x, const Lab& y) {
    const double dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dL * dL + da * da + db * db;
}

// CIE76 Delta E.
inline double delta_e(const Lab& x, const Lab& y) { return std::sqrt(squared_distance(x, y)); }

}  // namespace palette
