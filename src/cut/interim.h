#pragma once
// A stand-in for read_picture_file, which the readers' branch implements; this file goes once it
// is on main.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loaders/picture.h"

namespace interim {
PictureRead read_picture_file(const std::string& path, const ReadOptions& options);
}  // namespace interim
