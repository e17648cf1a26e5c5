// Sprite files in, the sheet's rows out.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/sprite_files.h"
#include "platform/host/files.h"
#include "platform/pc/vga.h"
#include "sheet/sheet.h"

namespace sheet {

bool read_sprite(const std::string& path, Sprite& sprite, std::string& problem) {
    FILE* file = fopen_plain(path.c_str());
    if (file == nullptr) {
        const int error = errno;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            problem = "not a plain file";
        else
            problem = strerror(error);
        return false;
    }
    uint8_t header[2];
    const size_t got = fread(header, 1, 2, file);
    const size_t declared = 4u * header[0] * header[1];
    std::vector<uint8_t> planes;
    if (got < 2) {
        problem = "shorter than 2 bytes, so it has no sprite header";
    } else if (!sprite_fits(header)) {
        problem = "its header says " + std::to_string(header[0] * 4) + "x" + std::to_string(header[1]) +
                  " pixels, more than the 10000 pixel bytes of a sprite";
    } else if (header[0] == 0 || header[1] == 0) {
        problem = "its header says " + std::to_string(header[0] * 4) + "x" + std::to_string(header[1]) +
                  " pixels, an empty sprite";
    } else {
        planes.resize(declared);
        const size_t read = fread(planes.data(), 1, declared, file);
        if (read < declared)
            problem = "it is " + std::to_string(2 + read) + " bytes long, its header says " +
                      std::to_string(2 + declared);
    }
    fclose(file);
    if (!problem.empty()) return false;

    // Plane block p holds the columns p, p + 4, p + 8, ... of each row.
    const int units = header[0], rows = header[1];
    sprite.path = path;
    sprite.width = units * 4;
    sprite.height = rows;
    sprite.pixels.assign(static_cast<size_t>(sprite.width) * rows, 0);
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < units; ++j)
                sprite.pixels[static_cast<size_t>(r) * sprite.width + 4 * j + p] =
                    planes[static_cast<size_t>(p) * units * rows + static_cast<size_t>(r) * units + j];
    return true;
}

int fitting_columns(int cell_width, int scale, int limit) {
    // n cells and n - 1 gaps, all enlarged: scale x (n x (cell + 1) - 1) <= limit.
    return std::max(1, (limit / scale + 1) / (cell_width + 1));
}

Layout lay_out(const std::vector<Sprite>& sprites, int columns, int scale) {
    Layout l;
    for (const Sprite& s : sprites) {
        l.cell_width = std::max(l.cell_width, s.width);
        l.cell_height = std::max(l.cell_height, s.height);
    }
    const int count = static_cast<int>(sprites.size());
    l.columns = std::max(1, std::min(columns, count));
    l.rows = (count + l.columns - 1) / l.columns;
    l.scale = scale;
    l.width = static_cast<long>(scale) * (static_cast<long>(l.columns) * (l.cell_width + 1) - 1);
    l.height = static_cast<long>(scale) * (static_cast<long>(l.rows) * (l.cell_height + 1) - 1);
    return l;
}

void sheet_row(const std::vector<Sprite>& sprites, const Layout& l, long y, uint8_t* row) {
    std::fill(row, row + l.width, 0);
    const long unscaled = y / l.scale;
    const long cell_row = unscaled / (l.cell_height + 1);
    const int in_cell = static_cast<int>(unscaled % (l.cell_height + 1));
    for (int c = 0; c < l.columns; ++c) {
        const size_t index = static_cast<size_t>(cell_row) * l.columns + c;
        if (index >= sprites.size()) break;
        const Sprite& s = sprites[index];
        if (in_cell >= s.height) continue;
        const uint8_t* line = &s.pixels[static_cast<size_t>(in_cell) * s.width];
        uint8_t* out = row + static_cast<long>(c) * (l.cell_width + 1) * l.scale;
        for (int x = 0; x < s.width; ++x, out += l.scale) std::fill(out, out + l.scale, line[x]);
    }
}

Palette widened(const uint8_t* dac) {
    // The DAC keeps the low 6 bits of what it is given.
    Palette p(768);
    for (int i = 0; i < 768; ++i) p[i] = vga::widen(dac[i] & 0x3F);
    return p;
}

std::string own_png_name(const std::string& sprite_path) {
    const size_t slash = sprite_path.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = sprite_path.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const bool has_extension = dot != std::string::npos && dot > base;
    return (has_extension ? sprite_path.substr(0, dot) : sprite_path) + ".png";
}

}  // namespace sheet
