// Sprite files in, the sheet's rows out.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"
#include "platform/pc/vga.h"
#include "sheet/sheet.h"
#include "sprite/planar.h"

namespace sheet {

// The header is read before the body, so the buffer grows to the size the header declares and not
// to the size of the file. The sprite's path is set after decoding has succeeded, so a refused
// file leaves it as it was.
bool read_sprite(const std::string& path, Sprite& sprite, std::string& problem) {
    const host::File file = host::fopen_plain(path.c_str());
    if (file == nullptr) {
        // Kept in a local because the stat call below may set errno itself and hide why the open
        // failed.
        const int error = errno;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            problem = "not a plain file";
        else
            problem = strerror(error);
        return false;
    }
    // The header first, then no more than it declares: at most what two header bytes can say.
    std::vector<uint8_t> bytes(2);
    // An empty or one-byte file leaves got below 2, skips the body, and is refused by decode for
    // having no header.
    size_t got = fread(bytes.data(), 1, 2, file.get());
    if (got == 2) {
        // Header bytes 2 and 3 mean 8 x 3 pixels, so the buffer becomes 26 bytes and up to 24 are
        // read after the header.
        bytes.resize(sprite::file_size(4 * bytes[0], bytes[1]));
        got += fread(bytes.data() + 2, 1, bytes.size() - 2, file.get());
    }
    // The count passed is what was read, not the buffer's size: resize filled the rest with zeros,
    // and a cut-off file would otherwise pass as one ending in colour 0.
    if (!sprite::decode(bytes.data(), got, sprite::kFormatLimit, sprite.rows, problem)) return false;
    sprite.path = path;
    return true;
}

// With cells 16 wide, scale 2 and a limit of 640 this gives (320 + 1) / 17 = 18 columns, 610
// pixels across; a 19th would need 644. Scale must not be 0.
int fitting_columns(int cell_width, int scale, int limit) {
    // n cells and n - 1 gaps, all enlarged: scale x (n x (cell + 1) - 1) <= limit.
    return std::max(1, (limit / scale + 1) / (cell_width + 1));
}

Layout lay_out(const std::vector<Sprite>& sprites, int columns, int scale) {
    Layout l;
    for (const Sprite& s : sprites) {
        l.cell_width = std::max(l.cell_width, s.rows.width);
        l.cell_height = std::max(l.cell_height, s.rows.height);
    }
    const int count = static_cast<int>(sprites.size());
    // No more columns than sprites, so a short list makes no empty ones, and at least 1, because
    // the next line divides by it. Five sprites in 2 columns take (5 + 1) / 2 = 3 rows.
    l.columns = std::max(1, std::min(columns, count));
    l.rows = (count + l.columns - 1) / l.columns;
    l.scale = scale;
    // Each cell counts with the gap after it and the last gap is taken off: 3 columns of 16 at
    // scale 2 give 2 x (3 x 17 - 1) = 100. The casts make the products long before they can
    // overflow an int.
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
        const size_t index = static_cast<size_t>(cell_row * l.columns + c);
        // The last row of cells may be partly filled; what follows keeps the background.
        if (index >= sprites.size()) break;
        const sprite::Rows& s = sprites[index].rows;
        // Skips sprites that end above this line. On a gap line in_cell equals the cell height,
        // which no sprite exceeds, so every sprite is skipped.
        if (in_cell >= s.height) continue;
        const uint8_t* line = &s.pixels[static_cast<size_t>(in_cell) * static_cast<size_t>(s.width)];
        uint8_t* out = row + static_cast<long>(c) * (l.cell_width + 1) * l.scale;
        for (int x = 0; x < s.width; ++x, out += l.scale)
            std::fill(out, out + l.scale, line[x]);
    }
}

Palette widened(const uint8_t* dac) {
    // The DAC keeps the low 6 bits of what it is given.
    Palette p(768);
    for (size_t i = 0; i < 768; ++i)
        p[i] = pc::vga::widen(dac[i] & 0x3F);
    return p;
}

std::string own_png_name(const std::string& sprite_path) {
    const size_t slash = sprite_path.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    // The last dot of the whole path may belong to a folder: in a.b/c it stands before base, so
    // the name counts as having no extension and gives a.b/c.png.
    const size_t dot = sprite_path.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const bool has_extension = dot != std::string::npos && dot > base;
    return (has_extension ? sprite_path.substr(0, dot) : sprite_path) + ".png";
}

}  // namespace sheet
