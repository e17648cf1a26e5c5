#pragma once
// The grabber's sprite files in a folder: their names, the run of them the grabber counts, the
// next free number, and which files it takes for sprites.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace sprite {

// "PBM%.3i.PBM": PBM001.PBM, ..., PBM1000.PBM; 13 bytes hold the longest name.
void sprite_name(char* name, size_t size, int16_t number);

// The path of a sprite file in a folder (the current directory when empty).
std::string sprite_path(const std::string& folder, const std::string& name);

// Whether a file is there, as the grabber tests it (a link that reaches nothing counts as none;
// the grabber's exclusive create then moves on past it).
bool file_exists(const std::string& path);

// Whether something stands under that path already, of whatever kind, a link that reaches
// nothing included: the numbering of the companions skips such names.
bool name_taken(const std::string& path);

// The length of the unbroken run PBM001.PBM, PBM002.PBM, ... in the folder (the current
// directory when empty; 0 when PBM001.PBM is missing); it stops at the largest number a sprite
// can have.
int16_t count_sprite_files(const std::string& folder = "");

// Every name that stands in the folder (the current directory when empty), of whatever kind, read
// in one pass: the numbering of a cut of many sprites looks names up here, not one at a time.
std::set<std::string> names_in(const std::string& folder);
// The length of the unbroken run PBM001.PBM, PBM002.PBM, ... among those names.
int16_t run_length(const std::set<std::string>& names);

// Moves number on to the first number above it whose name `taken` does not refuse; false when
// none is left below 32768 (number is then 32767). The grabber refuses the names that stand in
// its folder.
bool next_free_number(int16_t& number, const std::function<bool(const char* name)>& taken);

// Whether a sprite header (width in 4-pixel units, height) fits the grabber's sprite buffer:
// at most 10000 pixel bytes, a 100 x 100 sprite.
bool sprite_fits(const uint8_t* header);

}  // namespace sprite
