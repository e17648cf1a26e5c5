// The picture pipeline: the reader chosen by the file name, the mode menu, the switch into Mode X,
// the user font, the palette and the picture drawn pixel by pixel.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/tolvar.h"
#include "loaders/loaders.h"
#include "platform/host/exit.h"
#include "modex/modex.h"
#include "platform/pc/console.h"
#include "platform/host/files.h"
#include "platform/host/host.h"
#include "platform/pc/keyboard.h"
#include "platform/host/names.h"

uint8_t colordat[768];
uint8_t* newfnt;

int choose_mode(int16_t ww, int16_t hh) {
    uint8_t xmode;

    for (;;) {
        clrscr();
        printf("\nTOLVAR v1.0\n\nby Quorvel\n\n\n");
        printf("Your file has %dx%d pixels.\n\n", ww, hh);
        printf("1) 320x200\n");
        printf("2) 320x240\n");
        printf("3) 360x200\n");
        printf("4) 360x240\n");
        printf("5) 360x282  (Unavailable on some monitors)\n");
        printf("6) 320x400\n");
        printf("7) 320x480\n");
        printf("8) 360x400\n");
        printf("9) 360x480\n\n");
        printf("Please select a graphics mode...");
        // The prompt has no line break; it has to be on the console before the wait.
        fflush(stdout);
        xmode = static_cast<uint8_t>(getch());
        printf("\n");
        if (xmode >= 0x31 && xmode <= 0x39) return xmode - 0x31;
    }
}

void load_user_fonts() {
    // The current directory first, then where an installed program keeps its data; only a
    // plain file counts, as a named pipe under the font's name must not hold the program up.
    FILE* fnt = fopen_data("fixed6x8.fnt");
    if (fnt == nullptr) adios("\nFIXED6X8.FNT not fount!\n\nSorry, can't work without it...\n");

    // Zero-filled: a font file shorter than the buffer leaves empty glyphs, not stray bytes.
    newfnt = static_cast<uint8_t*>(calloc(4100, 1));
    if (newfnt == nullptr) {
        fclose(fnt);
        adios("Not enought memory to proceed...\n");
    }
    fread(newfnt, 1, 4100, fnt);
    fclose(fnt);

    // The text routines trust the header: 256 records of this size must lie inside the buffer.
    uint32_t record = newfnt[2] + (newfnt[3] == 0 ? 1u : 0u);
    if (4 + 256 * record > 4100) adios("\nFIXED6X8.FNT is damaged!\n\nSorry, can't work without it...\n");

    x_text_init();
    x_register_userfont(newfnt);
    x_set_font(2);
}

uint8_t* read_picture(char* string, int16_t& w, int16_t& h, uint8_t*& block) {
    uint8_t* pic = nullptr;   // the picture buffer
    w = h = 0;
    block = nullptr;

    // Linux tells upper from lower case, so the file is opened by the name as it was typed;
    // the extension tests and the messages use the upper-cased name.
    std::string typed_name(string);
    upper_case(string);

    // The reader goes by the file's own name: a folder called holiday.gif holds pictures of
    // any kind.
    const char* own = strrchr(string, '/');
    own = own != nullptr ? own + 1 : string;

    if (strstr(own, ".LBM") != nullptr || strstr(own, ".BBM") != nullptr) {
        block = Readiff(typed_name.c_str());
        if (block == nullptr) {
            printf("\n\nUnable to load %s ...\n", shown(string));
            platform::exit_program(0);
        }
        w = static_cast<int16_t>(block[0] | block[1] << 8);
        h = static_cast<int16_t>(block[2] | block[3] << 8);
        pic = block + 4;
    } else if (strstr(own, ".PCX") != nullptr) {
        w = 320;
        h = 200;
        pic = read_pcx(typed_name.c_str(), &w, &h);
        block = pic;
    } else if (strstr(own, ".GIF") != nullptr) {
        int in = open(typed_name.c_str(), O_RDONLY);
        if (in < 0) {
            printf("Could not process GIF file...\n");
            platform::exit_program(0);
        }
        // The conversion goes to a file that no name reaches, so that no file of the user's is
        // touched and nothing is left behind, however the program ends. The parser closes its
        // descriptor; the copy kept here reads the file back, and closing it deletes the file.
        int out = private_temporary_file();
        int back = out < 0 ? -1 : fcntl(out, F_DUPFD_CLOEXEC, 0);
        if (back < 0) {
            if (out >= 0) close(out);
            close(in);
            printf("Could not process GIF file...\n");
            platform::exit_program(0);
        }
        // The parser's report goes on from the end of this line; it closes both descriptors.
        printf("%s", shown(string));
        if (gif(in, out, 2) != 0) {
            // Part of the picture never reached the file: it is not shown as if it had.
            close(back);
            printf("Could not process GIF file...\n");
            platform::exit_program(0);
        }
        lseek(back, 0, SEEK_SET);
        FILE* pix = fdopen(back, "rb");
        if (pix == nullptr) close(back);
        pic = load_pix_file(pix, &w, &h);
        block = pic;
    } else if (strstr(own, ".PIX") != nullptr) {
        pic = load_pix(typed_name.c_str(), &w, &h);
        block = pic;
    } else {
        printf("\nNot a valid file type...\n\n");
        printf("GIF, PCX, LBM, BBM and PIX formats are currently supported\n\n");
        platform::exit_program(0);
    }

    // The readers end the program themselves on failure; should one come back empty-handed all
    // the same, end in order rather than draw from nothing.
    if (pic == nullptr) {
        printf("\nPicture could not be loaded...\n");
        platform::exit_program(0);
    }
    return pic;
}

void load_picture(char* string) {
    int16_t w, h;
    uint8_t* block;  // what is released after drawing: the picture, or the IFF block
    uint8_t* pic = read_picture(string, w, h, block);

    if (w > 360 || h > 480) adios("\nSorry, file is too big for Mode-X...\n\n");

    platform::check_window_can_open();
    uint16_t mode = static_cast<uint16_t>(choose_mode(w, h));
    x_set_mode(mode, 360);
    x_mouse_init();
    load_user_fonts();
    x_rect_fill(0, 0, ScrnPhysicalPixelWidth, ScrnPhysicalHeight, 0, 0);
    MX = static_cast<int16_t>((ScrnPhysicalPixelWidth >> 1) - 60);
    MY = static_cast<int16_t>((ScrnPhysicalHeight >> 1) - 50);
    x_put_pal_raw(colordat, 256, 0);

    for (int32_t i = 0; i < h; i++) {
        for (int32_t j = 0; j < w; j++) {
            x_put_pix(static_cast<uint16_t>(j), static_cast<uint16_t>(i), 0, pic[i * w + j]);
        }
    }

    free(block);
}
