/*
 * Reads pictures and palettes for the command-line tools and puts each failure on standard error
 * behind a "TOOL: PATH: " prefix, so callers only test a bool. A palette argument is tried as a
 * palette file first and as a picture second. The files read are remembered by device and inode,
 * which lets an output be matched to an input whatever its spelling. Printing keeps its first
 * error until the end of the run.
 */
#include "companion/companion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "loaders/png.h"
#include "messages/messages.h"
#include "platform/host/files.h"
#include "platform/host/names.h"

namespace companion {

namespace {

// Why the picture can't be read, on standard error.
void say_unread(const char* tool, const std::string& path, const PictureRead& r) {
    const std::string said = std::string(tool) + ": " + host::shown_name(path) + ": ";
    // Only the PNG reader's failure fits on one line behind the prefix; the other readers' text is
    // printed as they compose it, then closed by a prefixed line.
    if (is_png_name(path)) {
        fprintf(stderr, "%s%s\n", said.c_str(), r.failure.c_str());
    } else if (r.ends_through_adios && r.failure == msg::kTooBig) {
        // The grabber's size message speaks of its screen; the companions' limit is their own.
        fprintf(stderr, "%sthe picture is larger than the %dx%d taken\n", said.c_str(), kCompanionLimit.width,
                kCompanionLimit.height);
    } else {
        // The other readers say it as the grabber does, with the name as it was typed.
        fputs(reader_lines_shown(r).c_str(), stderr);
        fprintf(stderr, "%sthe picture can't be read\n", said.c_str());
    }
}

}  // namespace

bool read_picture(const char* tool, const std::string& path, ColourRows* colours, Picture& picture,
                  std::string& report) {
    // On failure neither picture nor report is assigned, so the caller's values stay as they were.
    PictureRead r = read_companion_picture(path, colours);
    if (r.ok) {
        picture = std::move(r.picture);
        report = r.report;
        return true;
    }
    say_unread(tool, path, r);
    return false;
}

bool read_palette(const char* tool, const std::string& path, palette::Palette& palette) {
    const std::string said = std::string(tool) + ": " + host::shown_name(path) + ": ";
    // A palette file is small: more than a GIMP palette of 256 named colours holds is a picture.
    std::string bytes;
    struct stat st;
    // Anything but a regular file of at most 65536 bytes leaves bytes empty, so a large picture is
    // not loaded here and a named pipe is not opened.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 65536) {
        const host::File file = host::fopen_plain(path.c_str());
        char chunk[4096];
        for (size_t got; file != nullptr && (got = fread(chunk, 1, sizeof chunk, file.get())) > 0;)
            bytes.append(chunk, got);
    }
    std::string problem;
    // There are three outcomes: parsed, refused with a problem to print, or refused with an empty
    // problem, which alone lets the picture reader try.
    if (palette::parse_palette(path, bytes, palette, problem)) return true;
    if (!problem.empty()) {
        fprintf(stderr, "%s%s\n", said.c_str(), problem.c_str());
        return false;
    }
    PictureRead r = read_companion_palette(path);
    // The whole failure text is compared, so this literal must stay identical to the reader's
    // message; otherwise an unknown type falls through to say_unread and the accepted palette
    // forms are not listed.
    if (!r.ok && r.failure == std::string(msg::kUnknownType) + "PNG, GIF, PCX, LBM, BBM and PIX formats are read\n\n") {
        fputs(reader_lines_shown(r).c_str(), stderr);
        fprintf(stderr,
                "%sthe picture can't be read, nor is it a palette: wanted the 768 bytes of 6-bit values that "
                "--palette writes, JASC-PAL, a GIMP palette (.gpl) or a hex list (.hex)\n",
                said.c_str());
        return false;
    }
    if (!r.ok) {
        say_unread(tool, path, r);
        return false;
    }
    std::memcpy(palette.rgb, r.picture.palette, sizeof palette.rgb);
    palette.count = r.picture.entries;
    return true;
}

void FilesRead::note(const std::string& path, const std::string& what) {
    // stat follows symbolic links, so a link and its target are noted as the same file.
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0) files_.push_back({st.st_dev, st.st_ino, path, what});
}

const FilesRead::File* FilesRead::reached_by(const std::string& path) const {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return nullptr;
    // The pointer leads into files_, so a later note() may invalidate it.
    return find(st.st_dev, st.st_ino);
}

const FilesRead::File* FilesRead::find(dev_t device, ino_t inode) const {
    for (const File& file : files_)
        if (file.device == device && file.inode == inode) return &file;
    return nullptr;
}

void StandardOutput::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (vprintf(format, args) < 0 && error_ == 0) error_ = errno;
    va_end(args);
}

int StandardOutput::finish() {
    // Standard output is buffered, so a full disk may show only at this flush. EIO below stands
    // for a stream error whose errno was not caught.
    if (fflush(stdout) != 0 && error_ == 0) error_ = errno;
    if (error_ == 0 && ferror(stdout)) error_ = EIO;
    return error_;
}

}  // namespace companion
