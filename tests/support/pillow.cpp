/*
 * Runs the system's python3 as a child process, to see whether Pillow is there, to run scripts and
 * to read a PNG. The decoding script's output is parsed line by line into a PillowPng.
 */
#include "support/pillow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "support/run.h"

namespace support {

const std::string kPython = "/usr/bin/python3";

bool pillow_installed() {
    // Determined once per process; later calls reuse the status without starting Python again.
    static const int status = [] {
        RunOptions o;
        o.program = kPython;
        o.args = {"-c", "import PIL"};
        return access(kPython.c_str(), X_OK) == 0 ? run(o).status : -1;
    }();
    return status == 0;
}

RunResult python(const std::string& cwd, const std::string& script, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = kPython;
    o.cwd = cwd;
    if (args.empty()) {
        o.args = {"-c", script};
    } else {
        o.args = {script};
        o.args.insert(o.args.end(), args.begin(), args.end());
    }
    return run(o);
}

PillowPng pillow_decode(const std::string& path) {
    RunOptions o;
    o.program = kPython;
    o.args = {std::string(TOLVAR_SOURCE_DIR) + "/tests/support/decode_png.py", path};
    const RunResult r = run(o);
    PillowPng png;
    // EXPECT_EQ doesn't return, so parsing goes on and empty output leaves the fields at their
    // defaults.
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    std::istringstream(line) >> png.format >> png.mode >> png.width >> png.height;
    std::getline(in, line);
    std::istringstream palette(line);
    for (int v; palette >> v;)
        png.palette.push_back(v);
    std::getline(in, line);
    std::istringstream clear(line);
    for (int v; clear >> v;)
        png.clear.push_back(v);
    std::getline(in, line);
    // Two hex digits per pixel: "0aff" gives 10 and 255. An odd last digit is ignored.
    for (size_t i = 0; i + 1 < line.size(); i += 2)
        png.pixels.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return png;
}

}  // namespace support
