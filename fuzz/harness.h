#pragma once
// Plumbing shared by the reader fuzzers.
//
// The PCX and PIX readers (and the pipeline) end the program with exit(0) on bad input. The
// fuzzers are linked with --wrap=exit, so that such an exit from inside guarded() jumps back
// into the harness and the fuzzer goes on with the next input; an exit anywhere else (libFuzzer's
// own) is a real exit. What the program leaves to its end when it exits (files opened with fopen,
// blocks from malloc and calloc) is released afterwards, so that descriptors and memory don't pile
// up over millions of runs: those calls are wrapped too and tracked while guarded() runs. A block
// still held after a normal return is left alone, so that LeakSanitizer sees real leaks.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

extern jmp_buf exit_jump;
extern bool exit_armed;
void release_leftovers(bool exited);

// Runs body(); true when it returned, false when it called exit().
template <class F>
bool guarded(F body) {
    bool returned = false;
    exit_armed = true;
    if (setjmp(exit_jump) == 0) {
        body();
        returned = true;
    }
    exit_armed = false;
    release_leftovers(!returned);
    return returned;
}

// An anonymous in-memory file holding the bytes, read position at its start.
int memory_file(const uint8_t* data, size_t size);

// A name under which fopen reaches the file behind fd (read and write).
std::string fd_path(int fd);

// Fails unless all of [p, p + n) is addressable: a buffer shorter than the reader claims.
void expect_addressable(const uint8_t* p, size_t n);

// Moves the process into a fresh directory of its own (removed at exit), for the pipeline, which
// works with fixed names in the current directory; each fuzzing process gets its own.
void enter_private_directory();

// Ends the run as a finding, with a line saying which property broke.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz
