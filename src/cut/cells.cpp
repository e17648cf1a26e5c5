// Where tolvar-cut cuts: the cells, and the sprite each gives.
#include <algorithm>

#include "cut/cut.h"
#include "sprite/planar.h"

namespace cut {

// Rectangles win over the grid, and the whole picture is used when neither is given. Cell::index
// counts from the start of the full list, so it does not restart at 0 when --first skips cells.
void for_each_cell(const Options& o, int picture_width, int picture_height,
                   const std::function<void(const Cell&)>& take) {
    // One cell at a time, only those --first and --count ask for: a fine grid over a large picture
    // has tens of millions.
    const auto range = [&](long total) {
        // Clamping first to the total makes a start past the end an empty range. With 10 cells,
        // first 8 and count 5 give 8 up to, not including, 10.
        const long first = std::min(o.first, total);
        return std::pair<long, long>{first, o.count < 0 ? total : std::min(total, first + o.count)};
    };
    if (!o.rects.empty()) {
        const auto [first, last] = range(static_cast<long>(o.rects.size()));
        for (long i = first; i < last; ++i) {
            const Rect& r = o.rects[static_cast<size_t>(i)];
            take({i, static_cast<int>(i), 0, r.x, r.y, r.width, r.height, r.name});
        }
        return;
    }
    if (!o.grid) {
        // The whole picture is a list of one cell, so a --first above 0 takes nothing.
        if (range(1).first == 0) take({0, 0, 0, 0, 0, picture_width, picture_height, ""});
        return;
    }
    // Every cell that starts inside the picture; those that run past its edge are skipped later.
    const auto starts = [](int offset, int size, int gap, int extent) {
        // This is a division rounded up. Extent 100, offset 4, size 16 and gap 2 give 113 / 18 = 6
        // cells, the last starting at 94 and running past the edge. Size plus gap must be above 0.
        return offset >= extent ? 0 : (extent - offset + size + gap - 1) / (size + gap);
    };
    const int columns = starts(o.offset_x, o.cell_width, o.spacing_x, picture_width);
    const int rows = starts(o.offset_y, o.cell_height, o.spacing_y, picture_height);
    const int inner = o.by_columns ? rows : columns;
    // The product is widened to long before multiplying. If either count is 0 the range is empty,
    // so the division by inner below is never reached with 0.
    const auto [first, last] = range(static_cast<long>(columns) * rows);
    for (long i = first; i < last; ++i) {
        // With inner 5, index 7 gives a = 1 and b = 2: row 1, column 2, or column 1, row 2 when
        // cutting by columns.
        const int a = static_cast<int>(i / inner), b = static_cast<int>(i % inner);
        Cell c;
        c.index = i;
        c.row = o.by_columns ? b : a;
        c.col = o.by_columns ? a : b;
        c.x = o.offset_x + c.col * (o.cell_width + o.spacing_x);
        c.y = o.offset_y + c.row * (o.cell_height + o.spacing_y);
        c.width = o.cell_width;
        c.height = o.cell_height;
        take(c);
    }
}

// The cell must lie wholly inside the picture, as nothing is clipped here.
bool empty_cell(const Picture& picture, const Cell& cell, int transparent) {
    for (int y = cell.y; y < cell.y + cell.height; ++y) {
        const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        if (std::any_of(row + cell.x, row + cell.x + cell.width, [&](uint8_t p) { return p != transparent; }))
            return false;
    }
    return true;
}

Sprite sprite_of(const Picture& picture, const Cell& cell, const Options& o) {
    Sprite s;
    s.cell = cell;
    int left = 0, top = 0, right = cell.width, bottom = cell.height;  // within the cell
    // A wholly transparent cell has no bounding box, so it keeps its full size.
    if (o.trim && !empty_cell(picture, cell, o.transparent)) {
        // The box starts inside out so that the first opaque pixel sets all four sides; right and
        // bottom are exclusive.
        left = cell.width, top = cell.height, right = 0, bottom = 0;
        for (int y = 0; y < cell.height; ++y) {
            const uint8_t* row =
                picture.pixels.data() + static_cast<size_t>(cell.y + y) * static_cast<size_t>(picture.width) + cell.x;
            for (int x = 0; x < cell.width; ++x)
                if (row[x] != o.transparent) {
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
        }
        left = left / 4 * 4;
    }
    // The width is rounded up, trimmed or not. Opaque columns 5 to 9 give left 4 and right 10, so
    // the width 6 becomes 8 and right 12, which may pass the cell's edge.
    right = left + (right - left + 3) / 4 * 4;
    s.trim_x = left, s.trim_y = top;
    s.x = cell.x + left, s.y = cell.y + top;
    s.width = right - left, s.height = bottom - top;
    return s;
}

std::vector<uint8_t> sprite_bytes(const Picture& picture, const Sprite& s, int transparent,
                                  std::vector<uint8_t>& rows) {
    const int inside = std::min(s.width, s.cell.x + s.cell.width - s.x);  // columns of the cell
    const uint8_t* corner = picture.pixels.data() + static_cast<size_t>(s.y) * static_cast<size_t>(picture.width) +
                            static_cast<size_t>(s.x);
    // With no padding needed, the sprite is encoded straight from the picture, using the picture's
    // width as the stride.
    if (inside == s.width) return sprite::encode(corner, s.width, s.height, picture.width);
    // The columns beyond the cell must not be read from the picture, where they belong to a
    // neighbour or lie past the edge, so the sprite is prefilled and only the inside columns are
    // copied over.
    rows.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), static_cast<uint8_t>(transparent));
    for (int y = 0; y < s.height; ++y)
        std::copy(corner + static_cast<ptrdiff_t>(y) * picture.width,
                  corner + static_cast<ptrdiff_t>(y) * picture.width + inside,
                  rows.begin() + static_cast<ptrdiff_t>(y) * s.width);
    return sprite::encode(rows.data(), s.width, s.height, s.width);
}

}  // namespace cut
