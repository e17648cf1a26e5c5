#pragma once
// The grabber's shared globals and routines.
#include <cstdint>
#include <string>

#include "loaders/pipeline/pipeline.h"  // MX, MY: the dialog corner; adios, the one end
#include "sprite/planar.h"

extern int16_t DX, DY;          // grab rectangle and sprite size
extern int16_t SCOUNT, FCOUNT;  // last sprite file loaded, highest one known
extern int8_t RESIZING;         // 1 while resize() runs

// Sizes of main's three work buffers: a planar bitmap of 120 x 100, 120 x 20 and 100 x 100 pixels.
constexpr int BG_BYTES = 12002;
constexpr int DIALOG_BYTES = 2402;
constexpr int SPRITE_BYTES = static_cast<int>(sprite::file_size(100, 100));

[[noreturn]] void usage();
void putrect(uint16_t x, uint16_t y, uint16_t color);
void save_pbm(uint8_t* bitte, uint8_t* rbk);
void load_pbm(uint8_t* bitte);
void resize(uint16_t x, uint16_t y, int press, uint8_t* bg, uint8_t* dbg);
void helpme(uint8_t* dbg);

// The second half of main: the grab loop, entered with the rectangle at (x, y), its outline on
// the screen and bg holding the picture under it. Ends only through adios.
[[noreturn]] void grab_loop(int16_t x, int16_t y, int8_t touche, uint8_t* bg, uint8_t* dialogb, uint8_t* sprite);

// The program, once main has started the platform.
int tolvar_main(int argc, char** argv);

// The window's title (title.cpp), made from the globals above, the picture's name and, once the
// grab loop runs, its corner and last event, which the loop hands over before each wait.
void title_picture(const char* name);
void title_shows(int16_t x, int16_t y, int8_t touche);
std::string window_title();
