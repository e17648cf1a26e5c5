/*
 * Builds numbered sprite names and finds how far an unbroken run of them reaches or which number
 * is free next. The counters and the search all spell names through sprite_name, so they agree on
 * the padding. A run is counted either by probing the disk name by name or from a set that
 * names_in filled earlier; such a set does not see files made since.
 */
#include "sprite/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "sprite/planar.h"

namespace sprite {

void sprite_name(char* name, size_t size, int16_t number) { snprintf(name, size, "PBM%.3i.PBM", number); }

std::string sprite_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Mode 0 asks for existence alone, not for permission to read. access follows links, where lstat
// below looks at the link itself.
bool file_exists(const std::string& path) { return access(path.c_str(), 0) == 0; }

bool name_taken(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int16_t count_sprite_files(const std::string& folder) {
    char name[16];
    int16_t count = 1;
    sprite_name(name, sizeof name, count);
    bool present = file_exists(sprite_path(folder, name));
    // Stopping at INT16_MAX keeps the increment from leaving the range of int16_t.
    while (present && count < INT16_MAX) {
        ++count;
        sprite_name(name, sizeof name, count);
        present = file_exists(sprite_path(folder, name));
    }
    // count is the number tested last, so a missing one comes off: with 1 and 2 present the loop
    // ends at 3 and 2 is returned.
    if (!present) --count;
    return count;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir))
        names.insert(entry->d_name);
    closedir(dir);
    return names;
}

int16_t run_length(const std::set<std::string>& names) {
    char name[16];
    int16_t count = 0;
    for (;;) {
        if (count == INT16_MAX) return count;
        sprite_name(name, sizeof name, static_cast<int16_t>(count + 1));
        if (names.count(name) == 0) return count;
        ++count;
    }
}

bool next_free_number(int16_t& number, const std::function<bool(const char* name)>& taken) {
    char name[16];
    do {
        // Tested before the increment, so number never wraps to a negative value.
        if (number == INT16_MAX) return false;
        ++number;
        sprite_name(name, sizeof name, number);
    } while (taken(name));
    return true;
}

// 25 units by 100 rows are exactly 10000 pixels and fit; 26 by 100 are 10400 and do not.
bool sprite_fits(const uint8_t* header) { return 4L * header[0] * header[1] <= kGrabberLimit.pixels; }

}  // namespace sprite
