// Runs files through a fuzz target's entry point, without libFuzzer: replay_NAME FILE|DIR...
// Every file of a directory is run, in name order; the readers' report on stdout is dropped. A
// finding aborts (the harness's checks, the sanitizers), so the exit status tells.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(std::filesystem::absolute(e.path()).string());
        } else {
            files.push_back(std::filesystem::absolute(argv[i]).string());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        fprintf(stderr, "replay: no input files\n");
        return 1;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int null = open("/dev/null", O_WRONLY);
    fflush(stdout);
    dup2(null, 1);
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fprintf(stderr, "replay %s (%zu bytes)\n", name.c_str(), data.size());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    fprintf(stderr, "replay: %zu files, no finding\n", files.size());
    return 0;
}
