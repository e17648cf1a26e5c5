#pragma once
// What tolvar-sheet and tolvar-cut share: a picture read with its reader's lines on standard
// error, the files a run reads told apart from its outputs, and standard output checked to its
// end.
#include <sys/types.h>

#include <string>
#include <vector>

#include "loaders/picture.h"
#include "palette/palette.h"

namespace companion {

// The picture as the companions read it (loaders/png.h: read_companion_picture), with the
// reader's report in `report`. When it can't be read, standard error says why, the lines
// beginning "TOOL: PATH: ": one line of the PNG reader's, or one that the picture is past the
// companions' limit, or the reader's own lines as the grabber prints them and then "the picture
// can't be read".
bool read_picture(const char* tool, const std::string& path, ColourRows* colours, Picture& picture,
                  std::string& report);

// A palette from a palette file (palette/palette.h says which) or a picture the companions read
// (its palette, as many entries as it has). When it can't be had, standard error says why in lines
// beginning "TOOL: PATH: ".
bool read_palette(const char* tool, const std::string& path, palette::Palette& palette);

// The files a run reads, as the files they reach (device and inode), so that an output which
// would replace one is told before anything is written.
class FilesRead {
public:
    struct File {
        dev_t device;
        ino_t inode;
        std::string path;  // as given
        std::string what;  // as the tool names it ("the picture")
    };

    // A path that reaches no file is not noted.
    void note(const std::string& path, const std::string& what);
    // The file read that `path` reaches, or nullptr.
    const File* reached_by(const std::string& path) const;
    // The file read of that device and inode, or nullptr.
    const File* find(dev_t device, ino_t inode) const;

private:
    std::vector<File> files_;
};

// Standard output, checked as it goes and at its end, as the coreutils do: a listing lost on a
// full disk is a failure, though the files written are whole.
class StandardOutput {
public:
    // printf, the first failure remembered.
    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);
    // Flushes: the errno of the first failure of the run, or 0.
    int finish();

private:
    int error_ = 0;
};

}  // namespace companion
