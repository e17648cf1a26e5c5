// Formatted text on the graphics screen, left to right on one line; control characters are
// drawn as glyphs like any other code.
#include <cstdarg>
#include <cstdio>

#include "modex/modex.h"

void x_printf(uint16_t X, uint16_t Y, uint16_t ScrnOffs, uint16_t Color, const char* Format, ...) {
    // Longer results are cut at 99 characters rather than run past the buffer.
    char text[100];
    va_list args;
    va_start(args, Format);
    int length = std::vsnprintf(text, sizeof text, Format, args);
    va_end(args);
    if (length < 0) text[0] = '\0';

    for (const char* c = text; *c != '\0'; ++c)
        X = static_cast<uint16_t>(X + x_char_put(static_cast<uint8_t>(*c), X, Y, ScrnOffs, Color));
}
