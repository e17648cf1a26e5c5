// The window's title: what a user lining up sprites would otherwise count key presses for.
#include <cstdio>
#include <string>

#include "app/tolvar.h"
#include "modex/modex.h"
#include "platform/host/names.h"
#include "platform/host/platform.h"
#include "platform/pc/keyboard.h"
#include "sprite/files.h"

int8_t RESIZING;

static const char* picture_name;
static bool grabbing;
static int16_t grab_x;
static int16_t grab_y;
static int8_t grab_event;

void title_picture(const char* name) {
    picture_name = name;
    host::set_title_source(window_title);
}

void title_shows(int16_t x, int16_t y, int8_t touche) {
    grabbing = true;
    grab_x = x;
    grab_y = y;
    grab_event = touche;
}

// "Tolvar - SHEET.GIF - 360x480 - 150,85 20x30 - next PBM004.PBM": the rectangle's corner and
// size, while a loaded sprite is shown its file name instead of the size, while resizing the
// size being set.
std::string window_title() {
    char part[48];
    std::string title = "Tolvar";
    if (picture_name != nullptr) title += " - " + host::shown_name(picture_name);
    if (ScrnPhysicalPixelWidth == 0) return title;
    snprintf(part, sizeof part, " - %ux%u", ScrnPhysicalPixelWidth, ScrnPhysicalHeight);
    title += part;
    if (!grabbing) return title;

    snprintf(part, sizeof part, " - %d,%d ", grab_x, grab_y);
    title += part;
    const uint8_t code = static_cast<uint8_t>(grab_event);
    if (RESIZING) {
        snprintf(part, sizeof part, "resizing %dx%d", DX, DY);
    } else if ((code == 108 || code == 76 || code == SCAN_ALT_L) && FCOUNT > 0 && SCOUNT > 0) {
        sprite::sprite_name(part, sizeof part, SCOUNT);
    } else {
        snprintf(part, sizeof part, "%dx%d", DX, DY);
    }
    title += part;
    if (FCOUNT < INT16_MAX) {
        sprite::sprite_name(part, sizeof part, static_cast<int16_t>(FCOUNT + 1));
        title += " - next ";
        title += part;
    }
    return title;
}
