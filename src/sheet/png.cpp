// Indexed PNG files through libpng, written whole or not at all.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "sheet/sheet.h"

namespace sheet {

const long kLargestPngSide = PNG_USER_WIDTH_MAX < PNG_USER_HEIGHT_MAX ? PNG_USER_WIDTH_MAX : PNG_USER_HEIGHT_MAX;

namespace {

// The temporary file being written, removed should the program be stopped meanwhile.
char g_temporary[4096];
volatile sig_atomic_t g_writing = 0;

extern "C" void stop_writing(int signal_number) {
    if (g_writing) unlink(g_temporary);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void catch_stops() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, stop_writing);
}

char g_png_message[256];
int g_write_error = 0;  // errno of the write that failed, 0 while the file takes every byte

extern "C" void png_wrote(png_structp png, png_bytep data, size_t length) {
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (fwrite(data, 1, length, file) != length) {
        g_write_error = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

extern "C" void png_flushed(png_structp png) {
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (fflush(file) != 0) {
        g_write_error = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

extern "C" void png_failed(png_structp png, png_const_charp message) {
    // On a write libpng says only "Write Error"; the system says why. Its other errors (a limit
    // of its own, say) are told in its words, as no system call failed.
    snprintf(g_png_message, sizeof g_png_message, "%s", g_write_error != 0 ? strerror(g_write_error) : message);
    png_longjmp(png, 1);
}

extern "C" void png_warned(png_structp, png_const_charp) {}

// libpng ends a failed write with a long jump: nothing here needs a destructor.
bool encode(FILE* file, long width, long height, const RowSource& row_source, uint8_t* row,
            const Palette& palette, bool transparent) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (png == nullptr) {
        snprintf(g_png_message, sizeof g_png_message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, png_wrote, png_flushed);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
    png_byte clear = 0;
    if (transparent) png_set_tRNS(png, info, &clear, 1, nullptr);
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

bool write_png(const std::string& path, long width, long height, const RowSource& row,
               const Palette& palette, bool transparent, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temporary = directory + "." + base + ".XXXXXX";
    if (base.empty() || temporary.size() >= sizeof g_temporary) {
        error = "not a file name";
        return false;
    }

    catch_stops();
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    const int fd = mkstemp(g_temporary);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    g_writing = 1;
    // As an ordinary new file would be created.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    FILE* file = fdopen(fd, "wb");
    std::vector<uint8_t> buffer(static_cast<size_t>(width));
    bool ok = file != nullptr;
    if (!ok) {
        error = strerror(errno);
        close(fd);
    } else {
        g_png_message[0] = '\0';
        g_write_error = 0;
        errno = 0;
        ok = encode(file, width, height, row, buffer.data(), palette, transparent);
        if (!ok) error = g_png_message;
        const bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
        const int flush_error = errno;
        if (fclose(file) != 0 && ok) {
            ok = false;
            error = strerror(errno);
        } else if (!flushed && ok) {
            ok = false;
            error = strerror(flush_error);
        }
    }
    if (ok && rename(g_temporary, path.c_str()) != 0) {
        ok = false;
        error = strerror(errno);
    }
    if (!ok) unlink(g_temporary);
    g_writing = 0;
    return ok;
}

}  // namespace sheet
