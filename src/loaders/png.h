#pragma once
// PNG pictures as the companions read them: up to 16384 x 16384, colours through the caller's
// matching, failures in one line each. (The grabber reads them through read_png_picture.)
#include <memory>
#include <string>

#include "loaders/picture.h"
#include "platform/host/files.h"

// The picture in a PNG file of 1, 2, 4 or 8-bit palette indices, the indices exactly as stored,
// the palette's 8-bit values shifted right by 2 (entries the file lacks are 0), the first index
// that tRNS makes transparent in Picture::transparent. A greyscale or truecolour PNG is refused
// with how to make an indexed one, unless `colours` is given: then each decoded row goes to it as
// RGBA and comes back as indices of its palette. A failure's text is one line without the file's
// name.
PictureRead read_png_file(const std::string& path, const PictureLimit& limit, ColourRows* colours = nullptr);
// The same from a stream open for reading.
PictureRead read_png_stream(host::File file, const PictureLimit& limit, ColourRows* colours = nullptr);

// A PNG read a few rows at a time, for a caller that needs only a band of the picture at once
// (the cutter's row of cells): the same checks, failures and picture as read_png_file, the rows
// in order from the top. A non-interlaced picture only; an interlaced one is read whole.
class PngBands {
public:
    PngBands();
    ~PngBands();
    PngBands(const PngBands&) = delete;
    PngBands& operator=(const PngBands&) = delete;
    // The header and the palette into `picture` (its size, no pixels); false with the failure's
    // line. `colours` as for read_png_file.
    bool open(const std::string& path, const PictureLimit& limit, ColourRows* colours, Picture& picture,
              std::string& failure);
    bool interlaced() const;
    bool indexed() const;
    // The next `count` rows, width bytes each, into `rows`; false with the failure's line.
    bool read(uint8_t* rows, int count, std::string& failure);
    // The rest of the file read and checked, rows not read included; false with the failure.
    bool finish(std::string& failure);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether the name ends in .png, in any case.
bool is_png_name(const std::string& path);

// The largest picture the companions take: nothing is shown, so only memory bounds it.
constexpr PictureLimit kCompanionLimit{16384, 16384};

// A picture as the companions read it: a PNG through the reader above, any other through the
// grabber's readers (each keeping its format's own limits) up to kCompanionLimit, GIF89a taken
// and a GIF converted in memory. `colours` is for a PNG only; the others hold indices.
PictureRead read_companion_picture(const std::string& path, ColourRows* colours = nullptr);
// Its palette alone: the file read only as far as its palette and the checks before its pixels,
// so that a picture whose pixels are damaged but whose palette is whole gives its palette.
PictureRead read_companion_palette(const std::string& path);
