// Plane block p holds the columns p, p + 4, p + 8, ... of every row, top row first.
#include "sprite/planar.h"

namespace sprite {

namespace {

std::string header_size(int width, int height) {
    return "its header says " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
}

}  // namespace

std::string size_text(const SpriteLimit& limit) {
    return std::to_string(limit.width) + "x" + std::to_string(limit.height);
}

std::string pixels_text(const SpriteLimit& limit) {
    std::string digits = std::to_string(limit.pixels);
    // Commas go in from the right, so the positions still to come stay valid: 1000000 becomes
    // 1000,000 and then 1,000,000. Stopping at 3 keeps a comma from the front of 260,100.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// The stride is apart from the width so that a sprite can be taken straight out of a wider
// picture. An 8 x 2 sprite has 2 units and makes 18 bytes, the first block holding columns 0 and 4
// of row 0, then of row 1.
std::vector<uint8_t> encode(const uint8_t* pixels, int width, int height, std::ptrdiff_t stride) {
    const int units = width / 4;
    std::vector<uint8_t> file(file_size(width, height));
    file[0] = static_cast<uint8_t>(units);
    file[1] = static_cast<uint8_t>(height);
    uint8_t* out = file.data() + 2;
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < height; ++r) {
            // Starting p pixels in, steps of 4 stay on the columns of this plane.
            const uint8_t* row = pixels + r * stride + p;
            for (int j = 0; j < units; ++j)
                *out++ = row[4 * j];
        }
    return file;
}

std::vector<uint8_t> encode(const Rows& rows) {
    // These rows lie back to back, so the stride is the width itself.
    return encode(rows.pixels.data(), rows.width, rows.height, rows.width);
}

// The first test that fails gives the message. The size comes last and is only a lower bound, so
// bytes after the body are accepted. Under kFormatLimit the three limit tests cannot fail, since
// two header bytes reach no further; under kGrabberLimit the pixel count is the one that can.
bool check_header(const uint8_t* bytes, std::size_t size, const SpriteLimit& limit, std::string& problem) {
    if (size < 2) {
        problem = "shorter than 2 bytes, so it has no sprite header";
        return false;
    }
    const int width = 4 * bytes[0], height = bytes[1];
    const long pixels = static_cast<long>(width) * height;
    if (pixels > limit.pixels) {
        problem =
            header_size(width, height) + ", more than the " + std::to_string(limit.pixels) + " pixel bytes of a sprite";
    } else if (width > limit.width) {
        problem = header_size(width, height) + ", wider than " + std::to_string(limit.width) + " pixels";
    } else if (height > limit.height) {
        problem = header_size(width, height) + ", higher than " + std::to_string(limit.height) + " rows";
    } else if (pixels == 0) {
        problem = header_size(width, height) + ", an empty sprite";
    } else if (size < file_size(width, height)) {
        problem = "it is " + std::to_string(size) + " bytes long, its header says " +
                  std::to_string(file_size(width, height));
    } else {
        return true;
    }
    return false;
}

bool decode(const uint8_t* bytes, std::size_t size, const SpriteLimit& limit, Rows& rows, std::string& problem) {
    // Comes before any other read: it makes sure the whole body lies within size, which the loops
    // below rely on without testing, and a refusal leaves rows untouched.
    if (!check_header(bytes, size, limit, problem)) return false;
    const int units = bytes[0];
    rows.width = 4 * units;
    rows.height = bytes[1];
    // The file's size less its 2 header bytes is the pixel count. Four planes of units x height
    // bytes then overwrite every one of the zeros.
    rows.pixels.assign(file_size(rows.width, rows.height) - 2, 0);
    const uint8_t* in = bytes + 2;
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < rows.height; ++r) {
            // For width 8, row 1 of plane 2 starts at 8 + 2 = 10, and its two bytes go to 10 and
            // 14.
            uint8_t* row = rows.pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(rows.width) +
                           static_cast<std::size_t>(p);
            for (int j = 0; j < units; ++j)
                row[4 * j] = *in++;
        }
    return true;
}

}  // namespace sprite
