#pragma once
// The picture pipeline, the mode menu and the picture readers.
#include <cstdint>
#include <cstdio>

// The picture's palette: 256 entries of red, green, blue, 6-bit values; all zero at start-up.
extern uint8_t colordat[768];
// The user font buffer (4100 bytes), kept for the whole run.
extern uint8_t* newfnt;

void load_picture(char* string);
// The reading half of load_picture: the reader chosen by the name (upper-cased in place), the
// palette in colordat. Returns the picture buffer, its size in w and h, and in block what is to be
// released afterwards (the picture, or the IFF block it lies in). Ends the program on failure.
uint8_t* read_picture(char* string, int16_t& w, int16_t& h, uint8_t*& block);
int choose_mode(int16_t ww, int16_t hh);
void load_user_fonts();

uint8_t* load_pix(const char* file_name, int16_t* w, int16_t* h);
// The same from a stream already open (closed by the reader); a null stream counts as a file
// that can't be opened.
uint8_t* load_pix_file(FILE* fich2, int16_t* w, int16_t* h);
uint8_t* read_pcx(const char* file_name, int16_t* w, int16_t* h);

uint8_t* Readiff(const char* picname);
void ByteFlipLong(uint32_t* NUMBER);
uint16_t swabb(uint16_t number);

// Converts the GIF file f into the PIX file w, reporting on stdout; closes both. -1 when part
// of the PIX file could not be written.
int gif(int f, int w, int e);
int32_t delzw(int g, int h, int n);
namespace gifdcd {
int _readc(int f);
}
