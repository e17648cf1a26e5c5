// The PIX reader: the program's own raw picture format, and the form in which GIF pictures
// reach the screen (through a private temporary file).
//
// File header, 8 bytes: "PX", width, height (16-bit little-endian), screen flags, background.
// Image record: left, top, image width, image height (16-bit each), 768 palette bytes of 6-bit
// values, then image width x image height pixel bytes. Only the first record is read, and it is
// taken to be a standard one: placed at 0/0 and of the header's size.
#include <cstdio>
#include <cstdlib>

#include "app/tolvar.h"
#include "loaders/loaders.h"
#include "messages/messages.h"
#include "platform/host/exit.h"

uint8_t* load_pix(const char* file_name, int16_t* w, int16_t* h) {
    return load_pix_file(fopen(file_name, "rb"), w, h);
}

uint8_t* load_pix_file(FILE* fich2, int16_t* w, int16_t* h) {
    uint8_t autre[10];
    uint8_t* pic2;
    uint16_t xmax, ymax;

    if (fich2 == nullptr) {
        fputs(msg::kPixNotFound, stdout);
        platform::exit_program(0);
    }

    if (fread(autre, 1, 2, fich2) != 2 || autre[0] != 'P' || autre[1] != 'X') {
        fclose(fich2);
        fputs(msg::kPixInvalid, stdout);
        platform::exit_program(0);
    }

    // Zero-filled, so that a header cut short reads as a zero size.
    pic2 = static_cast<uint8_t*>(calloc(4, 1));
    if (pic2 == nullptr) {
        fclose(fich2);
        fputs(msg::kPictureNotLoaded, stdout);
        platform::exit_program(0);
    }
    fread(pic2, 1, 4, fich2);
    xmax = static_cast<uint16_t>(pic2[0] | pic2[1] << 8);
    ymax = static_cast<uint16_t>(pic2[2] | pic2[3] << 8);
    *w = static_cast<int16_t>(xmax);
    *h = static_cast<int16_t>(ymax);

    // Screen flags, background, left, top, image width, image height: not used.
    fread(autre, 1, 10, fich2);

    // A short palette leaves the remaining entries as they were.
    fread(colordat, 1, 768, fich2);

    free(pic2);
    pic2 = nullptr;
    if (xmax != 0 && ymax != 0) {
        // Refused before allocating, with the words as unsigned values: a damaged header can't
        // ask for a gigabyte that the size test after reading would throw away.
        if (xmax > 360 || ymax > 480) {
            fclose(fich2);
            adios(msg::kTooBig);
        }
        // Zero-filled, so that a short pixel section leaves colour 0 where pixels are missing.
        pic2 = static_cast<uint8_t*>(calloc(static_cast<size_t>(xmax) * ymax, 1));
    }
    if (pic2 == nullptr) {
        fclose(fich2);
        fputs(msg::kPictureNotLoaded, stdout);
        platform::exit_program(0);
    }

    fread(pic2, 1, static_cast<size_t>(xmax) * ymax, fich2);

    fclose(fich2);
    return pic2;
}
