#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

void clrscr() {
    if (isatty(1)) std::fputs("\033[H\033[2J", stdout);
}
