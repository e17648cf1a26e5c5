#pragma once
// Helpers for the picture pipeline tests: PIX files built byte by byte, and running a piece of
// the program that ends the process (as the readers do on bad input) in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pipeline_test {

inline void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// The 8-byte file header.
inline std::string pix_header(unsigned width, unsigned height, const char* magic = "PX") {
    std::string s(magic, 2);
    put16(s, width);
    put16(s, height);
    s += '\xF7';  // screen flags
    s += '\0';    // background
    return s;
}

// An image record: placement, size, 768 palette bytes, pixels.
inline std::string pix_record(unsigned width, unsigned height, const std::vector<uint8_t>& palette,
                              const std::vector<uint8_t>& pixels) {
    std::string s;
    put16(s, 0);
    put16(s, 0);
    put16(s, width);
    put16(s, height);
    s.append(palette.begin(), palette.end());
    s.append(pixels.begin(), pixels.end());
    return s;
}

// Palette with 256 distinct colours: entry i is (i / 4, (i % 4) x 21, 63 - i / 4).
inline std::vector<uint8_t> distinct_palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(i / 4);
        p[3 * i + 1] = static_cast<uint8_t>((i % 4) * 21);
        p[3 * i + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    return p;
}

// Pixels of a picture in which neighbouring pixels, rows and planes all differ.
inline std::vector<uint8_t> pattern_pixels(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 7 + y * 13 + (x >> 5));
    return px;
}

// A standard PIX file: one record at 0/0 of the header's size.
inline std::string standard_pix(int width, int height, const std::vector<uint8_t>& palette,
                                const std::vector<uint8_t>& pixels) {
    return pix_header(width, height) + pix_record(width, height, palette, pixels);
}

struct ChildResult {
    int status = -1;   // exit status; -1 when killed
    std::string out;   // what the child wrote to stdout
};

// Runs body in a child with stdout captured (and stdin fed from `input`); the child ends with
// status 99 should body return.
inline ChildResult run_in_child(const std::function<void()>& body, const std::string& input = "") {
    std::fflush(stdout);
    int out_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(in_pipe[0], 0);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(in_pipe[0]);
        close(in_pipe[1]);
        body();
        std::fflush(stdout);
        _exit(99);
    }
    close(out_pipe[1]);
    close(in_pipe[0]);
    // Small inputs only: they fit the pipe, so writing them all first cannot block.
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) std::abort();
    close(in_pipe[1]);
    ChildResult result;
    char buf[4096];
    ssize_t got;
    while ((got = read(out_pipe[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(got));
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace pipeline_test
