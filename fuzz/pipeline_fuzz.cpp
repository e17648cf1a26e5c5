// load_picture end to end, the GIF path through its temporary file included. Input: byte 0 picks the
// name's extension (bits 0-1: .LBM, .PCX, .GIF, .PIX) and the menu key (bits 2-5, modulo 9); the
// rest is the picture file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"

extern int fuzz_menu_key;

// The run moves into a directory of its own, so the corpus and artifact paths on the command
// line are made absolute first.
static void make_paths_absolute(int argc, char** argv) {
    static std::vector<std::string> kept;
    kept.reserve(static_cast<size_t>(argc));
    std::string here = std::filesystem::current_path().string() + "/";
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string flag;
        if (arg.rfind("-artifact_prefix=", 0) == 0 || arg.rfind("-exact_artifact_path=", 0) == 0) {
            flag = arg.substr(0, arg.find('=') + 1);
            arg = arg.substr(flag.size());
        } else if (arg.empty() || arg[0] == '-') {
            continue;
        }
        if (arg.empty() || arg[0] == '/') continue;
        kept.push_back(flag + here + arg);
        argv[i] = kept.back().data();
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    make_paths_absolute(*argc, *argv);
    fuzz::enter_private_directory();
    FILE* font = fopen("fixed6x8.fnt", "wb");
    static const uint8_t header[4] = {6, 8, 32, 0};
    fwrite(header, 1, sizeof header, font);
    fclose(font);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const names[4] = {"p.lbm", "p.pcx", "p.gif", "p.pix"};
    const char* name = names[data[0] & 3];
    fuzz_menu_key = '1' + ((data[0] >> 2) & 15) % 9;
    FILE* f = fopen(name, "wb");
    if (f == nullptr) fuzz::fail("writing the input");
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    char string[16];
    strcpy(string, name);
    if (fuzz::guarded([&] { load_picture(string); })) {
        free(newfnt);  // kept for the whole run in the program; one run here is one input
        newfnt = nullptr;
    }
    remove(name);
    return 0;
}
