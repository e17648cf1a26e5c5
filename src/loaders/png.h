#pragma once
// PNG pictures as the companions read them: up to 16384 x 16384, colours through the caller's
// matching, failures in one line each. (The grabber reads them through read_png_picture.)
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
