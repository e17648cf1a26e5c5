// Placeholder: replaced by the real implementation.
#include "loaders/loaders.h"
uint8_t colordat[768];
uint8_t* newfnt;
void load_picture(char*) {}
int choose_mode(int16_t, int16_t) { return 0; }
void load_user_fonts() {}
