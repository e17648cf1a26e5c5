// The PIX reader: the program's own raw picture format, and the form in which GIF pictures
// reach the screen (through the conversion's work file).
//
// File header, 8 bytes: "PX", width, height (16-bit little-endian), screen flags, background.
// Image record: left, top, image width, image height (16-bit each), 768 palette bytes of 6-bit
// values, then image width x image height pixel bytes. Only the first record is read, and it is
// taken to be a standard one: placed at 0/0 and of the header's size.
#include <cstdio>

#include "loaders/readers_internal.h"
#include "messages/messages.h"
#include "platform/host/files.h"

PictureRead read_pix_picture(const std::string& path, const ReadOptions& options) {
    PictureRead read;
    read_pix_stream(host::fopen_plain(path.c_str()), options, read);
    return read;
}

void read_pix_stream(host::File fich2, const ReadOptions& options, PictureRead& read) {
    uint8_t autre[10];
    uint8_t size[4] = {};  // zero-filled, so that a header cut short reads as a zero size
    uint16_t xmax, ymax;
    Picture& pic2 = read.picture;

    if (fich2 == nullptr) {
        read.failure = msg::kPixNotFound;
        return;
    }

    if (fread(autre, 1, 2, fich2.get()) != 2 || autre[0] != 'P' || autre[1] != 'X') {
        read.failure = msg::kPixInvalid;
        return;
    }

    fread(size, 1, 4, fich2.get());
    xmax = static_cast<uint16_t>(size[0] | size[1] << 8);
    ymax = static_cast<uint16_t>(size[2] | size[3] << 8);

    // Screen flags, background, left, top, image width, image height: not used.
    fread(autre, 1, 10, fich2.get());

    // A short palette leaves the remaining entries as they were.
    fread(pic2.palette, 1, 768, fich2.get());
    for (int i = 0; i < 768; i++)
        pic2.colours[i] = widened(static_cast<uint8_t>(pic2.palette[i] & 63));

    bool allocated = false;
    if (xmax != 0 && ymax != 0) {
        // Refused before allocating, with the words as unsigned values: a damaged header can't
        // ask for a gigabyte that a size test after reading would throw away.
        if (xmax > options.limit.width || ymax > options.limit.height) {
            too_big(read);
            return;
        }
        if (options.palette_only) {
            pic2.width = xmax, pic2.height = ymax;
            read.ok = true;
            return;
        }
        // Zero-filled, so that a short pixel section leaves colour 0 where pixels are missing.
        allocated = allocate_pixels(pic2, xmax, ymax);
    }
    if (!allocated) {
        read.failure = msg::kPictureNotLoaded;
        return;
    }

    // A short pixel section leaves the rest colour 0, and the load goes on.
    fread(pic2.pixels.data(), 1, pic2.pixels.size(), fich2.get());

    read.ok = true;
}
