#include "support/pillow.h"

#include <unistd.h>

#include "support/run.h"

namespace support {

const std::string kPython = "/usr/bin/python3";

bool pillow_installed() {
    static const int status = [] {
        RunOptions o;
        o.program = kPython;
        o.args = {"-c", "import PIL"};
        return access(kPython.c_str(), X_OK) == 0 ? run(o).status : -1;
    }();
    return status == 0;
}

}  // namespace support
