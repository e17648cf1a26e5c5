// Indexed PNG pictures through libpng.
#include "loaders/png.h"
#include "loaders/readers_internal.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

#include "messages/messages.h"
#include "platform/host/files.h"

namespace {

// Everything that lives across libpng's long jump lives here, in the caller's frame, so that
// nothing with a destructor is skipped by it and no local is left indeterminate.
struct PngRead {
    FILE* file = nullptr;
    PictureLimit limit{};
    std::string grabbers_name;  // the grabber's read: its lines, naming the picture so; else one line
    ColourRows* colours = nullptr;
    PictureRead result;
    std::vector<uint8_t> colour_rows;  // a picture without indices: RGBA, one row (all, interlaced)
    std::string libpng_said;
    bool palette_only = false;  // read to the palette, no further
};

// Named apart from the sheet writer's handlers: C names share one space, namespace or not.
extern "C" void png_read_failed(png_structp png, png_const_charp message) {
    static_cast<PngRead*>(png_get_error_ptr(png))->libpng_said = message;
    png_longjmp(png, 1);
}

extern "C" void png_read_warned(png_structp, png_const_charp) {}

std::string how_to_make_indexed(const char* kind) {
    return std::string("a ") + kind +
           " PNG has no palette indices; make an indexed one (for example "
           "'convert IN.png -colors 256 PNG8:OUT.png' or 'pngquant 256 IN.png'), or name a picture "
           "whose palette holds its colours with --palette-from";
}

void take_palette(png_structp png, png_infop info, Picture& picture) {
    png_colorp colours = nullptr;
    int count = 0;
    picture.entries = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        picture.entries = static_cast<int16_t>(count < 256 ? count : 256);
        for (int i = 0; i < picture.entries; ++i) {
            const png_color& c = colours[i];
            picture.colours[3 * i] = c.red, picture.colours[3 * i + 1] = c.green, picture.colours[3 * i + 2] = c.blue;
            picture.palette[3 * i] = static_cast<uint8_t>(c.red >> 2);
            picture.palette[3 * i + 1] = static_cast<uint8_t>(c.green >> 2);
            picture.palette[3 * i + 2] = static_cast<uint8_t>(c.blue >> 2);
        }
    }
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) != 0 && alpha != nullptr) {
        for (int i = 0; i < alphas && i < 256; ++i)
            picture.alpha[static_cast<size_t>(i)] = alpha[i];
        for (int i = 0; i < alphas; ++i)
            if (alpha[i] < 255) {
                picture.transparent = static_cast<int16_t>(i);
                break;
            }
    }
}

// Row y of a picture without indices handed to the caller's colour matching; false, with the
// failure said, when it can't be matched.
bool map_colours(PngRead& r, const uint8_t* rgba, png_uint_32 y) {
    Picture& picture = r.result.picture;
    uint8_t* out = picture.pixels.data() + size_t{y} * static_cast<size_t>(picture.width);
    return r.colours->row(static_cast<int32_t>(y), rgba, picture.width, out, r.result.failure);
}

// Steps that may end in libpng's long jump; the failure is said in r.
bool decode(png_structp png, png_infop info, PngRead& r) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        if (r.result.failure.empty())
            r.result.failure = r.grabbers_name.empty() ? "a damaged PNG file: " + r.libpng_said
                                                       : naming(msg::kPngInvalid, "damaged, " + r.libpng_said);
        return false;
    }
    png_init_io(png, r.file);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);
    Picture& picture = r.result.picture;
    if (!r.grabbers_name.empty() &&
        (width > static_cast<png_uint_32>(r.limit.width) || height > static_cast<png_uint_32>(r.limit.height))) {
        too_big(r.result);
        return false;
    }
    if (width > static_cast<png_uint_32>(r.limit.width) || height > static_cast<png_uint_32>(r.limit.height)) {
        r.result.failure = "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels is larger than the " + std::to_string(r.limit.width) + "x" +
                           std::to_string(r.limit.height) + " taken";
        return false;
    }
    const bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (!indexed && !r.grabbers_name.empty()) {
        r.result.failure = naming(msg::kPngNotIndexed, r.grabbers_name);
        return false;
    }
    if (!indexed && r.colours == nullptr) {
        r.result.failure = how_to_make_indexed((colour_type & PNG_COLOR_MASK_COLOR) ? "truecolour" : "greyscale");
        return false;
    }
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    const int passes = png_set_interlace_handling(png);
    if (indexed) {
        png_set_packing(png);  // 1, 2 and 4-bit indices one to a byte, their values unchanged
        take_palette(png, info, picture);
        if (r.palette_only) return true;  // the image data not read, nor checked
    } else {
        // Red, green, blue and alpha, 8 bits each, whatever the file holds.
        png_set_strip_16(png);
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        png_set_tRNS_to_alpha(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        r.colours->palette(picture.palette);
        for (int i = 0; i < 768; ++i)
            picture.colours[i] = widened(picture.palette[i]);
        picture.entries = r.colours->entries();
    }
    png_read_update_info(png, info);
    picture.pixels.resize(static_cast<size_t>(width) * height);
    if (indexed) {
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, picture.pixels.data() + size_t{y} * width, nullptr);
    } else {
        // An interlaced picture is put together in full before its colours are looked up.
        const bool whole = passes > 1;
        r.colour_rows.resize((whole ? height : 1) * size_t{4} * width);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                uint8_t* row = r.colour_rows.data() + (whole ? size_t{y} * 4 * width : 0);
                png_read_row(png, row, nullptr);
                if (!whole && !map_colours(r, row, y)) return false;
            }
        for (png_uint_32 y = 0; whole && y < height; ++y)
            if (!map_colours(r, r.colour_rows.data() + size_t{y} * 4 * width, y)) return false;
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool is_png_name(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
}

namespace {

// Any picture but a PNG, through the grabber's readers, as the companions take it.
PictureRead read_other_companion_picture(const std::string& path, bool palette_only) {
    ReadOptions options;
    options.limit = kCompanionLimit;
    options.accept_gif89a = true;
    options.palette_only = palette_only;
    PictureRead read = read_picture_file(path, options);
    // The grabber's list of the formats it reads would leave out what the companions read too.
    if (!read.ok && read.failure == std::string(msg::kUnknownType) + msg::kKnownTypes)
        read.failure = std::string(msg::kUnknownType) + "PNG, GIF, PCX, LBM, BBM and PIX formats are read\n\n";
    return read;
}

}  // namespace

PictureRead read_companion_picture(const std::string& path, ColourRows* colours) {
    if (is_png_name(path)) return read_png_file(path, kCompanionLimit, colours);
    return read_other_companion_picture(path, false);
}

namespace {

PictureRead read_png(host::File file, const PictureLimit& limit, ColourRows* colours, const std::string& grabbers_name,
                     bool palette_only = false) {
    PngRead r;
    r.palette_only = palette_only;
    r.file = file.get();
    r.limit = limit;
    r.colours = colours;
    r.grabbers_name = grabbers_name;
    png_byte signature[8];
    if (fread(signature, 1, sizeof signature, r.file) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
        r.result.failure = grabbers_name.empty() ? "not a PNG file" : naming(msg::kPngInvalid, "not a PNG file");
        return r.result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_read_failed, png_read_warned);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        r.result.failure = grabbers_name.empty() ? "out of memory" : msg::kPictureNotLoaded;
    } else {
        png_set_sig_bytes(png, 8);
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // the limit above is told in our words
        r.result.ok = decode(png, info, r);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!r.result.ok) r.result.picture = Picture{};
    return std::move(r.result);  // a member is copied, not moved, when returned plainly: the whole picture twice
}

}  // namespace

PictureRead read_png_stream(host::File file, const PictureLimit& limit, ColourRows* colours) {
    return read_png(std::move(file), limit, colours, "");
}

namespace {

PictureRead open_and_read_png(const std::string& path, const PictureLimit& limit, ColourRows* colours,
                              bool palette_only) {
    bool not_plain = false;
    host::Descriptor fd(host::open_plain(path.c_str(), &not_plain));
    host::File file(fd ? fdopen(fd.get(), "rb") : nullptr);
    if (file == nullptr) {
        PictureRead failed;
        failed.failure = not_plain ? "not a plain file" : std::string("can't be opened: ") + strerror(errno);
        return failed;
    }
    fd.release();
    return read_png(std::move(file), limit, colours, "", palette_only);
}

}  // namespace

PictureRead read_png_file(const std::string& path, const PictureLimit& limit, ColourRows* colours) {
    return open_and_read_png(path, limit, colours, false);
}

PictureRead read_companion_palette(const std::string& path) {
    if (is_png_name(path)) return open_and_read_png(path, kCompanionLimit, nullptr, true);
    return read_other_companion_picture(path, true);
}

PictureRead read_png_picture(const std::string& path, const ReadOptions& options) {
    host::File file = host::fopen_plain(path.c_str());
    if (file == nullptr) return refused(naming(msg::kPngNotFound, marked_name(path)));
    return read_png(std::move(file), options.limit, nullptr, marked_name(path));
}
