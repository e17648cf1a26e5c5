// Indexed PNG files, written whole or not at all: the rows filtered and compressed here, the
// chunks around them written by libpng.
#include <libdeflate.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "companion/outputs.h"
#include "platform/host/files.h"
#include "sheet/sheet.h"

namespace sheet {

const long kLargestPngSide = std::min<long>(PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);

namespace {

// What one write has to say, handed to libpng's callbacks with the stream (png_get_io_ptr) and
// as its error pointer (png_get_error_ptr), as the reader passes its own.
struct PngWrite {
    FILE* file = nullptr;
    std::string message;
    int write_error = 0;  // errno of the write that failed, 0 while the file takes every byte
};

extern "C" void png_wrote(png_structp png, png_bytep data, size_t length) {
    PngWrite* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (fwrite(data, 1, length, w->file) != length) {
        w->write_error = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

extern "C" void png_flushed(png_structp png) {
    PngWrite* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (fflush(w->file) != 0) {
        w->write_error = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

extern "C" void png_write_failed(png_structp png, png_const_charp message) {
    // On a write libpng says only "Write Error"; the system says why. Its other errors (a limit
    // of its own, say) are told in its words, as no system call failed.
    PngWrite* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    w->message = w->write_error != 0 ? strerror(w->write_error) : message;
    png_longjmp(png, 1);
}

extern "C" void png_write_warned(png_structp, png_const_charp) {}

// Paeth's predictor from the left (a), upper (b) and upper-left (c) neighbours, in 16 bits so that
// the vectoriser takes a row at a time.
inline int16_t paeth(int16_t a, int16_t b, int16_t c) {
    const int16_t to_a = static_cast<int16_t>(std::abs(b - c)), to_b = static_cast<int16_t>(std::abs(a - c)),
                  to_c = static_cast<int16_t>(std::abs(a + b - 2 * c));
    const int16_t b_or_c = to_b <= to_c ? b : c;
    return to_a <= to_b && to_a <= to_c ? a : b_or_c;
}

// A filtered byte as the filters are weighed: its distance from zero, read as signed.
inline uint32_t weight(int v) { return static_cast<uint32_t>(std::abs(static_cast<int8_t>(v))); }

// `row` into `out` as PNG stores it, its filter type first: the type whose bytes weigh least, the
// first of equals, as libpng chooses. Sprite rows repeat the row above or run on from the left,
// and the background is flat, so the weights pick well. row[-1] and above[-1] are 0, the left
// edge's neighbours.
void filter_row(const uint8_t* row, const uint8_t* above, size_t width, uint8_t* out) {
    uint32_t by_none = 0, by_sub = 0, by_up = 0, by_average = 0, by_paeth = 0;
    for (size_t x = 0; x < width; ++x) {
        const int16_t a = row[x - 1], b = above[x], c = above[x - 1], v = row[x];
        by_none += weight(v);
        by_sub += weight(v - a);
        by_up += weight(v - b);
        by_average += weight(v - ((a + b) >> 1));
        by_paeth += weight(v - paeth(a, b, c));
    }
    const uint32_t weights[5] = {by_none, by_sub, by_up, by_average, by_paeth};
    const int type = static_cast<int>(std::min_element(weights, weights + 5) - weights);
    out[0] = static_cast<uint8_t>(type);
    uint8_t* bytes = out + 1;
    switch (type) {
        case 0: std::copy(row, row + width, bytes); break;
        case 1:
            for (size_t x = 0; x < width; ++x)
                bytes[x] = static_cast<uint8_t>(row[x] - row[x - 1]);
            break;
        case 2:
            for (size_t x = 0; x < width; ++x)
                bytes[x] = static_cast<uint8_t>(row[x] - above[x]);
            break;
        case 3:
            for (size_t x = 0; x < width; ++x)
                bytes[x] = static_cast<uint8_t>(row[x] - ((row[x - 1] + above[x]) >> 1));
            break;
        default:
            for (size_t x = 0; x < width; ++x)
                bytes[x] = static_cast<uint8_t>(row[x] - paeth(row[x - 1], above[x], above[x - 1]));
    }
}

// How the image data is made, by the sheet's size. Up to kLargestHeld filtered bytes (a sheet of
// 4000 x 4000, say), the rows are filtered whole and compressed by libdeflate's level 8 in one call:
// on a sheet of 3,000 sprites that comes within 2 % of optipng -o2 in the time zlib's level 7
// takes (libpng's own stream came no nearer than 7 %). A larger sheet, an enlarged one most
// often, is filtered and compressed a row at a time through zlib's level 7, in a few megabytes
// whatever its size. libpng writes the chunks around the data either way.
constexpr size_t kLargestHeld = size_t{16} << 20;
constexpr int kHeldLevel = 8;
constexpr int kStreamedLevel = 7;
// The image data in chunks of at most a megabyte, as one IDAT is not bound to a row.
constexpr size_t kLargestIdat = size_t{1} << 20;

// One compressor for the run: setting one up clears its tables, which costs more than
// compressing a sprite in its own file.
libdeflate_compressor* compressor() {
    static const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> once(
        libdeflate_alloc_compressor(kHeldLevel), libdeflate_free_compressor);
    return once.get();
}

// What the image data needs while libpng writes, owned by write_png so that libpng's long jump
// out of encode leaves nothing behind.
struct ImageData {
    std::unique_ptr<uint8_t[]> held;  // the compressed data, left uninitialised past it; null: streamed
    size_t size = 0;
    // This row and the one above (zeros at first), each after a zero byte left of it.
    std::vector<uint8_t> rows;
    uint8_t* row = nullptr;
    uint8_t* above = nullptr;
    // Streamed: the filtered row, and the compressed output not yet written.
    std::vector<uint8_t> filtered, out;
    z_stream zlib{};
    bool zlib_open = false;
    ~ImageData() {
        if (zlib_open) deflateEnd(&zlib);
    }
};

// Row y from the source, filtered into out (width + 1 bytes); the rows are taken in order.
void filter_next(ImageData& data, long y, long width, const RowSource& row_source, uint8_t* out) {
    row_source(y, data.row);
    filter_row(data.row, data.above, static_cast<size_t>(width), out);
    std::swap(data.row, data.above);
}

// The held data, compressed before anything is written; or what the streamed data needs. False
// when memory runs out.
bool prepare(long width, long height, const RowSource& row_source, ImageData& data) {
    const size_t row_size = static_cast<size_t>(width) + 1;
    const size_t filtered_size = row_size * static_cast<size_t>(height);
    data.rows.assign(2 * row_size, 0);
    data.row = data.rows.data() + 1;
    data.above = data.row + row_size;
    if (filtered_size > kLargestHeld) {
        data.filtered.resize(row_size);
        data.out.resize(kLargestIdat);
        data.zlib_open = deflateInit2(&data.zlib, kStreamedLevel, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
        data.zlib.next_out = data.out.data();
        data.zlib.avail_out = static_cast<uInt>(data.out.size());
        return data.zlib_open;
    }
    libdeflate_compressor* deflate = compressor();
    if (deflate == nullptr) return false;
    const auto filtered = std::make_unique_for_overwrite<uint8_t[]>(filtered_size);  // every byte is written
    for (long y = 0; y < height; ++y)
        filter_next(data, y, width, row_source, filtered.get() + static_cast<size_t>(y) * row_size);
    const size_t bound = libdeflate_zlib_compress_bound(deflate, filtered_size);
    data.held = std::make_unique_for_overwrite<uint8_t[]>(bound);
    data.size = libdeflate_zlib_compress(deflate, filtered.get(), filtered_size, data.held.get(), bound);
    return data.size != 0;  // within the bound it never fails
}

void write_idat(png_structp png, const uint8_t* bytes, size_t size) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), bytes, size);
}

// One filtered row into the zlib stream (the last with Z_FINISH), the output written as a chunk
// whenever it fills, and at the end.
void stream(png_structp png, ImageData& data, int flush) {
    data.zlib.next_in = data.filtered.data();
    data.zlib.avail_in = static_cast<uInt>(data.filtered.size());
    for (;;) {
        const int result = deflate(&data.zlib, flush);
        if (result == Z_STREAM_ERROR) png_error(png, "zlib failed");
        if (data.zlib.avail_out == 0) {
            write_idat(png, data.out.data(), data.out.size());
            data.zlib.next_out = data.out.data();
            data.zlib.avail_out = static_cast<uInt>(data.out.size());
        } else if (result == Z_STREAM_END) {
            write_idat(png, data.out.data(), data.out.size() - data.zlib.avail_out);
            return;
        } else if (flush != Z_FINISH) {
            return;  // every byte taken, with room to spare
        }
    }
}

// libpng ends a failed write with a long jump: nothing here needs a destructor, and what lives
// across it is in the caller's PngWrite and ImageData.
bool encode(PngWrite& w, long width, long height, const RowSource& row_source, ImageData& data, const Palette& palette,
            int transparent) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, png_write_failed, png_write_warned);
    if (png == nullptr) {
        w.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, &info);
        w.message = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &w, png_wrote, png_flushed);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (size_t i = 0; i < 256; ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
    // Every entry up to the transparent one opaque, that one clear.
    png_byte alpha[256];
    std::fill(alpha, alpha + 256, png_byte{255});
    if (transparent >= 0 && transparent < 256) {
        alpha[transparent] = 0;
        png_set_tRNS(png, info, alpha, transparent + 1, nullptr);
    }
    png_write_info(png, info);
    if (data.held) {
        for (size_t at = 0; at < data.size; at += kLargestIdat)
            write_idat(png, data.held.get() + at, std::min(kLargestIdat, data.size - at));
    } else {
        for (long y = 0; y < height; ++y) {
            filter_next(data, y, width, row_source, data.filtered.data());
            stream(png, data, y + 1 < height ? Z_NO_FLUSH : Z_FINISH);
        }
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, long width, long height, const RowSource& row, const Palette& palette,
               int transparent, std::string& error) {
    companion::OutputFile whole;
    if (!whole.open(path, true, error)) return false;
    // libpng writes through a stream; the stream's own descriptor is closed with it, the whole
    // file's stays open until it is named.
    host::Descriptor fd(dup(whole.descriptor()));
    FILE* file = fd ? fdopen(fd.get(), "wb") : nullptr;
    if (file == nullptr) {
        error = strerror(errno);
        return false;
    }
    fd.release();  // the stream's now
    ImageData data;
    PngWrite w;
    try {
        if (!prepare(width, height, row, data)) w.message = "out of memory";
    } catch (const std::bad_alloc&) {
        w.message = "out of memory";
    }
    w.file = file;
    errno = 0;
    bool ok = w.message.empty() && encode(w, width, height, row, data, palette, transparent);
    if (!ok) error = w.message;
    // A device or a pipe written into in place has nothing to sync (EINVAL).
    const bool flushed = fflush(file) == 0 && (fsync(fileno(file)) == 0 || errno == EINVAL);
    const int flush_error = errno;
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = strerror(errno);
    } else if (!flushed && ok) {
        ok = false;
        error = strerror(flush_error);
    }
    return ok && whole.commit(error);
}

}  // namespace sheet
