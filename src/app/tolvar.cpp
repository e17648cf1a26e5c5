#include "app/tolvar.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loaders/pipeline/pipeline.h"
#include "messages/messages.h"
#include "modex/modex.h"
#include "platform/host/exit.h"
#include "platform/host/files.h"
#include "platform/host/platform.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "sprite/files.h"

int16_t DX, DY;
int16_t SCOUNT, FCOUNT;

namespace {

void print_usage() {
    printf("\nTolvar v1.0:\n\n");
    printf("Loads a GIF, PCX, LBM, BBM or PIX picture and lets you\n");
    printf("GRAB (save in Mode-X's PBM format) various sprites for\n");
    printf("later use in your programs and/or animations.\n\n");
    printf("\nUSAGE:\ttolvar <filename.ext> [Sprite_Width] [Sprite_Height]\n\n");
    printf("\t4 \xF3 Sprite_Width  \xF3 100 pixels  (Multiple of 4)\n");
    printf("\t1 \xF3 Sprite_Height \xF3 100 pixels\n\n");
}

// The answer to --help or --version, asked for as any Linux tool is asked: an end with status 1
// when it could not be written (a full disk, a closed pipe), as the companions end.
[[noreturn]] void end_answered() {
    const bool written = fflush(stdout) == 0 && !ferror(stdout);
    host::exit_program(written ? 0 : 1);
}

}  // namespace

void usage() {
    print_usage();
    host::exit_program(0);
}

void putrect(uint16_t x, uint16_t y, uint16_t color) {
    x_line(x, y, x + DX - 1, y, color, 0);
    x_line(x, y, x, y + DY - 1, color, 0);
    x_line(x + DX - 1, y, x + DX - 1, y + DY - 1, color, 0);
    x_line(x, y + DY - 1, x + DX - 1, y + DY - 1, color, 0);
}

void save_pbm(uint8_t* bitte, uint8_t* rbk) {
    char name[16];
    FILE* fich;

    // The file is created exclusively, so that a sprite never replaces a file that appeared
    // after the count; a name taken in the meantime moves on to the next number. Numbers stop
    // at 32767 rather than wrap.
    for (;;) {
        if (!sprite::next_free_number(FCOUNT, [](const char* taken) { return sprite::file_exists(taken); }))
            adios(msg::kSpriteNotWritten);
        sprite::sprite_name(name, sizeof name, FCOUNT);
        fich = fopen(name, "wbx");
        if (fich != nullptr) break;
        if (errno != EEXIST) adios(msg::kSpriteNotWritten);
    }

    // A sprite is confirmed only when all of it reached the file; a partial file is not left
    // behind to be loaded later as if it were whole.
    const size_t length = 4u * bitte[0] * bitte[1] + 2;
    const bool written = fwrite(bitte, 1, length, fich) == length;
    if (fclose(fich) != 0 || !written) {
        remove(name);
        adios(msg::kSpriteNotWritten);
    }

    x_rect_fill(MX, MY + 40, MX + 119, MY + 59, VisiblePageOffs, 11);
    x_rect_fill(MX + 1, MY + 41, MX + 118, MY + 58, VisiblePageOffs, 3);
    x_printf(MX + 11, MY + 46, VisiblePageOffs, 15, "%s saved.", name);

    while (!kbhit() && MouseButtonStatus == 0) {
    }

    x_put_pbm(MX, MY + 40, VisiblePageOffs, rbk);
}

void load_pbm(uint8_t* bitte) {
    char name[16];
    char message[64];

    const int next = SCOUNT + 1;
    SCOUNT = static_cast<int16_t>(next > FCOUNT ? 1 : next);
    sprite::sprite_name(name, sizeof name, SCOUNT);
    // A sprite file is a plain file; anything else under its name counts as missing.
    host::File fich = host::fopen_plain(name);
    if (fich == nullptr) adios(name);

    // Only what fits the sprite buffer is read: a file without a whole header, or one that
    // declares more pixels than a 100 x 100 sprite, was not written by this program.
    if (fread(bitte, 1, 2, fich.get()) != 2 || !sprite::sprite_fits(bitte)) {
        fich.reset();
        snprintf(message, sizeof message, msg::kNotASprite, name);
        adios(message);
    }
    DX = static_cast<int16_t>(bitte[0] * 4);
    DY = bitte[1];

    fseek(fich.get(), 0, SEEK_SET);
    // A file shorter than its header says leaves the rest of the buffer as it was.
    fread(bitte, 1, static_cast<size_t>(DX) * static_cast<size_t>(DY) + 2, fich.get());
    fich.reset();
}

// The size label of the resize dialog: "WxH" on a black box just below the rectangle, or just
// above it when fewer than 9 rows are left below. Returns its corner in cx, cy.
static void show_label(uint16_t x, uint16_t y, uint8_t* dbg, uint16_t& cx, uint16_t& cy) {
    int16_t cdx = 33;
    if (DX < 10) cdx -= 6;
    if (DY < 10) cdx -= 6;
    if (DX == 100) cdx += 6;
    if (DY == 100) cdx += 6;

    cx = x;
    cy = static_cast<uint16_t>(y + DY + 1);
    if (static_cast<uint16_t>(cy + 8) > ScrnPhysicalHeight) cy = static_cast<uint16_t>(y - 8);

    x_get_pbm(cx, cy, (cdx + 3) / 4, 8, VisiblePageOffs, dbg);
    x_rect_fill(cx, cy, cx + cdx, cy + 7, VisiblePageOffs, 0);
    x_printf(cx + 2, cy, VisiblePageOffs, 15, "%dx%d", DX, DY);
}

void resize(uint16_t x, uint16_t y, int press, uint8_t* bg, uint8_t* dbg) {
    const uint16_t W = ScrnPhysicalPixelWidth;
    const uint16_t H = ScrnPhysicalHeight;
    int8_t touche = 0;
    uint16_t cx, cy;

    RESIZING = 1;
    show_label(x, y, dbg, cx, cy);
    for (;;) {
        while (MouseX == x && MouseY == y && MouseButtonStatus == press && !kbhit()) {
        }

        x_put_pbm(x, y, VisiblePageOffs, bg);
        x_put_pbm(cx, cy, VisiblePageOffs, dbg);

        const uint8_t previous = static_cast<uint8_t>(touche);
        if (MouseButtonStatus != press || previous == 'r' || previous == 'R') {
            x_mouse_window(0, 0, W - DX, H - DY);
            RESIZING = 0;
            return;
        }

        touche = static_cast<int8_t>(kbhit() ? getch() : 0);
        const uint8_t key = static_cast<uint8_t>(touche);

        // Sizes are signed; positions against the screen edges and the mouse are unsigned.
        if (key == SCAN_UP) {
            if (DY > 1) DY -= 1;
        } else if (key == SCAN_LEFT) {
            if (DX > 7) DX -= 4;
        } else if (key == SCAN_RIGHT) {
            if (DX <= 96 && static_cast<uint16_t>(x + DX) < static_cast<uint16_t>(W - 3)) DX += 4;
        } else if (key == SCAN_DOWN) {
            if (DY < 100 && static_cast<uint16_t>(y + DY) < H) DY += 1;
        } else if (key == SCAN_ALT_UP) {
            if (DY > 6) DY -= 6;
        } else if (key == SCAN_ALT_LEFT) {
            if (DX > 11) DX -= 8;
        } else if (key == SCAN_ALT_RIGHT) {
            if (DX <= 92 && static_cast<uint16_t>(x + DX) < static_cast<uint16_t>(W - 7)) DX += 8;
        } else if (key == SCAN_ALT_DOWN) {
            if (DY <= 94 && static_cast<uint16_t>(y + DY) < static_cast<uint16_t>(H - 5)) DY += 6;
        } else if (key == 0) {
            if (MouseX < x && DX > 7) {
                DX -= 4;
            } else if (MouseX > x && DX <= 96 && static_cast<uint16_t>(x + DX) < static_cast<uint16_t>(W - 3)) {
                DX += 4;
            }
            if (MouseY < y && DY > 1) {
                DY -= 1;
            } else if (MouseY > y && DY < 100 && static_cast<uint16_t>(y + DY) < H) {
                DY += 1;
            }
        }

        x_get_pbm(x, y, DX / 4, DY, VisiblePageOffs, bg);
        show_label(x, y, dbg, cx, cy);
        putrect(x, y, 15);
        // Every mouse movement is measured from the corner, so it counts as one step.
        x_position_mouse(x, y);
    }
}

void helpme(uint8_t* dbg) {
    x_get_pbm(MX, MY, 30, 100, VisiblePageOffs, dbg);
    x_rect_fill(MX, MY, MX + 119, MY + 99, VisiblePageOffs, 11);
    x_rect_fill(MX + 1, MY + 1, MX + 118, MY + 98, VisiblePageOffs, 3);

    x_printf(MX + 6, MY + 5, VisiblePageOffs, 15, "HELP ON GRABBING");
    x_printf(MX + 6, MY + 19, VisiblePageOffs, 15, "ARROW KEYS: MOVE");
    x_printf(MX + 6, MY + 29, VisiblePageOffs, 15, "ALT+ARROWS: FASTER");
    x_printf(MX + 6, MY + 39, VisiblePageOffs, 15, "S:SAVE A SPRITE");
    x_printf(MX + 6, MY + 49, VisiblePageOffs, 15, "L:LOAD A SPRITE");
    x_printf(MX + 6, MY + 59, VisiblePageOffs, 15, "ALT+L:LOAD & MASK");
    x_printf(MX + 6, MY + 69, VisiblePageOffs, 15, "R:RESIZE RECTANGLE");
    x_printf(MX + 6, MY + 79, VisiblePageOffs, 15, "H:THIS HELP SCREEN");
    x_printf(MX + 6, MY + 89, VisiblePageOffs, 15, "ESC:QUIT");

    while (MouseButtonStatus != 1 && !kbhit()) {
    }

    x_put_pbm(MX, MY, VisiblePageOffs, dbg);
}

void grab_loop(int16_t x, int16_t y, int8_t touche, uint8_t* bg, uint8_t* dialogb, uint8_t* sprite) {
    int16_t aDX, aDY;

    for (;;) {
        title_shows(x, y, touche);
        x_position_mouse(x, y);
        if (touche == KEY_ESC) adios("");

        while (MouseX == static_cast<uint16_t>(x) && MouseY == static_cast<uint16_t>(y) && MouseButtonStatus == 0 &&
               !kbhit()) {
        }

        touche = static_cast<int8_t>(kbhit() ? getch() : MouseButtonStatus & 0xFF);
        title_shows(x, y, touche);
        x_put_pbm(x, y, VisiblePageOffs, bg);

        // Character codes and scan codes share one byte: 72 is Up and 'H', 75 Left and 'K',
        // 77 Right and 'M', 80 Down and 'P', 38 Alt+L and '&'. The order of the tests tells
        // them apart; any key whose code matches acts as that code.
        const uint16_t W = ScrnPhysicalPixelWidth;
        const uint16_t H = ScrnPhysicalHeight;
        const uint8_t code = static_cast<uint8_t>(touche);
        if (code == SCAN_UP && y > 0) {
            y -= 1;
        } else if (code == SCAN_LEFT && x > 0) {
            x -= 1;
        } else if (code == SCAN_RIGHT && static_cast<uint16_t>(x) < static_cast<uint16_t>(W - DX)) {
            x += 1;
        } else if (code == SCAN_DOWN && static_cast<uint16_t>(y) < static_cast<uint16_t>(H - DY)) {
            y += 1;
        } else if (code == SCAN_ALT_UP && y > 5) {
            y -= 6;
        } else if (code == SCAN_ALT_LEFT && x > 7) {
            x -= 8;
        } else if (code == SCAN_ALT_RIGHT && static_cast<uint16_t>(x) < static_cast<uint16_t>(W - 7 - DX)) {
            x += 8;
        } else if (code == SCAN_ALT_DOWN && static_cast<uint16_t>(y) < static_cast<uint16_t>(H - 5 - DY)) {
            y += 6;
        } else if (code == 115 || code == 83) {
            x_get_pbm(MX, MY + 40, 30, 20, VisiblePageOffs, dialogb);
            save_pbm(bg, dialogb);
        } else if (code == 104 || code == 72 || MouseButtonStatus == 2) {
            // 72 gets here only at the top edge, where Up (or 'H') opens the help.
            helpme(bg);
        } else if (code == 0) {
            // The mouse window keeps the mouse where the whole rectangle stays on the screen.
            x = static_cast<int16_t>(MouseX);
            y = static_cast<int16_t>(MouseY);
        } else if (code == 1 || code == 114 || code == 82) {
            x_get_pbm(x, y, DX / 4, DY, VisiblePageOffs, bg);
            putrect(x, y, 15);
            resize(x, y, touche == 1, bg, dialogb);
        }

        x_get_pbm(x, y, DX / 4, DY, VisiblePageOffs, bg);
        title_shows(x, y, touche);

        // 'l' and 'L' show the next sprite as it is, '&' (and Alt+L) with colour 0 see-through.
        const bool plain = code == 108 || code == 76;
        if ((plain || code == SCAN_ALT_L) && FCOUNT > 0) {
            aDX = DX;
            aDY = DY;
            load_pbm(sprite);
            x_get_pbm(x, y, DX / 4, DY, VisiblePageOffs, bg);
            DX = aDX;
            DY = aDY;
            if (plain)
                x_put_pbm(x, y, VisiblePageOffs, sprite);
            else
                x_put_masked_pbm(x, y, VisiblePageOffs, sprite);
        } else {
            putrect(x, y, 15);
        }
    }
}

int tolvar_main(int argc, char** argv) {
    host::set_quit_handler([] { adios(""); });

    // Asked for help or its version as any Linux tool is, the program answers instead of taking
    // the option for a picture name. Only the first argument counts: later ones are sizes.
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        print_usage();
        end_answered();
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        printf("tolvar 1.0\n");
        end_answered();
    }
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
    title_picture(argv[1]);

    load_picture(filen.data());

    uint8_t* bg = static_cast<uint8_t*>(malloc(BG_BYTES));
    uint8_t* dialogb = static_cast<uint8_t*>(malloc(DIALOG_BYTES));
    // Zero-filled: a short sprite file loaded first shows black, not leftover heap bytes.
    uint8_t* sprite = static_cast<uint8_t*>(calloc(SPRITE_BYTES, 1));
    if (bg == nullptr || dialogb == nullptr || sprite == nullptr) {
        x_text_mode();
        x_mouse_remove();
        printf("%s\n", msg::kNoMemory);
        exit(0);
    }

    int16_t x = 150, y = 85;

    SCOUNT = 0;
    FCOUNT = sprite::count_sprite_files();

    x_get_pbm(x, y, DX / 4, DY, VisiblePageOffs, bg);
    putrect(x, y, 15);
    int8_t touche = 0;
    x_mouse_window(0, 0, ScrnPhysicalPixelWidth - DX, ScrnPhysicalHeight - DY);

    grab_loop(x, y, touche, bg, dialogb, sprite);
}
