#pragma once
// The grabber's shared globals and routines.
#include <cstdint>

extern int16_t DX, DY;          // grab rectangle and sprite size
extern int16_t MX, MY;          // top-left corner of the centred 120 x 100 dialog area
extern int16_t SCOUNT, FCOUNT;  // last sprite file loaded, highest one known

[[noreturn]] void usage();
[[noreturn]] void adios(const char* str);
void putrect(uint16_t x, uint16_t y, uint16_t color);
void save_pbm(uint8_t* bitte, uint8_t* rbk);
void load_pbm(uint8_t* bitte);
void resize(uint16_t x, uint16_t y, int press, uint8_t* bg, uint8_t* dbg);
void helpme(uint8_t* dbg);

int tolvar_main(int argc, char** argv);
