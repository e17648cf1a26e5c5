// The places searched for the program's data files, as the environment names them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/files.h"

namespace {

// Sets (or, with nullopt, removes) an environment variable for the test's duration.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDirs, CurrentDirectoryThenXdgThenBesideTheProgram) {
    const std::string exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const struct {
        std::optional<std::string> data_home, home, data_dirs;
        std::vector<std::string> expected;  // without the two places beside the program
    } cases[] = {
        {std::nullopt,
         "/h",
         std::nullopt,
         {"", "/h/.local/share/tolvar", "/usr/local/share/tolvar", "/usr/share/tolvar"}},
        {"", "/h", "", {"", "/h/.local/share/tolvar", "/usr/local/share/tolvar", "/usr/share/tolvar"}},
        {"/d", "/h", "/a:/b", {"", "/d/tolvar", "/a/tolvar", "/b/tolvar"}},
        // Relative paths and empty entries are not places; without HOME there is no home place.
        {"rel", std::nullopt, "::/a:rel::/b:", {"", "/a/tolvar", "/b/tolvar"}},
        {std::nullopt, "relative", "/only", {"", "/only/tolvar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_dirs.value_or("(XDG_DATA_DIRS unset)"));
        ScopedEnv data_home("XDG_DATA_HOME", c.data_home), home("HOME", c.home), dirs("XDG_DATA_DIRS", c.data_dirs);
        std::vector<std::string> expected = c.expected;
        expected.push_back(exe_dir + "/../share/tolvar");
        expected.push_back(exe_dir);
        EXPECT_EQ(host::data_dirs(), expected);
    }
}

}  // namespace
