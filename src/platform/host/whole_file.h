#pragma once
// Output files that appear whole or not at all: written with no name (O_TMPFILE in the target's
// folder) and linked under their name only when complete, so that no end of the program, not
// even SIGKILL, leaves a partial file; where the file system refuses O_TMPFILE, under a hidden
// name that every catchable ending signal removes (whole_file.cpp says how no signal leaves one).
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();  // a file not committed leaves nothing behind

    // replace: an existing file of that name is replaced at commit, keeping its permission bits
    // (not setuid, setgid or sticky; a symbolic link is replaced, its target untouched);
    // otherwise an existing name makes commit fail (errno EEXIST), never an overwrite. A device,
    // a named pipe or a socket under that name is refused ("not a regular file"): those are
    // written into where they are, by the caller. Leftover hidden files of earlier runs in the
    // folder are removed at the first open there.
    bool open(const std::string& path, bool replace, std::string& error);
    int descriptor() const { return fd_; }
    // Gives the file its name and closes it. It does not sync: a caller whose file must outlive
    // a power cut calls fsync(descriptor()) first.
    bool commit(std::string& error);

private:
    int fd_ = -1;
    std::string path_, temporary_;
    bool replace_ = false;
};

// One buffer as a whole file, as above.
bool write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, bool replace, std::string& error);

}  // namespace host
