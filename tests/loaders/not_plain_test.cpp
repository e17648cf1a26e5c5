// What is no plain file under a picture's name (a named pipe with or without a writer, a
// directory, a device, a socket) is refused at once as a file that can't be opened, with each
// reader's own message: by the grabber before any window, and by tolvar-sheet -p.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/formats.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

struct Kind {
    const char* what;
    // Puts the thing under name in dir; returns a descriptor to close afterwards, or -1.
    std::function<int(const support::ScratchDir&, const std::string&)> make;
};

int make_fifo(const support::ScratchDir& dir, const std::string& name) {
    EXPECT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
    return -1;
}

// A named pipe that a writer holds open, with a whole picture in it.
int make_fed_fifo(const support::ScratchDir& dir, const std::string& name) {
    make_fifo(dir, name);
    int fd = open(dir.file(name).c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    const std::string picture = formats::standard_pix(4, 2, formats::distinct_palette(), formats::pattern_pixels(4, 2));
    EXPECT_EQ(write(fd, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
    return fd;
}

int make_directory(const support::ScratchDir& dir, const std::string& name) {
    EXPECT_TRUE(std::filesystem::create_directory(dir.file(name)));
    return -1;
}

int make_device(const support::ScratchDir& dir, const std::string& name) {
    EXPECT_EQ(symlink("/dev/null", dir.file(name).c_str()), 0);
    return -1;
}

int make_socket(const support::ScratchDir& dir, const std::string& name) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file(name);
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return -1;  // too long a path for a socket: the other kinds still run
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

const Kind kKinds[] = {
    {"named pipe", make_fifo},     {"named pipe with a writer", make_fed_fifo},
    {"directory", make_directory}, {"device", make_device},
    {"socket", make_socket},
};

struct Reader {
    const char* name;
    const char* grabber_says;  // after the banner
    const char* sheet_says;    // on stderr, before the tool's own line
};

const Reader kReaders[] = {
    {"x.pix", "Picture not found!!!", "Picture not found!!!\n"},
    {"x.pcx", "\nCan't find X.PCX ...\n", "Can't find X.PCX ...\n"},
    {"x.gif", "Could not process GIF file...\n", "Could not process GIF file...\n"},
    {"x.lbm", "\n\nUnable to load X.LBM ...\n", "Unable to load X.LBM ...\n"},
};

TEST(NotAPlainFile, RefusedAtOnceWithTheReadersMessage) {
    for (const Kind& kind : kKinds) {
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(kind.what) + " as " + reader.name);
            support::ScratchDir dir;
            const int held = kind.make(dir, reader.name);
            if (std::string(kind.what) == "socket" && held < 0) continue;

            // No display and no script: a run that got as far as the window would fail there.
            support::RunOptions grabber;
            grabber.args = {reader.name};
            grabber.cwd = dir.path();
            grabber.unset_env = {"DISPLAY", "TOLVAR_SCRIPT"};
            grabber.timeout_ms = 1000;
            const support::RunResult g = support::run(grabber);
            EXPECT_FALSE(g.timed_out);
            EXPECT_EQ(g.status, 0);
            EXPECT_EQ(g.out, support::kBanner + reader.grabber_says);

            support::RunOptions sheet;
            sheet.program = TOLVAR_SHEET_BIN;
            sheet.args = {"-p", reader.name};
            sheet.cwd = dir.path();
            sheet.timeout_ms = 1000;
            const support::RunResult s = support::run(sheet);
            EXPECT_FALSE(s.timed_out);
            EXPECT_EQ(s.status, 2);
            EXPECT_EQ(s.out, "");
            EXPECT_EQ(s.err, std::string(reader.sheet_says) + "tolvar-sheet: " + reader.name +
                                 ": the picture can't be read\n");
            EXPECT_FALSE(dir.exists("sheet.png"));
            if (held >= 0) close(held);
        }
    }
}

}  // namespace
