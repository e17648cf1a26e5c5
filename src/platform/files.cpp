/*
 * Opens files for reading only when they are regular ones, and looks for the program's data along
 * a list of directories. The first directory that has the file wins, so their order is the order
 * of precedence.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

FILE* fopen_plain(const char* name) {
    // Non-blocking, so that opening a named pipe with no writer returns instead of waiting.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very file that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    // Without a stream the descriptor still belongs to this function; with one, fclose closes it.
    if (f == nullptr) close(fd);
    return f;
}

std::vector<std::string> data_dirs() {
    // The empty entry stands for the current directory and is tried first.
    std::vector<std::string> dirs{""};
    auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };

    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (absolute(data_home)) dirs.push_back(std::string(data_home) + "/tolvar");
    else if (absolute(home)) dirs.push_back(std::string(home) + "/.local/share/tolvar");

    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = data_dirs != nullptr && data_dirs[0] != '\0' ? data_dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // A last entry without a colon ends at the list's size, and the next start lies past it and
    // ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        if (absolute(entry.c_str())) dirs.push_back(entry + "/tolvar");
        start = end + 1;
    }

    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && exe.has_parent_path()) {
        dirs.push_back((exe.parent_path() / "../share/tolvar").string());
        dirs.push_back(exe.parent_path().string());
    }
    return dirs;
}

FILE* fopen_data(const char* name) {
    for (const std::string& dir : data_dirs()) {
        // The bare name is used for the empty entry, as a leading slash would mean the root
        // directory.
        FILE* f = fopen_plain(dir.empty() ? name : (dir + "/" + name).c_str());
        if (f != nullptr) return f;
    }
    return nullptr;
}
