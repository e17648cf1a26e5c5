#pragma once
// Where the companions' outputs go. A regular file is written whole (host::WholeFile): a new
// file, or with `replace` over the file there. A device, a named pipe, a socket, or a name of one
// of the program's own descriptors (/dev/stdout, /dev/fd/N) is written into where it is, never
// replaced: /dev/null and /dev/stdout are sinks, and a build script's --depfile /dev/null leaves
// /dev/null a device.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "companion/companion.h"
#include "platform/host/files.h"
#include "platform/host/whole_file.h"

namespace companion {

// What stands where an output is to go.
struct OutputPlace {
    enum class Kind { absent, file, folder, in_place };
    Kind kind = Kind::absent;
    // absent and file: the folder, by device and inode (found: it exists), and the name in it;
    // two outputs with the same three are one file.
    bool folder_found = false;
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
    std::string name;
    // file: the file the name reaches, to be told from the files read.
    dev_t device = 0;
    ino_t inode = 0;
};

// The outputs of one run, each checked as it is added: not a folder, not a file the run reads,
// not the same file as an output before it. A problem is said in words for the tool's line.
class Outputs {
public:
    // What stands at path now: one look at the name (and its folder, once a folder).
    OutputPlace examine(const std::string& path);
    // The same for a name already seen to be free (by the numbering, say): no look at all.
    OutputPlace absent(const std::string& path);

    bool add(const std::string& path, const OutputPlace& place, const FilesRead& inputs, std::string& problem);
    // The output added before that is the same file as `place` (one is for regular files alone:
    // two outputs to /dev/null are not one), or -1.
    long same_file(const std::string& path, const OutputPlace& place) const;
    bool add(const std::string& path, const FilesRead& inputs, std::string& problem) {
        return add(path, examine(path), inputs, problem);
    }

private:
    struct Folder {
        bool found;
        dev_t device;
        ino_t inode;
    };
    void place_in_folder(const std::string& path, OutputPlace& place);

    struct Added {
        OutputPlace place;
        std::string path;
    };
    std::vector<Added> added_;
    // The regular-file outputs by folder and name (an unfound folder by the path as given).
    using Key = std::tuple<bool, dev_t, ino_t, std::string>;
    static Key key_of(const std::string& path, const OutputPlace& place);
    std::map<Key, size_t> files_;
    std::vector<std::pair<std::string, Folder>> folders_;
};

// One output being written: open it, write to its descriptor, commit it. Opened at a place
// examined already, it looks at nothing again.
class OutputFile {
public:
    bool open(const std::string& path, bool replace, std::string& error);
    bool open(const std::string& path, const OutputPlace& place, bool replace, std::string& error);
    int descriptor() const { return in_place_ ? in_place_.get() : whole_.descriptor(); }
    bool commit(std::string& error);

private:
    host::WholeFile whole_;
    host::Descriptor in_place_;
};

bool write_output(const std::string& path, const uint8_t* data, std::size_t size, bool replace, std::string& error);
bool write_output(const std::string& path, const OutputPlace& place, const uint8_t* data, std::size_t size,
                  bool replace, std::string& error);
inline bool write_output(const std::string& path, const std::string& text, bool replace, std::string& error) {
    return write_output(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), replace, error);
}

}  // namespace companion
