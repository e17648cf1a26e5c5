// The picture pipeline: the reader chosen by the file name, the mode menu, the switch into Mode X,
// the user font, the palette and the picture drawn pixel by pixel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "loaders/picture.h"
#include "loaders/pipeline/pipeline.h"
#include "messages/messages.h"
#include "modex/modex.h"
#include "modex/xmouse.h"
#include "platform/host/exit.h"
#include "platform/host/files.h"
#include "platform/host/host.h"
#include "platform/host/names.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"

uint8_t colordat[768];
int16_t MX, MY;
uint8_t* newfnt;

void adios(const char* str) {
    x_text_mode();
    x_mouse_remove();
    printf("%s\n", str);
    host::exit_program(0);
}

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
    host::File fnt = host::fopen_data("fixed6x8.fnt");
    if (fnt == nullptr) adios(msg::kFontNotFound);

    // Zero-filled: a font file shorter than the buffer leaves empty glyphs, not stray bytes.
    newfnt = static_cast<uint8_t*>(calloc(4100, 1));
    if (newfnt == nullptr) {
        fnt.reset();
        adios(msg::kNoMemory);
    }
    fread(newfnt, 1, 4100, fnt.get());
    fnt.reset();

    // The text routines trust the header: 256 records of this size must lie inside the buffer.
    uint32_t record = newfnt[2] + (newfnt[3] == 0 ? 1u : 0u);
    if (4 + 256 * record > 4100) adios(msg::kFontDamaged);

    x_text_init();
    x_register_userfont(newfnt);
    x_set_font(2);
}

namespace {

// The GIF conversion's storage, kept for the whole run: showing a picture allocates none.
GifContext* gif_context() {
    static const GifContextPtr context = make_gif_context();
    if (context == nullptr) adios(msg::kNoMemory);
    return context.get();
}

// The readers' lines as the grabber has always printed them: each name through shown(), so that
// the console shows it as typed, escaped where it must be.
std::string lines_as_shown(const std::string& text) {
    std::string printed;
    size_t at = 0;
    while (at < text.size()) {
        const size_t on = text.find(host::kVerbatimOn, at);
        const size_t off = on == std::string::npos ? std::string::npos : text.find(host::kVerbatimOff, on);
        if (off == std::string::npos) break;
        printed.append(text, at, on - at);
        printed += host::shown(text.substr(on + 1, off - on - 1).c_str());
        at = off + 1;
    }
    printed.append(text, at, std::string::npos);
    return printed;
}

void print_lines(const std::string& text) {
    const std::string printed = lines_as_shown(text);
    fwrite(printed.data(), 1, printed.size(), stdout);
}

// A failed read ends the program: its report and its lines, the size message through adios.
[[noreturn]] void end_with(const PictureRead& read) {
    print_lines(read.report);
    if (read.ends_through_adios) adios(lines_as_shown(read.failure).c_str());
    print_lines(read.failure);
    host::exit_program(0);
}

// What a single reader gives, the grabber's way: the pixels in a block from malloc, the palette
// in colordat; a failure ends the program.
uint8_t* picture_or_end(const PictureRead& read, int16_t* w, int16_t* h) {
    if (!read.ok) end_with(read);
    print_lines(read.report);
    memcpy(colordat, read.picture.palette, sizeof colordat);
    *w = static_cast<int16_t>(read.picture.width);
    *h = static_cast<int16_t>(read.picture.height);
    uint8_t* block = static_cast<uint8_t*>(malloc(read.picture.pixels.size() + 1));
    if (block == nullptr) {
        fputs(msg::kPictureNotLoaded, stdout);
        host::exit_program(0);
    }
    if (!read.picture.pixels.empty()) memcpy(block, read.picture.pixels.data(), read.picture.pixels.size());
    return block;
}

}  // namespace

uint8_t* load_pix(const char* file_name, int16_t* w, int16_t* h) {
    PictureRead read;
    // A short palette leaves the entries it does not reach as they were.
    memcpy(read.picture.palette, colordat, sizeof colordat);
    read_pix_stream(host::fopen_plain(file_name), {}, read);
    return picture_or_end(read, w, h);
}

uint8_t* read_pcx(const char* file_name, int16_t* w, int16_t* h) {
    return picture_or_end(read_pcx_picture(file_name), w, h);
}

uint8_t* Readiff(const char* picname) {
    // The row buffer's width is the reader's own limit; the height is the screen's.
    ReadOptions rows_of_the_row_buffer;
    rows_of_the_row_buffer.limit.width = 640;
    const PictureRead read = read_iff_lines(picname, rows_of_the_row_buffer);
    if (!read.ok) {
        if (read.ends_through_adios) end_with(read);
        print_lines(read.failure);
        return nullptr;
    }
    memcpy(colordat, read.picture.palette, sizeof colordat);
    const Picture& picture = read.picture;
    uint8_t* block = static_cast<uint8_t*>(malloc(picture.pixels.size() + 4));
    if (block == nullptr) {
        fputs(msg::kIffNoMemory, stdout);
        return nullptr;
    }
    block[0] = static_cast<uint8_t>(picture.width & 0xFF);
    block[1] = static_cast<uint8_t>(picture.width >> 8);
    block[2] = static_cast<uint8_t>(picture.height & 0xFF);
    block[3] = static_cast<uint8_t>(picture.height >> 8);
    if (!picture.pixels.empty()) memcpy(block + 4, picture.pixels.data(), picture.pixels.size());
    return block;
}

int gif(int f, int w) {
    const GifConversion conversion = convert_gif(*gif_context(), f, w, {});
    fwrite(conversion.report.data(), 1, conversion.report.size(), stdout);
    return conversion.written ? 0 : -1;
}

void load_picture(char* string) {
    // Linux tells upper from lower case, so the file is opened by the name as it was typed; the
    // caller's copy is upper-cased, as the messages show it.
    const std::string typed_name(string);
    upper_case(string);

    ReadOptions options;
    options.limit = kModeXLimit;
    options.gif_work_file = host::private_temporary_file;
    options.gif_context = gif_context();
    const PictureRead read = read_picture_file(typed_name, options);
    if (!read.ok) end_with(read);
    print_lines(read.report);
    memcpy(colordat, read.picture.palette, sizeof colordat);
    const int16_t w = static_cast<int16_t>(read.picture.width);
    const int16_t h = static_cast<int16_t>(read.picture.height);
    const uint8_t* pic = read.picture.pixels.data();

    host::check_window_can_open();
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
}
