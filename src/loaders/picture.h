#pragma once
// What a picture reader gives back: the picture, or the lines the grabber prints when the file
// can't be read. A reader prints nothing, ends nothing and leaves nothing global set, so that one
// process can read many pictures (the cutter) or just a palette (the sheet tool).
//
// The picture's name in `report` and `failure` (the upper-cased name, as the grabber shows it)
// lies between host::kVerbatimOn and host::kVerbatimOff, already in the form
// host::shown_name gives; no other text of a reader holds those two bytes. The grabber prints
// each such name through shown(), so its console shows exactly what it always showed. Another
// tool takes without_name_marks(report + failure): the names then read as shown_name shows them,
// and showing each line again through shown_name changes nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files.h"

// The GIF conversion's working storage: the parser's state and the LZW decoder's tables (about
// 450 KB). The caller owns it and hands it in; one conversion uses it at a time. The grabber keeps
// one for its whole run, so that showing a picture allocates none; a read without one makes its
// own.
struct GifContext;
struct GifContextDeleter {
    void operator()(GifContext* context) const;
};
using GifContextPtr = std::unique_ptr<GifContext, GifContextDeleter>;
GifContextPtr make_gif_context();  // null when the memory can't be had

// The largest picture the caller takes, tested from the file's header before anything large is
// allocated. The grabber's is the Mode X screen; the cutter's is far larger.
struct PictureLimit {
    int32_t width;
    int32_t height;
};
constexpr PictureLimit kModeXLimit{360, 480};

// Where a reader hands the rows of a picture that has no palette indices (a truecolour or
// greyscale PNG), as they are decoded: the caller's colour matching (the cutter's palette step),
// which turns each row into indices of its palette. Without one, such a picture is refused.
class ColourRows {
public:
    virtual ~ColourRows() = default;
    // The indices' palette: 256 entries of red, green, blue, 6-bit values, of which the first
    // entries() are colours.
    virtual void palette(uint8_t* palette) const = 0;
    virtual int16_t entries() const = 0;
    // Row y, width pixels of red, green, blue and alpha (8 bits each), into width indices; false,
    // with what is wrong in `failure`, when it can't be matched.
    virtual bool row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) = 0;
};

struct ReadOptions {
    PictureLimit limit = kModeXLimit;
    // GIF89a taken as well (its first image, its transparent index noted), and an interlaced
    // first image's rows put in picture order: the cutter's GIF. The grabber refuses GIF89a and
    // shows an interlaced image's rows as they come.
    bool accept_gif89a = false;
    // The file a GIF is converted into on its way to pixels: a new empty descriptor, open for
    // reading and writing, or -1 (the GIF "can't be processed"). The grabber hands in its private
    // temporary file; without one the conversion stays in memory.
    int (*gif_work_file)() = nullptr;
    // The GIF conversion's working storage; nullptr: the read makes its own.
    GifContext* gif_context = nullptr;
    // Only the palette: the file read as far as its palette and the checks before its pixels,
    // no pixel decoded (the picture comes back of its size, without pixels).
    bool palette_only = false;
};

constexpr std::array<uint8_t, 256> all_opaque() {
    std::array<uint8_t, 256> alpha{};
    for (uint8_t& a : alpha)
        a = 255;
    return alpha;
}

struct Picture {
    std::vector<uint8_t> pixels;  // width x height palette indices, row by row, top row first
    int32_t width = 0;
    int32_t height = 0;
    uint8_t palette[768] = {};  // 256 entries of red, green, blue, 6-bit values 0-63
    int16_t transparent = -1;   // the file's transparent index (GIF89a, PNG tRNS); -1 for none
    // The palette as the file holds it, 8 bits a channel (a PIX file's 6-bit values widened as
    // the VGA shows them), the entries the file's palette has (a short PNG or GIF palette has
    // fewer than 256; the rest are zeros that no colour of the file is), and each entry's opacity
    // (a PNG's tRNS; 255 opaque).
    uint8_t colours[768] = {};
    int16_t entries = 256;
    std::array<uint8_t, 256> alpha = all_opaque();
};

// A 6-bit VGA value as the window and the companions show it in 8 bits.
constexpr uint8_t widened(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

struct PictureRead {
    bool ok = false;
    Picture picture;
    std::string report;               // what the reader says on the way (the GIF parser's lines), always
    std::string failure;              // when not ok: the lines the grabber prints for it, byte for byte
    bool ends_through_adios = false;  // the grabber says this failure through adios
};

// The reader chosen by the name's extension, as the grabber chooses it (.LBM/.BBM, .PCX, .GIF,
// .PIX, then .PNG, the first found in the upper-cased name); an unknown extension is a failure
// too.
PictureRead read_picture_file(const std::string& path, const ReadOptions& options = {});

// The readers themselves, for a caller that knows the format. Each opens only a plain file,
// without waiting (a named pipe, a device or a directory is a file that can't be opened), and
// closes it before it returns.
PictureRead read_pix_picture(const std::string& path, const ReadOptions& options = {});
PictureRead read_pcx_picture(const std::string& path, const ReadOptions& options = {});
PictureRead read_gif_picture(const std::string& path, const ReadOptions& options = {});
PictureRead read_iff_picture(const std::string& path, const ReadOptions& options = {});
// An indexed PNG (1, 2, 4 or 8 bits; its indices and palette as stored), its failures in the
// grabber's words; one of colours is refused with how to make it indexed.
PictureRead read_png_picture(const std::string& path, const ReadOptions& options = {});

// Upper case for the letters a-z only, whatever the locale: the name's other bytes stay as typed.
// The grabber converts the picture's name with it, and the readers show the name that way.
inline void upper_case(char* string) {
    for (char* c = string; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
}

// The text with the marks around its names taken out (see above).
std::string without_name_marks(std::string_view text);

// The reader's lines (report, then failure) as a tool other than the grabber prints them: the
// marks taken out, each line shown as names are, blank lines left out, each ending in a newline.
std::string reader_lines_shown(const PictureRead& read);

// ---- The pieces that the grabber's own single-reader calls are made of ----

// The PIX reader on a stream already open, closed before it returns; a null stream is a file
// that can't be opened. Palette entries that a short file does not reach keep what
// read.picture.palette held.
void read_pix_stream(host::File fich2, const ReadOptions& options, PictureRead& read);

// The IFF reader with its own lines only, without the pipeline's "Unable to load".
PictureRead read_iff_lines(const std::string& path, const ReadOptions& options);

// One GIF file converted into a PIX file: the parser's report, whether all of the PIX file was
// written, whether the input's position was lost (a failed seek), the GIF89a transparent index
// before the first image (-1 for none) and whether the first image is interlaced.
struct GifConversion {
    std::string report;
    bool written = true;
    bool input_lost = false;
    int16_t transparent = -1;
    bool first_interlaced = false;
    uint8_t colours[768] = {};  // the global colour map as the file holds it, 8 bits a channel
    int16_t entries = 256;      // the entries it has
};
// The parser on the GIF file f, writing the PIX file to w; closes both.
GifConversion convert_gif(GifContext& context, int f, int w, const ReadOptions& options);
