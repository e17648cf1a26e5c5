#pragma once
// The rules of the grabber's sprite files that other programs of the project share: the names,
// the run of files the grabber counts, and which files it takes for sprites.
#include <cstddef>
#include <cstdint>
#include <string>

// "PBM%.3i.PBM": PBM001.PBM, ..., PBM1000.PBM; 13 bytes hold the longest name.
void sprite_name(char* name, size_t size, int16_t number);

// The length of the unbroken run PBM001.PBM, PBM002.PBM, ... in the folder (the current
// directory when empty; 0 when PBM001.PBM is missing); it stops at the largest number a sprite
// can have.
int16_t count_sprite_files(const std::string& folder = "");

// The path of a sprite file in a folder (the current directory when empty).
std::string sprite_path(const std::string& folder, const std::string& name);

// Whether a sprite header (width in 4-pixel units, height) fits the grabber's sprite buffer:
// at most 10000 pixel bytes, a 100 x 100 sprite.
bool sprite_fits(const uint8_t* header);
