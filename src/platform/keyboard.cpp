#include "platform/keyboard.h"

#include <cstdio>
#include <cstdlib>

// Standard input only, until the window host lands.
int getch() {
    int c = std::getchar();
    if (c == EOF) std::exit(0);
    return c & 0xFF;
}
int kbhit() { return 0; }
