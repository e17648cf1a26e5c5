// The PCX reader: 256-colour, one plane of 8-bit indices, run-length encoded, with the
// palette in the last 768 bytes of the file.
#include <cstdio>

#include "loaders/readers_internal.h"
#include "messages/messages.h"
#include "platform/host/files.h"

namespace {

// A 16-bit little-endian word from two bytes; bytes past the end of the file come in as -1.
int16_t read_word(FILE* f) {
    int lo = getc(f);
    int hi = getc(f);
    return static_cast<int16_t>((lo & 0xFF) | ((hi & 0xFF) << 8));
}

// The palette from the file's last 769 bytes (the marker, not tested, then 768 bytes),
// converted from 8 to 6 bits by dividing by 4.047, and as stored in colours. False when a seek
// or the size fails.
bool read_palette(FILE* fsave, uint8_t* palette, uint8_t* colours) {
    if (fseek(fsave, 0, SEEK_END) != 0) return false;
    const long size = ftell(fsave);
    if (size < 0) return false;
    const long position = size - 769;
    if (position >= 0) {
        if (fseek(fsave, position, SEEK_SET) != 0) return false;
        getc(fsave);  // the palette marker, not tested
        for (int i = 0; i < 768; i++) {
            const int byte = getc(fsave);
            palette[i] = static_cast<uint8_t>(byte / 4.047);
            colours[i] = static_cast<uint8_t>(byte < 0 ? 0 : byte);  // past the end, as the 6-bit value: 0
        }
    } else {
        // Too short to hold a palette: every palette byte lies outside the file, and such a
        // byte reads as -1, which converts to 0.
        for (int i = 0; i < 768; i++)
            palette[i] = colours[i] = 0;
    }
    return true;
}

// The bytes of each row in the file, from the header's bytes 12 to 127 (read to reach the
// data at 128): width, or bytes per line when a one-plane file pads its rows a little.
int32_t file_row_length(FILE* fsave, int32_t xmax) {
    int planes = 0;
    int32_t bpl = 0;  // bytes per line of one plane, as the header gives it
    for (int i = 12; i < 128; i++) {
        int byte = getc(fsave);
        if (i == 65) planes = byte;
        if (i == 66) bpl = byte & 0xFF;
        if (i == 67) bpl |= (byte & 0xFF) << 8;
    }
    // Encoders pad the rows of an odd width to an even length, so a one-plane file whose bytes
    // per line exceed the width by a little carries that pad at every row's end, to be dropped.
    // Any other value (0, below the width, far beyond it, or a file of several planes) can't be
    // told from damage, and such rows are taken to be exactly the width.
    if (planes == 1 && bpl >= xmax && bpl <= xmax + 3) return bpl;
    return xmax;
}

// The run-length tokens, row by row. A token past the end of the file reads as -1: both top
// bits set, so a run of 63 whose value, also past the end, is stored as 255. A truncated
// picture thus ends in colour 255.
void decode_rows(FILE* fsave, int32_t row, Picture& pic2) {
    const int32_t xmax = pic2.width;
    for (int32_t y = 0; y < pic2.height; y++) {
        uint8_t* line = pic2.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(xmax);
        int32_t x = 0;
        while (x < row) {
            int color1 = getc(fsave);
            if ((color1 & 0xC0) == 0xC0) {
                int pass = color1 & 0x3F;
                int color0 = getc(fsave);
                // The part of a run beyond the file row's end is dropped.
                while (pass > 0 && x < row) {
                    if (x < xmax) line[x] = static_cast<uint8_t>(color0);
                    x++;
                    pass--;
                }
            } else {
                if (x < xmax) line[x] = static_cast<uint8_t>(color1);
                x++;
            }
        }
    }
}

}  // namespace

PictureRead read_pcx_picture(const std::string& path, const ReadOptions& options) {
    PictureRead read;
    const host::File file = host::fopen_plain(path.c_str());
    FILE* const fsave = file.get();
    if (fsave == nullptr) {
        // The name is opened as typed, since the file system tells cases apart; the message
        // shows it the way every other message of the program shows the picture's name.
        return refused(naming(msg::kPcxNotFound, marked_name(path)));
    }

    // A seek that fails leaves the palette unread: a damaged file, never a picture shown black.
    const bool palette_read = read_palette(fsave, read.picture.palette, read.picture.colours);

    int sum = 0;  // of manufacturer, version, encoding and bits per pixel
    if (palette_read && fseek(fsave, 0, SEEK_SET) == 0)
        for (int i = 0; i < 4; i++)
            sum += getc(fsave);
    if (sum != 24) {
        return refused(msg::kPcxInvalid);
    }

    read_word(fsave);  // Xmin
    read_word(fsave);  // Ymin
    const int16_t xmax = static_cast<int16_t>(read_word(fsave) + 1);
    const int16_t ymax = static_cast<int16_t>(read_word(fsave) + 1);
    // An empty or negative size describes no picture at all.
    if (xmax < 1 || ymax < 1) {
        return refused(msg::kPcxInvalid);
    }
    // Refused before allocating, with the words the size test after reading would use, so that
    // a damaged header can't ask for gigabytes.
    if (xmax > options.limit.width || ymax > options.limit.height) {
        return too_big(read);
    }
    if (options.palette_only) {
        read.picture.width = xmax, read.picture.height = ymax;
        read.ok = true;
        return read;
    }

    if (!allocate_pixels(read.picture, xmax, ymax)) {
        return refused(msg::kPcxNoMemory);
    }

    decode_rows(fsave, file_row_length(fsave, xmax), read.picture);

    read.ok = true;
    return read;
}
