/*
 * Writes a two-step script into the scratch directory, runs the program there with it, and parses
 * the dumped frame only if the dump file exists.
 */
#include "support/shown.h"

namespace support {

ShownFrame show_in_320x200(const ScratchDir& dir, const std::string& name) {
    dir.write("script", "dump " + dir.file("shown.ppm") + "\nkey 27\n");
    RunOptions options;
    options.args = {name};
    options.input = "1";
    options.env = {{"TOLVAR_SCRIPT", dir.file("script")}};
    options.cwd = dir.path();
    ShownFrame shown;
    shown.run = run(options);
    if (dir.exists("shown.ppm")) shown.frame = parse_ppm(dir.read("shown.ppm"));
    return shown;
}

}  // namespace support
