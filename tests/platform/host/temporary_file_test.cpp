// The GIF conversion's temporary file: made where asked, or in the working directory, and never
// under a name that another program (or a leftover after a crash) could see.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/files.h"
#include "support/run.h"

namespace {

TEST(TemporaryFile, HasNoNameWhereverItIsMade) {
    support::ScratchDir tmp(false), here(false);
    const char* saved = getenv("TMPDIR");
    std::string saved_tmpdir = saved ? saved : "";
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    for (std::string tmpdir : {tmp.path(), tmp.file("missing")}) {
        SCOPED_TRACE(tmpdir);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        int fd = host::private_temporary_file();
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 0u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(write(fd, "PX", 2), 2);
        char back[2] = {};
        EXPECT_EQ(pread(fd, back, 2, 0), 2);
        EXPECT_EQ(std::string(back, 2), "PX");
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        EXPECT_TRUE(std::filesystem::is_empty(here.path()));
        close(fd);
    }
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
    if (saved)
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
