#include "cut/interim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace interim {

bool write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, bool replace, std::string& error) {
    const std::string temporary = path + ".part";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
    if (!ok) error = strerror(errno);
    if (close(fd) != 0 && ok) ok = false, error = strerror(errno);
    if (ok && !replace && link(temporary.c_str(), path.c_str()) != 0) ok = false, error = strerror(errno);
    if (ok && replace && rename(temporary.c_str(), path.c_str()) != 0) ok = false, error = strerror(errno);
    unlink(temporary.c_str());
    return ok;
}

PictureRead read_picture_file(const std::string&, const ReadOptions&) {
    PictureRead r;
    r.failure = "tolvar-cut reads only PNG pictures in this build\n";
    return r;
}

}  // namespace interim
