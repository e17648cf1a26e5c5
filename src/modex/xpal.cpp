// Palette upload straight to the DAC, paced by the vertical retrace: writing the DAC while the
// card draws shows as snow, so the entries go out in groups of 61, each starting in a retrace.
#include "modex/modex.h"
#include "platform/pc/vga.h"

namespace {
constexpr uint16_t COLOURS_PER_RETRACE = 61;
}

void x_put_pal_raw(const uint8_t* PalBuff, uint16_t NumColors, uint16_t StartColor) {
    if (NumColors == 0) return;

    while (inp(INPUT_STATUS_1) & VERT_RETRACE) {
    }
    while (!(inp(INPUT_STATUS_1) & VERT_RETRACE)) {
    }

    for (uint32_t k = 0; k < NumColors; ++k) {
        outp(DAC_WRITE_INDEX, static_cast<uint8_t>(StartColor + k));
        outp(DAC_DATA, *PalBuff++);
        outp(DAC_DATA, *PalBuff++);
        outp(DAC_DATA, *PalBuff++);
        if ((k + 1) % COLOURS_PER_RETRACE == 0) {
            while (!(inp(INPUT_STATUS_1) & VERT_RETRACE)) {
            }
        }
    }
}
