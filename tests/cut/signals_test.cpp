// A cut stopped by a signal leaves only whole files: no hidden name of a file under way, on the
// unnamed-file path and on the hidden-name fallback alike, and after a SIGKILL in the middle of a
// replacement, nothing that the next run into the folder does not remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "cut/cut_files.h"
#include "support/formats.h"

namespace {

using cut_test::files_in;

constexpr const char* kHidden = ".tolvar-part-";
constexpr int kKills = 40;

// 2048 sprites of 4 x 1 from a 128 x 64 PIX picture.
struct Folder {
    support::ScratchDir dir{false};
    Folder() {
        dir.write("sheet.pix",
                  formats::standard_pix(128, 64, formats::distinct_palette(), formats::pattern_pixels(128, 64)));
    }
};

void on_the_fallback(support::RunOptions& o) {
    o.env["LD_PRELOAD"] = TOLVAR_NO_TMPFILE_PRELOAD;
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
}

support::RunOptions cutting(const Folder& f, const std::string& out, bool force, bool fallback) {
    support::RunOptions o;
    o.program = TOLVAR_CUT_BIN;
    o.cwd = f.dir.path();
    o.args = {"sheet.pix", "--cell", "4x1", "-o", out};
    if (force) o.args.push_back("--force");
    if (fallback) on_the_fallback(o);
    o.timeout_ms = 120000;
    return o;
}

// The names in the folder that are hidden names of files under way.
std::vector<std::string> hidden_in(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const std::string& name : files_in(folder))
        if (name.rfind(kHidden, 0) == 0 || name.find(".PBM.") != std::string::npos) hidden.push_back(name);
    return hidden;
}

// Every sprite file in the folder whole: 6 bytes, its header 1 x 1.
int broken_in(const std::string& folder) {
    int broken = 0;
    for (const std::string& name : files_in(folder))
        if (name.rfind("PBM", 0) == 0) broken += support::read_file(folder + "/" + name).substr(0, 2) != "\x01\x01";
    return broken;
}

// How long a whole cut takes here, which the kills are spread over.
std::chrono::microseconds whole_cut(const support::RunOptions& o) {
    const auto start = std::chrono::steady_clock::now();
    const support::RunResult r = support::run(o);
    EXPECT_EQ(r.status, 0) << r.err;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Runs the cut and sends it `signal` after `after`; true when the signal ended it (it may have
// finished first).
bool killed(const support::RunOptions& o, int signal, std::chrono::microseconds after) {
    support::Child child(o);
    std::this_thread::sleep_for(after);
    kill(child.pid(), signal);
    const support::RunResult r = child.finish();
    return r.status == 128 + signal;
}

// Catchable signals, each in turn, at random moments of the run: no hidden name is ever left.
void catchable_leave_nothing(bool force, bool fallback) {
    Folder f;
    std::filesystem::create_directory(f.dir.file("o"));
    const support::RunOptions o = cutting(f, "o", force, fallback);
    // The quickest of three runs: on a loaded machine one slow run would put most kills after
    // the end of the runs that follow.
    const auto whole = std::min({whole_cut(o), whole_cut(o), whole_cut(o)});
    std::mt19937 draw(12345);
    std::uniform_int_distribution<long> moment(0, whole.count());
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};
    int ended = 0;
    // Until half the kills have landed while the cut ran, within a bound.
    for (int i = 0; ended < kKills / 2 && i < 3 * kKills; ++i) {
        if (!force) {
            std::filesystem::remove_all(f.dir.file("o"));
            std::filesystem::create_directory(f.dir.file("o"));
        }
        const int signal = signals[i % 4];
        ended += killed(o, signal, std::chrono::microseconds(moment(draw)));
        ASSERT_EQ(hidden_in(f.dir.file("o")), std::vector<std::string>{}) << "after " << strsignal(signal);
        ASSERT_EQ(broken_in(f.dir.file("o")), 0);
    }
    EXPECT_EQ(ended, kKills / 2) << "kills land while the cut runs";
}

TEST(CutSignals, NoCatchableSignalLeavesAHiddenNameWhereFilesAreReplaced) { catchable_leave_nothing(true, false); }
TEST(CutSignals, NoCatchableSignalLeavesAHiddenNameOnTheFallback) { catchable_leave_nothing(false, true); }
TEST(CutSignals, NoCatchableSignalLeavesAHiddenNameOnTheFallbackWhereFilesAreReplaced) {
    catchable_leave_nothing(true, true);
}

// Where nothing is replaced, an unnamed file gets its name in one link: not even SIGKILL can
// leave a hidden one. Where files are replaced, a SIGKILL in the microseconds between the link
// and the rename can; the next run into the folder removes it.
TEST(CutSignals, SigkillLeavesNothingWhereNothingIsReplacedAndTheNextRunClearsTheRest) {
    Folder f;
    std::filesystem::create_directory(f.dir.file("o"));
    const auto whole = whole_cut(cutting(f, "o", false, false));
    std::mt19937 draw(54321);
    std::uniform_int_distribution<long> moment(0, whole.count());
    for (int i = 0; i < kKills; ++i) {
        std::filesystem::remove_all(f.dir.file("o"));
        std::filesystem::create_directory(f.dir.file("o"));
        killed(cutting(f, "o", false, false), SIGKILL, std::chrono::microseconds(moment(draw)));
        ASSERT_EQ(hidden_in(f.dir.file("o")), std::vector<std::string>{});
        ASSERT_EQ(broken_in(f.dir.file("o")), 0);
    }
    whole_cut(cutting(f, "o", true, false));
    for (int i = 0; i < kKills; ++i) {
        killed(cutting(f, "o", true, false), SIGKILL, std::chrono::microseconds(moment(draw)));
        ASSERT_EQ(broken_in(f.dir.file("o")), 0);
    }
    // The leftovers are older than the next run, which removes them as it writes there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    whole_cut(cutting(f, "o", true, false));
    EXPECT_EQ(hidden_in(f.dir.file("o")), std::vector<std::string>{});
}

// What the next run removes is only its own kind of leftover: regular files of a hidden name
// older than the run, nothing else, and nothing through a link.
TEST(CutSignals, OnlyOldRegularFilesOfAHiddenNameAreRemovedAsLeftovers) {
    Folder f;
    std::filesystem::create_directory(f.dir.file("o"));
    const std::string o = f.dir.file("o") + "/";
    const auto plant = [&](const std::string& name, time_t when) {
        support::write_file(o + name, "x");
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, (o + name).c_str(), times, 0);
    };
    const time_t now = time(nullptr);
    plant(".tolvar-part-AAAAAAAAAAAA", now - 3600);  // a leftover: removed
    plant(".tolvar-part-BBBBBBBBBBBB", now + 3600);  // younger than the run: another run's
    plant(".tolvar-part-short", now - 3600);         // not of the pattern
    plant("mine.tolvar-part-DDDDDDDDDDDD", now - 3600);
    plant("target", now - 3600);
    ASSERT_EQ(symlink("target", (o + ".tolvar-part-CCCCCCCCCCCC").c_str()), 0);
    std::filesystem::create_directory(o + ".tolvar-part-EEEEEEEEEEEE");
    support::RunOptions one = cutting(f, "o", false, false);
    one.args.insert(one.args.end(), {"--count", "1"});
    whole_cut(one);
    EXPECT_EQ(
        files_in(f.dir.file("o")),
        (std::vector<std::string>{".tolvar-part-BBBBBBBBBBBB", ".tolvar-part-CCCCCCCCCCCC", ".tolvar-part-EEEEEEEEEEEE",
                                  ".tolvar-part-short", "PBM001.PBM", "mine.tolvar-part-DDDDDDDDDDDD", "target"}));
}

// A hidden name is as long whatever the final name is: a final name of 250 bytes is written on
// the fallback too.
TEST(CutSignals, ALongNameIsWrittenOnTheFallback) {
    Folder f;
    const std::string name(250, 'n');
    support::RunOptions o;
    o.program = TOLVAR_CUT_BIN;
    o.cwd = f.dir.path();
    o.args = {"sheet.pix", "--cell", "4x1", "--count", "1", "--name", name};
    on_the_fallback(o);
    const support::RunResult r = support::run(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.dir.read(name).size(), 6u);
}

}  // namespace
