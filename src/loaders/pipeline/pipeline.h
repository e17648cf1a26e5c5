#pragma once
// The grabber's load-and-show step: the picture read by the reader its name asks for, the mode
// menu, the switch into Mode X, the user font, the palette and the picture drawn pixel by pixel.
#include <cstdint>

// The picture's palette: 256 entries of red, green, blue, 6-bit values; all zero at start-up.
// Set by load_picture from what the reader gave.
extern uint8_t colordat[768];
// The user font buffer (4100 bytes), kept for the whole run.
extern uint8_t* newfnt;

// The corner of the centred 120 x 100 area where the grabber's dialogs appear; load_picture sets
// it from the screen it switched to.
extern int16_t MX, MY;

// The grabber's end once the screen may have left text mode: back to text mode, the mouse let
// go, the message and a line break, the end of the program. The pipeline ends through it when the
// picture is too big for the screen or the font can't be had, and the grabber for every end of
// its own.
[[noreturn]] void adios(const char* str);

void load_picture(char* string);
int choose_mode(int16_t ww, int16_t hh);
void load_user_fonts();

// Single readers called the grabber's way: a failure is printed on stdout and ends the program as
// load_picture ends it; a picture comes back in a block from malloc, its size in w and h, its
// palette in colordat.
uint8_t* load_pix(const char* file_name, int16_t* w, int16_t* h);
uint8_t* read_pcx(const char* file_name, int16_t* w, int16_t* h);
// The IFF picture block (width and height as 16-bit little-endian words, then the pixels), or
// null after the reader's own line, if it has one; a picture beyond the screen ends the program.
uint8_t* Readiff(const char* picname);
// Converts the GIF file f into the PIX file w, its report on stdout; closes both. -1 when part
// of the PIX file could not be written.
int gif(int f, int w);
