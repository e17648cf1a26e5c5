#include "app/tolvar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loaders/loaders.h"
#include "modex/modex.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int16_t DX, DY;
int16_t MX, MY;
int16_t SCOUNT, FCOUNT;

void usage() {
    printf("\nTolvar v1.0:\n\n");
    printf("Loads a GIF, PCX, LBM, BBM or PIX picture and lets you\n");
    printf("GRAB (save in Mode-X's PBM format) various sprites for\n");
    printf("later use in your programs and/or animations.\n\n");
    printf("\nUSAGE:\ttolvar <filename.ext> [Sprite_Width] [Sprite_Height]\n\n");
    printf("\t4 \xF3 Sprite_Width  \xF3 100 pixels  (Multiple of 4)\n");
    printf("\t1 \xF3 Sprite_Height \xF3 100 pixels\n\n");
    exit(0);
}

void adios(const char* str) {
    x_text_mode();
    x_mouse_remove();
    printf("%s\n", str);
    exit(0);
}

void putrect(uint16_t, uint16_t, uint16_t) {}
void save_pbm(uint8_t*, uint8_t*) {}
void load_pbm(uint8_t*) {}
void resize(uint16_t, uint16_t, int, uint8_t*, uint8_t*) {}
void helpme(uint8_t*) {}

int tolvar_main(int argc, char** argv) {
    platform::init();
    platform::set_quit_handler([] { adios(""); });

    if (argc < 2) usage();
    if (argc >= 4) {
        DX = static_cast<int16_t>(atol(argv[2]));
        DY = static_cast<int16_t>(atol(argv[3]));
    } else {
        DX = 20;
        DY = 30;
    }
    if (DX % 4 != 0) DX = static_cast<int16_t>(DX + 4 - DX % 4);
    if (DX < 4 || DY < 1 || DX > 100 || DY > 100) usage();

    // Sized to the command line, so that no picture name is cut; it later holds sprite file
    // names of up to 12 characters.
    std::vector<char> filen(std::max<size_t>(20, strlen(argv[1]) + 1));
    snprintf(filen.data(), filen.size(), "%s", argv[1]);

    clrscr();
    printf("\nTOLVAR v1.0\n\nby Quorvel\n\n");

    load_picture(filen.data());

    // Steps after the picture is shown: work buffers, sprite count, grab loop.
    for (;;) {
        if (getch() == 27) adios("");
    }
}
