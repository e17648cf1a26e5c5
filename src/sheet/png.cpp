// Indexed PNG files through libpng, written whole or not at all.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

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

// libpng ends a failed write with a long jump: nothing here needs a destructor, and what lives
// across it is in the caller's PngWrite.
bool encode(PngWrite& w, long width, long height, const RowSource& row_source, uint8_t* row, const Palette& palette,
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
    // Each row filtered as suits it best (sprite rows repeat and run on, the background is flat),
    // then zlib's level 7 with its default strategy: within a few percent of optipng -o2 for
    // some 1.3 times the time of an unfiltered level 6; level 8 gains 6 % more at twice that.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, 7);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_mem_level(png, 9);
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
    for (long y = 0; y < height; ++y) {
        row_source(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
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
    std::vector<uint8_t> buffer(static_cast<size_t>(width));
    PngWrite w;
    w.file = file;
    errno = 0;
    bool ok = encode(w, width, height, row, buffer.data(), palette, transparent);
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
