#include "companion/companion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "loaders/png.h"
#include "messages/messages.h"
#include "platform/host/names.h"

namespace companion {

bool read_picture(const char* tool, const std::string& path, ColourRows* colours, Picture& picture,
                  std::string& report) {
    PictureRead r = read_companion_picture(path, colours);
    if (r.ok) {
        picture = std::move(r.picture);
        report = r.report;
        return true;
    }
    const std::string said = std::string(tool) + ": " + host::shown_name(path) + ": ";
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
    return false;
}

void FilesRead::note(const std::string& path, const std::string& what) {
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0) files_.push_back({st.st_dev, st.st_ino, path, what});
}

const FilesRead::File* FilesRead::reached_by(const std::string& path) const {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return nullptr;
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
    if (fflush(stdout) != 0 && error_ == 0) error_ = errno;
    if (error_ == 0 && ferror(stdout)) error_ = EIO;
    return error_;
}

}  // namespace companion
