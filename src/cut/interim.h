#pragma once
// Stand-ins for two calls that other branches implement (the whole-file writer,
// read_picture_file); this file goes once they are on main.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loaders/picture.h"

namespace interim {
bool write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, bool replace, std::string& error);
PictureRead read_picture_file(const std::string& path, const ReadOptions& options);
}  // namespace interim
