// The PCX reader: 256-colour, one plane of 8-bit indices, run-length encoded, with the
// palette in the last 768 bytes of the file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/tolvar.h"
#include "loaders/loaders.h"
#include "messages/messages.h"
#include "platform/host/exit.h"
#include "platform/host/names.h"

// A 16-bit little-endian word from two bytes; bytes past the end of the file come in as -1.
static int16_t read_word(FILE* f) {
    int lo = getc(f);
    int hi = getc(f);
    return static_cast<int16_t>((lo & 0xFF) | ((hi & 0xFF) << 8));
}

uint8_t* read_pcx(const char* file_name, int16_t* w, int16_t* h) {
    FILE* fsave;
    long position;
    int pass;
    int color1, color0;
    int32_t x, y;
    int16_t xmax, ymax;
    uint8_t* pic2;
    int i;
    int sum;  // of manufacturer, version, encoding and bits per pixel
    int planes;
    int32_t bpl;  // bytes per line of one plane, as the header gives it
    int32_t row;  // bytes of each row in the file: width, or bpl when it carries a short pad

    fsave = fopen(file_name, "rb");
    if (fsave == nullptr) {
        // The name is opened as typed, since the file system tells cases apart; the message
        // shows it the way every other message of the program shows the picture's name.
        std::string upper(file_name);
        upper_case(upper.data());
        printf(msg::kPcxNotFound, shown(upper.c_str()));
        platform::exit_program(0);
    }

    fseek(fsave, 0, SEEK_END);
    position = ftell(fsave) - 769;
    if (position >= 0) {
        fseek(fsave, position, SEEK_SET);
        pass = getc(fsave);  // the palette marker, not tested
        for (i = 0; i < 768; i++) colordat[i] = static_cast<uint8_t>(getc(fsave) / 4.047);
    } else {
        // Too short to hold a palette: every palette byte lies outside the file, and such a
        // byte reads as -1, which converts to 0.
        for (i = 0; i < 768; i++) colordat[i] = 0;
    }

    fseek(fsave, 0, SEEK_SET);
    sum = 0;
    for (i = 0; i < 4; i++) sum += getc(fsave);
    if (sum != 24) {
        fputs(msg::kPcxInvalid, stdout);
        platform::exit_program(0);
    }

    read_word(fsave);  // Xmin
    read_word(fsave);  // Ymin
    xmax = static_cast<int16_t>(read_word(fsave) + 1);
    ymax = static_cast<int16_t>(read_word(fsave) + 1);
    *w = xmax;
    *h = ymax;
    // An empty or negative size describes no picture at all.
    if (xmax < 1 || ymax < 1) {
        fputs(msg::kPcxInvalid, stdout);
        platform::exit_program(0);
    }
    // Refused before allocating, with the words the size test after reading would use, so that
    // a damaged header can't ask for gigabytes.
    if (xmax > 360 || ymax > 480) adios(msg::kTooBig);

    pic2 = static_cast<uint8_t*>(malloc(static_cast<size_t>(xmax) * static_cast<size_t>(ymax)));
    if (pic2 == nullptr) {
        fputs(msg::kPcxNoMemory, stdout);
        platform::exit_program(0);
    }

    planes = 0;
    bpl = 0;
    for (i = 12; i < 128; i++) {
        int byte = getc(fsave);
        if (i == 65) planes = byte;
        if (i == 66) bpl = byte & 0xFF;
        if (i == 67) bpl |= (byte & 0xFF) << 8;
    }
    // Encoders pad the rows of an odd width to an even length, so a one-plane file whose bytes
    // per line exceed the width by a little carries that pad at every row's end, to be dropped.
    // Any other value (0, below the width, far beyond it, or a file of several planes) can't be
    // told from damage, and such rows are taken to be exactly the width.
    row = xmax;
    if (planes == 1 && bpl >= xmax && bpl <= xmax + 3) row = bpl;

    // A token past the end of the file reads as -1: both top bits set, so a run of 63 whose
    // value, also past the end, is stored as 255. A truncated picture thus ends in colour 255.
    for (y = 0; y < ymax; y++) {
        x = 0;
        while (x < row) {
            color1 = getc(fsave);
            if ((color1 & 0xC0) == 0xC0) {
                pass = color1 & 0x3F;
                color0 = getc(fsave);
                // The part of a run beyond the file row's end is dropped.
                while (pass > 0 && x < row) {
                    if (x < xmax) pic2[y * xmax + x] = static_cast<uint8_t>(color0);
                    x++;
                    pass--;
                }
            } else {
                if (x < xmax) pic2[y * xmax + x] = static_cast<uint8_t>(color1);
                x++;
            }
        }
    }

    fclose(fsave);
    return pic2;
}
