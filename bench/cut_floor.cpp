// The floor under tolvar-cut's speed: only creating and writing COUNT sprite files of SIZE bytes,
// named and written as the cutter names and writes them, with no picture read and nothing cut.
// bench/cut_bench.py runs it beside the cutter. Usage: bench_cut_floor DIR COUNT SIZE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cut/cut.h"
#include "sprite/files.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: bench_cut_floor DIR COUNT SIZE\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long count = std::atol(argv[2]);
    const std::vector<uint8_t> bytes(static_cast<size_t>(std::atol(argv[3])), 7);
    char name[16];
    for (long n = 1; n <= count; ++n) {
        sprite::sprite_name(name, sizeof name, static_cast<int16_t>(n));
        std::string error;
        if (!cut::write_sprite_file(sprite::sprite_path(dir, name), bytes, false, error)) {
            fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
        }
    }
    return 0;
}
