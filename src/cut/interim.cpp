/*
 * Fails every picture read with one fixed message, ignoring path and options.
 */
#include "cut/interim.h"

namespace interim {

PictureRead read_picture_file(const std::string&, const ReadOptions&) {
    PictureRead r;
    r.failure = "tolvar-cut reads only PNG pictures in this build\n";
    return r;
}

}  // namespace interim
