#pragma once
// Pillow, the independent PNG reader and writer of the tests, through the system's python3.
#include <cstdint>
#include <string>
#include <vector>

#include "support/require.h"
#include "support/run.h"

namespace support {

extern const std::string kPython;  // /usr/bin/python3, the one Debian's python3-pil serves
bool pillow_installed();

// python3 running `script` (its text, or with args the path of a script) in the folder cwd.
RunResult python(const std::string& cwd, const std::string& script, const std::vector<std::string>& args = {});

// A PNG as Pillow reads it.
struct PillowPng {
    std::string format, mode;
    int width = 0, height = 0;
    std::vector<int> palette;     // 768 values, 8-bit
    std::vector<int> clear;       // transparent indices
    std::vector<uint8_t> pixels;  // the indices, row by row, for an indexed picture
    int at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};
// Pillow's reading of the PNG at path; a failed reading is a test failure, and comes back empty.
PillowPng pillow_decode(const std::string& path);

}  // namespace support

#define REQUIRE_PILLOW()                                                                                             \
    do {                                                                                                             \
        if (!::support::pillow_installed()) TOLVAR_MISSING("Pillow is not installed (apt-get install python3-pil)"); \
    } while (0)
