#pragma once
// Plumbing shared by the reader fuzzers.
//
// The readers return what they read, so their fuzzers call them directly. The pipeline ends the
// program on bad input through host::exit_program: while guarded() runs, its hook throws
// instead, so that the stack unwinds (destructors run) back into the harness and the fuzzer goes
// on with the next input; an exit anywhere else is a real one. What the program leaves to its end
// when it exits (blocks from malloc and calloc) is released afterwards, so that memory doesn't
// pile up over millions of runs: those calls are wrapped and tracked while guarded() runs. A
// block still held after a normal return is left alone, so that LeakSanitizer sees real leaks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "loaders/picture.h"
#include "platform/host/exit.h"

namespace fuzz {

// What the exit hook throws.
struct Exited {
    int status;
};

extern bool armed;
void arm(bool on);
void release_leftovers(bool exited);

// Runs body(); true when it returned, false when it ended the program.
template <class F>
bool guarded(F body) {
    bool returned = false;
    arm(true);
    try {
        body();
        returned = true;
    } catch (const Exited&) {
    }
    arm(false);
    release_leftovers(!returned);
    return returned;
}

// An anonymous in-memory file holding the bytes, read position at its start.
int memory_file(const uint8_t* data, size_t size);

// A name under which open reaches the file behind fd (read and write).
std::string fd_path(int fd);

// The lowest descriptor number free now: a reader that leaves a file open keeps the number its
// open took, which is this one, so a change across the call shows the leak.
int lowest_free_descriptor();

// A descriptor whose writes are counted and thrown away, for outputs too long to keep.
int counting_sink();
// The bytes written to it so far.
uint64_t sink_bytes();

// Fails unless all of [p, p + n) is addressable: a buffer shorter than the reader claims.
void expect_addressable(const uint8_t* p, size_t n);

// Moves the process into a fresh directory of its own (removed at exit), for the pipeline, which
// works with fixed names in the current directory; each fuzzing process gets its own.
void enter_private_directory();

// Ends the run as a finding, with a line saying which property broke.
[[noreturn]] void fail(const char* what);

// What every reader promises, checked: the file closed again; a picture within the screen (an
// IFF picture may have no rows or columns), its pixels exactly that many; or a failure with its
// lines.
void check_read(const PictureRead& read);

// Runs read() (a reader on one file) and checks what it returns.
template <class F>
PictureRead checked_read(F read) {
    const int free_before = lowest_free_descriptor();
    PictureRead result = read();
    if (lowest_free_descriptor() != free_before) fail("file left open");
    check_read(result);
    return result;
}

}  // namespace fuzz
