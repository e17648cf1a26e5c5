#pragma once
// The real program showing a picture file on the headless host, and the frame it showed.
#include <string>

#include "support/image.h"
#include "support/run.h"

namespace support {

struct ShownFrame {
    RunResult run;
    Image frame;  // width 0 when the program dumped none
};

// Runs the program on the picture file `name` in dir, the mode menu answered with 1 (320 x 200):
// its script dumps the frame once the grab loop waits for keys, then presses ESC.
ShownFrame show_in_320x200(const ScratchDir& dir, const std::string& name);

}  // namespace support
