#pragma once
// Files the program opens by a fixed name: the sprites in the current directory, the font there
// or where the program is installed; and the temporary file of the GIF conversion.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace host {

// A stream closed with its owner.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A descriptor closed with its owner; -1 holds none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens an existing plain file for reading: a descriptor, or -1. Anything else under that name
// (a named pipe, a device, a directory) gives -1 at once, as a missing file does, instead of
// blocking the program in the open or the first read; *not_plain (when given) tells which.
int open_plain(const char* name, bool* not_plain = nullptr);

// Writes all of bytes to fd, a short or interrupted write continued; false when the rest can't
// be written, with errno saying why.
bool write_all(int fd, const void* bytes, size_t count);

// open_plain as a stream, untranslated ("rb"); null where open_plain gives -1.
File fopen_plain(const char* name);

// Where the program's data files are looked for, in order: the current directory (as ""), then
// $XDG_DATA_HOME/tolvar (~/.local/share/tolvar when unset), each entry of $XDG_DATA_DIRS
// followed by /tolvar (/usr/local/share:/usr/share when unset), ../share/tolvar beside the
// running executable, and the executable's own directory, so that an installed program and one
// in its build tree both find theirs. Relative XDG paths are ignored, as the XDG rules ask.
std::vector<std::string> data_dirs();

// Opens the data file `name` from the first of data_dirs() that holds a plain file of that
// name (see fopen_plain); null when none does. The search stops at the first file found.
File fopen_data(const char* name);

// A new empty file, open for reading and writing, that no name reaches: no other file can be
// hit through it, and it is gone with its last descriptor on every end of the program (an error,
// a signal, a lost display). Made in $TMPDIR, else the system's temporary directory, else the
// current directory; -1 when none of them can hold one.
int private_temporary_file();

}  // namespace host
