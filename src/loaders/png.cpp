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

// Row y of a picture without indices handed to the caller's colour matching, its indices into
// out; false, with the failure said, when it can't be matched.
bool map_colours(PngRead& r, const uint8_t* rgba, png_uint_32 y, uint8_t* out) {
    return r.colours->row(static_cast<int32_t>(y), rgba, r.result.picture.width, out, r.result.failure);
}

// The failure of a step that ended in libpng's long jump.
void say_damaged(PngRead& r) {
    if (r.result.failure.empty())
        r.result.failure = r.grabbers_name.empty() ? "a damaged PNG file: " + r.libpng_said
                                                   : naming(msg::kPngInvalid, "damaged, " + r.libpng_said);
}

// The steps up to the rows: the header read and checked, the palette taken or the colour
// matching's given, the transformations set. May end in libpng's long jump, to the caller's
// setjmp. False with the failure said in r; `passes` is the interlacing's.
bool prepare(png_structp png, png_infop info, PngRead& r, int& passes, bool& indexed) {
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
    indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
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
    passes = png_set_interlace_handling(png);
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
    return true;
}

// Rows first to first + count - 1 of a picture read in one pass, into `into`, width bytes each:
// indices as stored, or colours matched to them. May end in libpng's long jump.
bool read_rows(png_structp png, PngRead& r, bool indexed, png_uint_32 first, png_uint_32 count, uint8_t* into) {
    const png_uint_32 width = static_cast<png_uint_32>(r.result.picture.width);
    if (!indexed) r.colour_rows.resize(size_t{4} * width);
    for (png_uint_32 y = first; y < first + count; ++y) {
        uint8_t* row = into + size_t{y - first} * width;
        if (indexed) {
            png_read_row(png, row, nullptr);
        } else {
            png_read_row(png, r.colour_rows.data(), nullptr);
            if (!map_colours(r, r.colour_rows.data(), y, row)) return false;
        }
    }
    return true;
}

// Steps that may end in libpng's long jump; the failure is said in r.
bool decode(png_structp png, png_infop info, PngRead& r) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        say_damaged(r);
        return false;
    }
    int passes = 1;
    bool indexed = true;
    if (!prepare(png, info, r, passes, indexed)) return false;
    if (r.palette_only) return true;
    Picture& picture = r.result.picture;
    const png_uint_32 width = static_cast<png_uint_32>(picture.width);
    const png_uint_32 height = static_cast<png_uint_32>(picture.height);
    picture.pixels.resize(static_cast<size_t>(width) * height);
    if (passes == 1) {
        if (!read_rows(png, r, indexed, 0, height, picture.pixels.data())) return false;
    } else if (indexed) {
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, picture.pixels.data() + size_t{y} * width, nullptr);
    } else {
        // An interlaced picture is put together in full before its colours are looked up.
        r.colour_rows.resize(height * size_t{4} * width);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, r.colour_rows.data() + size_t{y} * 4 * width, nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            if (!map_colours(r, r.colour_rows.data() + size_t{y} * 4 * width, y,
                             picture.pixels.data() + size_t{y} * width))
                return false;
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

// The signature of r's file checked and libpng's structures made for it, the caller's to destroy
// with png_destroy_read_struct whatever comes back; false with the failure said in r.
bool begin_read(PngRead& r, png_structp& png, png_infop& info) {
    png_byte signature[8];
    if (fread(signature, 1, sizeof signature, r.file) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
        r.result.failure = r.grabbers_name.empty() ? "not a PNG file" : naming(msg::kPngInvalid, "not a PNG file");
        return false;
    }
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_read_failed, png_read_warned);
    info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        r.result.failure = r.grabbers_name.empty() ? "out of memory" : msg::kPictureNotLoaded;
        return false;
    }
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // the caller's limit is told in our words
    return true;
}

PictureRead read_png(host::File file, const PictureLimit& limit, ColourRows* colours, const std::string& grabbers_name,
                     bool palette_only = false) {
    PngRead r;
    r.palette_only = palette_only;
    r.file = file.get();
    r.limit = limit;
    r.colours = colours;
    r.grabbers_name = grabbers_name;
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (begin_read(r, png, info)) r.result.ok = decode(png, info, r);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!r.result.ok) r.result.picture = Picture{};
    return std::move(r.result);  // a member is copied, not moved, when returned plainly: the whole picture twice
}

}  // namespace

PictureRead read_png_stream(host::File file, const PictureLimit& limit, ColourRows* colours) {
    return read_png(std::move(file), limit, colours, "");
}

namespace {

// The plain file at path as a stream; null with the failure said where it can't be opened.
host::File open_png(const std::string& path, std::string& failure) {
    bool not_plain = false;
    host::Descriptor fd(host::open_plain(path.c_str(), &not_plain));
    host::File file(fd ? fdopen(fd.get(), "rb") : nullptr);
    if (file == nullptr) {
        failure = not_plain ? "not a plain file" : std::string("can't be opened: ") + strerror(errno);
        return nullptr;
    }
    fd.release();
    return file;
}

PictureRead open_and_read_png(const std::string& path, const PictureLimit& limit, ColourRows* colours,
                              bool palette_only) {
    PictureRead failed;
    host::File file = open_png(path, failed.failure);
    if (file == nullptr) return failed;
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

namespace {

// The steps of a read in bands that may end in libpng's long jump, each in a frame of its own
// that holds nothing with a destructor.
bool prepared(png_structp png, png_infop info, PngRead& r, int& passes, bool& indexed) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        say_damaged(r);
        return false;
    }
    return prepare(png, info, r, passes, indexed);
}

bool rows_read(png_structp png, PngRead& r, bool indexed, png_uint_32 first, png_uint_32 count, uint8_t* into) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        say_damaged(r);
        return false;
    }
    return read_rows(png, r, indexed, first, count, into);
}

bool ended(png_structp png, PngRead& r) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        say_damaged(r);
        return false;
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

struct PngBands::State {
    host::File file;
    PngRead r;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int passes = 1;
    bool indexed = true;
    png_uint_32 next_row = 0;
    ~State() { png_destroy_read_struct(&png, &info, nullptr); }
};

PngBands::PngBands() = default;
PngBands::~PngBands() = default;

bool PngBands::interlaced() const { return state_ && state_->passes > 1; }
bool PngBands::indexed() const { return state_ && state_->indexed; }

bool PngBands::open(const std::string& path, const PictureLimit& limit, ColourRows* colours, Picture& picture,
                    std::string& failure) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.file = open_png(path, failure);
    if (s.file == nullptr) return false;
    s.r.file = s.file.get();
    s.r.limit = limit;
    s.r.colours = colours;
    if (!begin_read(s.r, s.png, s.info) || !prepared(s.png, s.info, s.r, s.passes, s.indexed)) {
        failure = s.r.result.failure;
        return false;
    }
    picture = s.r.result.picture;
    return true;
}

bool PngBands::read(uint8_t* rows, int count, std::string& failure) {
    State& s = *state_;
    const auto height = static_cast<png_uint_32>(s.r.result.picture.height);
    if (count < 0 || s.next_row + static_cast<png_uint_32>(count) > height || s.passes > 1) {
        failure = "rows read past the picture's end";
        return false;
    }
    if (!rows_read(s.png, s.r, s.indexed, s.next_row, static_cast<png_uint_32>(count), rows)) {
        failure = s.r.result.failure;
        return false;
    }
    s.next_row += static_cast<png_uint_32>(count);
    return true;
}

bool PngBands::finish(std::string& failure) {
    State& s = *state_;
    const auto height = static_cast<png_uint_32>(s.r.result.picture.height);
    // The rows below the last one wanted are read as well: their data is checked like the rest.
    std::vector<uint8_t> row(static_cast<size_t>(s.r.result.picture.width));
    while (s.next_row < height)
        if (!read(row.data(), 1, failure)) return false;
    if (!ended(s.png, s.r)) {
        failure = s.r.result.failure;
        return false;
    }
    return true;
}
