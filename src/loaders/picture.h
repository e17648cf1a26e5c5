#pragma once
// What a picture reader gives back: the picture, or the lines the grabber prints when the file
// can't be read. A reader prints nothing, ends nothing and leaves nothing global set, so that one
// process can read many pictures (the cutter) or just a palette (the sheet tool).
//
// The picture's name in `report` and `failure` (the upper-cased name, as the grabber shows it)
// lies between platform::kVerbatimOn and platform::kVerbatimOff, already in the form
// platform::shown_name gives; no other text of a reader holds those two bytes. The grabber prints
// each such name through shown(), so its console shows exactly what it always showed. Another
// tool takes without_name_marks(report + failure): the names then read as shown_name shows them,
// and showing each line again through shown_name changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest picture the caller takes, tested from the file's header before anything large is
// allocated. The grabber's is the Mode X screen; the cutter's is far larger.
struct PictureLimit {
    int32_t width;
    int32_t height;
};
constexpr PictureLimit kModeXLimit{360, 480};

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
};

struct Picture {
    std::vector<uint8_t> pixels;  // width x height palette indices, row by row, top row first
    int32_t width = 0;
    int32_t height = 0;
    uint8_t palette[768] = {};  // 256 entries of red, green, blue, 6-bit values 0-63
    int16_t transparent = -1;   // the file's transparent index (GIF89a, PNG tRNS); -1 for none
};

struct PictureRead {
    bool ok = false;
    Picture picture;
    std::string report;   // what the reader says on the way (the GIF parser's lines), always
    std::string failure;  // when not ok: the lines the grabber prints for it, byte for byte
    bool ends_through_adios = false;  // the grabber says this failure through adios
};

// The reader chosen by the name's extension, as the grabber chooses it (.LBM/.BBM, .PCX, .GIF,
// .PIX, the first found in the upper-cased name); an unknown extension is a failure too.
PictureRead read_picture_file(const std::string& path, const ReadOptions& options = {});

// The readers themselves, for a caller that knows the format. Each opens only a plain file,
// without waiting (a named pipe, a device or a directory is a file that can't be opened), and
// closes it before it returns.
PictureRead read_pix_picture(const std::string& path, const ReadOptions& options = {});
PictureRead read_pcx_picture(const std::string& path, const ReadOptions& options = {});
PictureRead read_gif_picture(const std::string& path, const ReadOptions& options = {});
PictureRead read_iff_picture(const std::string& path, const ReadOptions& options = {});

// The text with the marks around its names taken out (see above).
std::string without_name_marks(std::string_view text);

// The reader's lines (report, then failure) as a tool other than the grabber prints them: the
// marks taken out, each line shown as names are, blank lines left out, each ending in a newline.
std::string reader_lines_shown(const PictureRead& read);
