#pragma once
// The picture pipeline, the mode menu, and what the picture readers share.
#include <cstdint>
#include <cstdio>
#include <string>

#include "loaders/picture.h"

// The picture's palette: 256 entries of red, green, blue, 6-bit values; all zero at start-up.
// Set by load_picture from what the reader gave.
extern uint8_t colordat[768];
// The user font buffer (4100 bytes), kept for the whole run.
extern uint8_t* newfnt;

// Upper case for the letters a-z only, whatever the locale: the name's other bytes stay as typed.
// The pipeline converts the picture's name with it, and the readers show the name that way.
inline void upper_case(char* string) {
    for (char* c = string; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
}

// The corner of the centred 120 x 100 area where the grabber's dialogs appear; load_picture sets
// it from the screen it switched to.
extern int16_t MX, MY;

// The grabber's end once the screen may have left text mode: back to text mode, the mouse let
// go, the message and a line break, the end of the program. The program that runs the pipeline
// provides it (the grabber's own, the fuzzers' stand-in); the pipeline ends through it when the
// picture is too big for the screen or the font can't be had.
[[noreturn]] void adios(const char* str);

void load_picture(char* string);
int choose_mode(int16_t ww, int16_t hh);
void load_user_fonts();

// Single readers called the grabber's way (pipeline.cpp): a failure is printed on stdout and ends
// the program as load_picture ends it; a picture comes back in a block from malloc, its size in w
// and h, its palette in colordat.
uint8_t* load_pix(const char* file_name, int16_t* w, int16_t* h);
uint8_t* read_pcx(const char* file_name, int16_t* w, int16_t* h);
// The IFF picture block (width and height as 16-bit little-endian words, then the pixels), or
// null after the reader's own line, if it has one; a picture beyond the screen ends the program.
uint8_t* Readiff(const char* picname);
// Converts the GIF file f into the PIX file w, its report on stdout; closes both. -1 when part
// of the PIX file could not be written.
int gif(int f, int w);

// What the readers share (picture.cpp).
// The upper-cased name of path between the name marks, as a reader's lines hold it.
std::string marked_name(const std::string& path);
// A message that names the picture (its one %s) with the marked name in its place.
std::string naming(const char* message, const std::string& marked);
// A failure of these lines; said through adios when through_adios.
PictureRead refused(std::string lines, bool through_adios = false);
// Makes read a failure of the size message, which the grabber says through adios.
PictureRead& too_big(PictureRead& read);
// The picture's pixels, zero-filled; false when the memory can't be had.
bool allocate_pixels(Picture& picture, int32_t width, int32_t height);

// The PIX reader on a stream already open, closed before it returns; a null stream is a file
// that can't be opened. Palette entries that a short file does not reach keep what
// read.picture.palette held.
void read_pix_stream(FILE* fich2, const ReadOptions& options, PictureRead& read);

// The IFF reader with its own lines only, without the pipeline's "Unable to load".
PictureRead read_iff_lines(const std::string& path, const ReadOptions& options);
void ByteFlipLong(uint32_t* NUMBER);
uint16_t swabb(uint16_t number);

// One GIF file converted into a PIX file: the parser's report, whether all of the PIX file was
// written, whether the input's position was lost (a failed seek), the GIF89a transparent index
// before the first image (-1 for none) and whether the first image is interlaced.
struct GifConversion {
    std::string report;
    bool written = true;
    bool input_lost = false;
    int16_t transparent = -1;
    bool first_interlaced = false;
};
// The parser on the GIF file f, writing the PIX file to w; closes both.
GifConversion convert_gif(int f, int w, const ReadOptions& options);
int32_t delzw(int g, int h, int n);
namespace gifdcd {
int _readc(int f);
}
