#pragma once
// What a picture reader gives back: the picture, or the lines the grabber prints when the file
// can't be read. A reader prints nothing, ends nothing and leaves nothing global set, so that one
// process can read many pictures (the cutter) or just a palette (the sheet tool).
#include <cstdint>
#include <string>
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
    // GIF89a taken as well (its first image, its transparent index noted); the grabber refuses it.
    bool accept_gif89a = false;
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
