/*
 * Builds numbered sprite names, joins them to a folder and probes upward from 1 until one is
 * missing.
 */
#include "app/sprite_files.h"

#include <unistd.h>

#include <cstdio>

#include "app/tolvar.h"

void sprite_name(char* name, size_t size, int16_t number) {
    snprintf(name, size, "PBM%.3i.PBM", number);
}

std::string sprite_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

int16_t count_sprite_files(const std::string& folder) {
    char name[16];
    int16_t count = 1;
    sprite_name(name, sizeof name, count);
    bool present = access(sprite_path(folder, name).c_str(), 0) == 0;
    while (present && count < INT16_MAX) {
        ++count;
        sprite_name(name, sizeof name, count);
        present = access(sprite_path(folder, name).c_str(), 0) == 0;
    }
    // The last number probed was missing: with files 1 and 2 present, 3 fails and 2 is returned.
    if (!present) --count;
    return count;
}

bool sprite_fits(const uint8_t* header) {
    // The 2 bytes are the header itself; zero sizes pass.
    return 4 * header[0] * header[1] <= SPRITE_BYTES - 2;
}
