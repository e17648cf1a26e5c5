/*
 * Decides how each output path is to be written, refuses clashes, and does the writing. A path is
 * first examined into an OutputPlace, which add() checks against the files read and the outputs
 * already accepted; OutputFile then opens it by that place's kind, is written through its
 * descriptor and is committed. In-place outputs skip the clash checks and go straight to the open
 * descriptor, while the others pass through host::WholeFile. Folder lookups are cached for the
 * life of one Outputs.
 */
#include "companion/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host/names.h"

namespace companion {
namespace {

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// never scans the rest of the path.
bool under(const std::string& path, const char* folder) { return path.rfind(folder, 0) == 0; }

// Whether the path, a symbolic link, reaches one of the program's open descriptors through
// /proc/self/fd/N (as /dev/stdout does). Replacing such a name would replace the link, as root
// /dev/stdout itself, so it is written into instead, like a device.
bool links_to_a_descriptor(std::string path) {
    // The bound ends a circle of links, which then counts as reaching no descriptor.
    for (int hops = 0; hops < 40; ++hops) {
        if (under(path, "/proc/") || under(path, "/dev/fd/")) return true;
        char target[PATH_MAX];
        // readlink writes no terminator, so one byte is held back for it.
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) return false;  // not a link: the chain ends here
        target[length] = '\0';
        // A relative target is taken from the link's own folder: out/a pointing to b becomes
        // out/b.
        const std::size_t slash = path.rfind('/');
        path =
            target[0] == '/' || slash == std::string::npos ? std::string(target) : path.substr(0, slash + 1) + target;
    }
    return false;
}

std::string shown(const std::string& path) { return host::shown_name(path); }

}  // namespace

OutputPlace Outputs::examine(const std::string& path) {
    OutputPlace place;
    // This comes before lstat because the entries of /proc/self/fd are links themselves and would
    // otherwise be judged by what they reach.
    if (under(path, "/proc/") || under(path, "/dev/fd/")) {
        place.kind = OutputPlace::Kind::in_place;
        return place;
    }
    struct stat st;
    // Any lstat failure, a missing folder included, leaves the kind absent; the real error then
    // comes from opening the file.
    if (lstat(path.c_str(), &st) != 0) {
        place_in_folder(path, place);
        return place;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link is replaced as the name it is, but what it reaches decides whether it can be.
        if (links_to_a_descriptor(path)) {
            place.kind = OutputPlace::Kind::in_place;
            return place;
        }
        // From here st describes the link's target, so a link to a folder counts as a folder and a
        // link to a device is written in place.
        if (stat(path.c_str(), &st) != 0) {  // a dangling link: the name is taken, nothing is reached
            place.kind = OutputPlace::Kind::file;
            place_in_folder(path, place);
            return place;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        place.kind = OutputPlace::Kind::folder;
    } else if (!S_ISREG(st.st_mode)) {
        place.kind = OutputPlace::Kind::in_place;
    } else {
        place.kind = OutputPlace::Kind::file;
        // Device and inode are the target's, while the folder and name below are the link's own.
        // The first pair finds a clash with a file read, the second a clash with another output.
        place.device = st.st_dev;
        place.inode = st.st_ino;
        place_in_folder(path, place);
    }
    return place;
}

OutputPlace Outputs::absent(const std::string& path) {
    OutputPlace place;
    place_in_folder(path, place);
    return place;
}

// The folder keeps its slash, so /a gives "/" and "a", and a bare name gives ".". The cache goes
// by spelling: "out/" and "./out/" are looked up separately but yield the same device and inode,
// so their keys still agree.
void Outputs::place_in_folder(const std::string& path, OutputPlace& place) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const auto& [name, known] : folders_)
        if (name == folder) {
            place.folder_found = known.found;
            place.folder_device = known.device;
            place.folder_inode = known.inode;
            return;
        }
    struct stat dir;
    Folder known{stat(folder.c_str(), &dir) == 0, 0, 0};
    if (known.found) known.device = dir.st_dev, known.inode = dir.st_ino;
    // A folder not found is cached too, so one created later is still unfound to this Outputs.
    folders_.emplace_back(folder, known);
    place.folder_found = known.found;
    place.folder_device = known.device;
    place.folder_inode = known.inode;
}

// Nothing is recorded when a check fails. An absent name needs no comparison with the files read,
// as it has no inode yet.
bool Outputs::add(const std::string& path, const OutputPlace& place, const FilesRead& inputs, std::string& problem) {
    if (place.kind == OutputPlace::Kind::folder) {
        problem = shown(path) + " is a folder";
        return false;
    }
    if (place.kind != OutputPlace::Kind::in_place) {
        if (place.kind == OutputPlace::Kind::file)
            if (const FilesRead::File* read = inputs.find(place.device, place.inode)) {
                problem = shown(path) + " is " + shown(read->path) + ", which is read";
                return false;
            }
        if (const long earlier = same_file(path, place); earlier >= 0) {
            problem = shown(added_[static_cast<size_t>(earlier)].path) + " and " + shown(path) + " are one file";
            return false;
        }
    }
    // The value stored is the index the output is about to get in added_, so this must come before
    // the push_back.
    if (place.kind != OutputPlace::Kind::in_place) files_.emplace(key_of(path, place), added_.size());
    added_.push_back({place, path});
    return true;
}

long Outputs::same_file(const std::string& path, const OutputPlace& place) const {
    if (place.kind == OutputPlace::Kind::in_place || place.kind == OutputPlace::Kind::folder) return -1;
    const auto found = files_.find(key_of(path, place));
    return found == files_.end() ? -1 : static_cast<long>(found->second);
}

Outputs::Key Outputs::key_of(const std::string& path, const OutputPlace& place) {
    // Without a folder there is no device or inode to compare, so the path as given stands in for
    // them and only identical spellings match.
    if (!place.folder_found) return {false, 0, 0, path};
    return {true, place.folder_device, place.folder_inode, place.name};
}

bool OutputFile::open(const std::string& path, bool replace, std::string& error) {
    Outputs one;
    return open(path, one.examine(path), replace, error);
}

bool OutputFile::open(const std::string& path, const OutputPlace& place, bool replace, std::string& error) {
    if (place.kind != OutputPlace::Kind::in_place) return whole_.open(path, replace, error);
    // Without waiting: a named pipe that no one reads is an error, not a hang.
    in_place_.reset(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in_place_) {
        error = errno == ENXIO ? "a named pipe that no one reads" : strerror(errno);
        return false;
    }
    // Non-blocking mode was wanted for the open alone. Left on, a slow reader of a pipe would make
    // writes fail with EAGAIN instead of waiting.
    fcntl(in_place_.get(), F_SETFL, fcntl(in_place_.get(), F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (!in_place_) return whole_.commit(error);
    // Ownership is given up first so that the descriptor is closed once, here, where a late write
    // error reported by close can still be returned.
    const int fd = in_place_.release();
    if (close(fd) != 0) {
        error = strerror(errno);
        return false;
    }
    return true;
}

bool write_output(const std::string& path, const uint8_t* data, std::size_t size, bool replace, std::string& error) {
    // Without replace nothing that stands there is touched (its name refuses the new file), so
    // there is nothing to look at first.
    Outputs one;
    return write_output(path, replace ? one.examine(path) : OutputPlace{}, data, size, replace, error);
}

bool write_output(const std::string& path, const OutputPlace& place, const uint8_t* data, std::size_t size,
                  bool replace, std::string& error) {
    OutputFile file;
    if (!file.open(path, place, replace, error)) return false;
    // A failed write returns before commit(), and errno is read at once, before another call can
    // change it.
    if (!host::write_all(file.descriptor(), data, size)) {
        error = strerror(errno);
        return false;
    }
    return file.commit(error);
}

}  // namespace companion
