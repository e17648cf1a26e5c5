// Placeholder: replaced by the real implementation.
#include "app/tolvar.h"
#include <cstdio>
#include <cstdlib>
int16_t DX, DY, MX, MY, SCOUNT, FCOUNT;
void usage() { std::exit(0); }
void adios(const char* str) { std::printf("%s\n", str); std::exit(0); }
void putrect(uint16_t, uint16_t, uint16_t) {}
void save_pbm(uint8_t*, uint8_t*) {}
void load_pbm(uint8_t*) {}
void resize(uint16_t, uint16_t, int, uint8_t*, uint8_t*) {}
void helpme(uint8_t*) {}
int tolvar_main(int, char**) { return 0; }
