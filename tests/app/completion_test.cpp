// The bash completions, sourced in bash as bash-completion loads them (by the command's name, from
// the one directory) and asked as bash asks them: COMP_WORDS and COMP_CWORD set, the function
// that `complete` registered for the command called, COMPREPLY read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/require.h"
#include "support/run.h"

namespace {

// words[0] is the command and also the name of its completion script. An empty last word asks for
// everything that may stand there.
struct CompletionCase {
    std::vector<std::string> words;    // the command line, the word being completed last
    std::vector<std::string> offered;  // in any order
};

// Pictures of every kind and case, files of other kinds, a folder, sprite files.
void make_files(const support::ScratchDir& dir) {
    // The extensions vary in case because the completions must match them in any case. The name
    // with a space shows whether a candidate stays in one piece, and g.txt is a file that no case
    // expects to be offered.
    for (const char* name : {"a.gif", "B.PCX", "c.Lbm", "d.BBM", "e.pix", "f.png", "g.txt", "PBM001.PBM", "x.pbm",
                             "m.json", "two words.Gif"})
        dir.write(name, "");
    // A folder is expected wherever a path may lead through one.
    std::filesystem::create_directories(dir.file("sub"));
}

// Builds one bash script that sources the completion, sets the words, calls the registered
// function and prints its answers, then returns these sorted.
std::vector<std::string> complete(const support::ScratchDir& dir, const std::vector<std::string>& words) {
    std::string script = ". '" + std::string(TOLVAR_SOURCE_DIR) + "/completions/" + words[0] + "'\n";
    script += "COMP_WORDS=(";
    // The quotes keep a blank inside a word and keep an empty word as an array element. A word
    // with a single quote in it would end the quoting early, so the cases must not use one.
    for (const std::string& word : words)
        script += " '" + word + "'";
    // COMP_CWORD counts from 0: for tolvar, a.gif and 1 it is 2, the last word.
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n";
    // The function registered for the command: the third word from the end of `complete -p`.
    script += "spec=($(complete -p " + words[0] + "))\n\"${spec[-2]}\" " + words[0] + "\n";
    // One candidate to a line keeps two words.Gif whole. With no candidates printf still prints
    // one empty line, which the reading loop below drops.
    script += "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    support::RunOptions bash;
    bash.program = "/bin/bash";
    // Leaves the user's start-up files out, so the registered function is the one from the script
    // sourced here.
    bash.args = {"--norc", "--noprofile", "-c", script};
    bash.cwd = dir.path();
    const support::RunResult r = support::run(bash);
    EXPECT_EQ(r.status, 0) << r.err;
    // The script's status is that of its last command, the printf, so an error inside the
    // completion may show up here alone.
    EXPECT_EQ(r.err, "");
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.push_back(line);
    // Sorted here and in expect_completions, so order does not matter, but a candidate offered
    // twice still fails the comparison.
    std::sort(offered.begin(), offered.end());
    return offered;
}

// Runs all cases in one folder, since asking for completions needs no fresh files. A mismatch is
// reported and the cases after it still run.
void expect_completions(const std::vector<CompletionCase>& cases) {
    TOLVAR_REQUIRE_TOOL("/bin/bash", "bash");
    support::ScratchDir dir(false);
    make_files(dir);
    for (const CompletionCase& c : cases) {
        std::string line;
        // The brackets make an empty last word visible in a failure's trace, as in [tolvar][].
        for (const std::string& word : c.words)
            line += "[" + word + "]";
        SCOPED_TRACE(line);
        std::vector<std::string> expected = c.offered;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(complete(dir, c.words), expected);
    }
}

// The grabber and the companions read the same kinds.
const std::vector<std::string> kCompanionPictures = {"a.gif", "B.PCX", "c.Lbm",         "d.BBM",
                                                     "e.pix", "f.png", "two words.Gif", "sub"};
// A copy made at start-up; it must stay below kCompanionPictures, because globals of one source
// file are initialized in the order they are written.
const std::vector<std::string> kGrabberPictures = kCompanionPictures;

// The position decides what is offered: a picture, a width, a height, then nothing. For a width, 1
// leaves 12, 16 and 100, the multiples of 4 up to 100 that begin with it; for a height, 10 leaves
// 10 and 100. After --help nothing more is expected.
TEST(Completion, TolvarOffersThePicturesItReadsThenTheSizes) {
    expect_completions({
        {{"tolvar", ""}, kGrabberPictures},
        {{"tolvar", "two"}, {"two words.Gif"}},
        {{"tolvar", "-"}, {"--help", "-h", "--version"}},
        {{"tolvar", "--v"}, {"--version"}},
        // Widths in steps of 4, as the program rounds them; heights 1 to 100.
        {{"tolvar", "a.gif", "1"}, {"12", "16", "100"}},
        {{"tolvar", "a.gif", "32", "10"}, {"10", "100"}},
        {{"tolvar", "a.gif", "32", "32", ""}, {}},
        {{"tolvar", "--help", ""}, {}},
    });
}

// The word before the last decides: after -p come pictures, after -o PNG files, after --manifest
// JSON files. The case with -t before -o shows that an earlier option does not disturb this. After
// -p and its picture, sprite files are offered again. A column count is free, so -c offers
// nothing, while -s lists its values.
TEST(Completion, TolvarSheetOffersItsOptionsSpriteFilesAndEachOptionsValues) {
    expect_completions({
        {{"tolvar-sheet", "-"}, {"-p", "-o", "-c", "-s", "-t", "-e", "--manifest", "--help", "--version"}},
        {{"tolvar-sheet", "--manifest", ""}, {"m.json", "sub"}},
        {{"tolvar-sheet", ""}, {"PBM001.PBM", "x.pbm", "sub"}},
        {{"tolvar-sheet", "-p", ""}, kCompanionPictures},
        {{"tolvar-sheet", "-t", "-o", ""}, {"f.png", "sub"}},
        {{"tolvar-sheet", "-s", "1"}, {"1", "10", "11", "12", "13", "14", "15", "16"}},
        {{"tolvar-sheet", "-c", ""}, {}},
        {{"tolvar-sheet", "-p", "a.gif", "P"}, {"PBM001.PBM"}},
    });
}

// Options with a fixed set of values list them, those that take numbers offer nothing, and -o
// offers folders without files. The full list after a single dash has to change along with the
// options in the completion script, and --unique=mirrored counts as a word of its own. The
// --palette-from case has no picture before it, so option values must not depend on one.
TEST(Completion, TolvarCutOffersItsOptionsPicturesAndEachOptionsValues) {
    expect_completions({
        {{"tolvar-cut", ""}, kCompanionPictures},
        {{"tolvar-cut", "--s"}, {"--spacing", "--skip-empty"}},
        {{"tolvar-cut", "--p"}, {"--pad", "--palette", "--palette-from", "--prune"}},
        {{"tolvar-cut", "-"}, {"--cell",     "--offset",  "--spacing",   "--order",        "--first",
                               "--count",    "--rects",   "--pad",       "--transparent",  "--skip-empty",
                               "--trim",     "-o",        "--name",      "--force",        "--palette",
                               "--manifest", "--depfile", "--dry-run",   "--palette-from", "--remap",
                               "--reserve",  "--dither",  "--max-delta", "--unique",       "--unique=mirrored",
                               "--embed",    "--prune",   "--anim",      "--anim-rows",    "--help",
                               "--version"}},
        {{"tolvar-cut", "--u"}, {"--unique", "--unique=mirrored"}},
        {{"tolvar-cut", "f.png", "--anim", ""}, {}},
        {{"tolvar-cut", "f.png", "--dither", ""}, {"none", "ordered", "diffuse"}},
        {{"tolvar-cut", "f.png", "--order", ""}, {"rows", "columns"}},
        {{"tolvar-cut", "f.png", "-o", ""}, {"sub"}},
        {{"tolvar-cut", "f.png", "--manifest", ""}, {"m.json", "sub"}},
        {{"tolvar-cut", "--palette-from", "f"}, {"f.png"}},
        {{"tolvar-cut", "f.png", "--cell", ""}, {}},
    });
}

// Sheets are pictures of the same kinds as for the other companions. --base takes a picture, so f
// leads to f.png, while --colors takes a value that cannot be listed.
TEST(Completion, TolvarPaletteOffersItsOptionsAndSheets) {
    expect_completions({
        {{"tolvar-palette", ""}, kCompanionPictures},
        {{"tolvar-palette", "-"},
         {"-o", "--base", "--reserve", "--transparent", "--colors", "--exact", "--help", "--version"}},
        {{"tolvar-palette", "f.png", "--colors", ""}, {}},
        {{"tolvar-palette", "f.png", "--base", "f"}, {"f.png"}},
    });
}

}  // namespace
