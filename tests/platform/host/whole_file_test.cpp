// Whole-file output: a name appears only with every byte behind it, a name that is taken is
// never written through unless replacing was asked for, a replaced file keeps its mode, and no
// end of the writer, SIGKILL included, leaves anything in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/whole_file.h"
#include "support/run.h"

namespace {

// Sorted, because a directory is read in no particular order and the lists are compared whole.
std::vector<std::string> listing(const support::ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    // Drops the file type and keeps the permission bits; 0 stands for a path that stat cannot
    // reach.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Shares its name with the system call, so the tests below write ::write when they mean a
// descriptor.
bool write(const std::string& path, const std::string& bytes, bool replace, std::string& error) {
    return host::write_whole_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), replace, error);
}

TEST(WholeFile, NamesAreTakenOnlyWhenAskedAndModesKept) {
    // umask can only be read by setting it, so the old value is put back at once. With a mask of
    // 022, a new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    const struct {
        const char* what;
        const char* before;  // nullptr: no file; "/": a folder
        mode_t before_mode;
        bool replace;
        int error;    // 0: written
        mode_t mode;  // afterwards
    } cases[] = {
        {"a new file", nullptr, 0, false, 0, static_cast<mode_t>(0666 & ~mask)},
        {"a new file, replacing nothing", nullptr, 0, true, 0, static_cast<mode_t>(0666 & ~mask)},
        {"a taken name is no overwrite", "old", 0644, false, EEXIST, 0644},
        {"a replaced file keeps mode 600", "old", 0600, true, 0, 0600},
        {"a replaced file keeps mode 755", "old", 0755, true, 0, 0755},
        {"a folder is not replaced", "/", 0755, true, EISDIR, 0755},
        {"nor written over", "/", 0755, false, EEXIST, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir(false);
        const std::string path = dir.file("out.bin");
        if (c.before && std::string(c.before) == "/") {
            std::filesystem::create_directory(path);
        } else if (c.before) {
            dir.write("out.bin", c.before);
        }
        // Set explicitly, because the mode at creation depends on the mask.
        if (c.before) chmod(path.c_str(), c.before_mode);
        std::string error;
        const bool wrote = write(path, "new bytes", c.replace, error);
        EXPECT_EQ(wrote, c.error == 0);
        // A system failure is reported in the words of strerror, and success leaves the text
        // empty.
        EXPECT_EQ(error, c.error == 0 ? "" : strerror(c.error));
        if (c.error == 0) {
            EXPECT_EQ(dir.read("out.bin"), "new bytes");
        } else if (c.before && std::string(c.before) != "/") {
            EXPECT_EQ(dir.read("out.bin"), c.before);
        }
        EXPECT_EQ(mode_of(path), c.mode);
        // Also shows that no helper file is left beside the target, whether the write succeeded or
        // not.
        EXPECT_EQ(listing(dir), std::vector<std::string>{"out.bin"});
    }

    support::ScratchDir dir(false);
    std::string error;
    EXPECT_FALSE(write(dir.file("no/out.bin"), "x", false, error));
    EXPECT_EQ(error, strerror(ENOENT));
    // Nothing follows the last slash, so this is refused as a name, with a message of its own.
    EXPECT_FALSE(write(dir.file("sub/"), "x", false, error));
    EXPECT_EQ(error, "not a file name");
    EXPECT_TRUE(listing(dir).empty());
}

TEST(WholeFile, AFileNotCommittedLeavesNothing) {
    support::ScratchDir dir(false);
    dir.write("out.bin", "old");
    {
        // The inner block ends the object's life without a commit, before the folder is looked at.
        host::WholeFile file;
        std::string error;
        ASSERT_TRUE(file.open(dir.file("out.bin"), true, error)) << error;
        ASSERT_EQ(::write(file.descriptor(), "partial", 7), 7);
    }
    EXPECT_EQ(dir.read("out.bin"), "old");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"out.bin"});
}

// Killed in the middle of a write, new or replacing, the writer leaves the folder as it was.
TEST(WholeFile, SigkillInTheMiddleLeavesNothing) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "new");
        support::ScratchDir dir(false);
        if (replace) dir.write("out.bin", "old");
        const std::string path = dir.file("out.bin");
        const support::RunResult r = support::run([&] {
            host::WholeFile file;
            std::string error;
            // Statuses 3 and 4 tell a failed open or write from the expected kill.
            if (!file.open(path, replace, error)) _exit(3);
            // Four blocks of 1 MiB are written, so the kill comes with real data behind the open
            // file.
            const std::vector<char> block(1 << 20, 'x');
            for (int i = 0; i < 4; ++i)
                if (::write(file.descriptor(), block.data(), block.size()) < 0) _exit(4);
            // This signal cannot be caught, so no destructor gets to tidy up.
            raise(SIGKILL);
        });
        // A death by signal is given as 128 plus its number: 128 + 9 = 137.
        EXPECT_EQ(r.status, 128 + SIGKILL);
        // A new name must not have appeared, and a file being replaced must be the only one there.
        EXPECT_EQ(listing(dir), replace ? std::vector<std::string>{"out.bin"} : std::vector<std::string>{});
        if (replace) {
            EXPECT_EQ(dir.read("out.bin"), "old");
        }
    }
}

}  // namespace
