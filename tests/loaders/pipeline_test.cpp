// The real binary, the mode menu answered on standard input: the reader chosen by the name, every
// way loading ends, the size limit, the menu itself, and (with the headless window) where the
// font file is looked for, its absence and the bundled sample on the screen.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "platform/pc/vga.h"
#include "support/formats.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/xvfb.h"

namespace {

using support::kBanner;

const std::string kNoFont = "\nFIXED6X8.FNT not fount!\n\nSorry, can't work without it...\n\n";
const std::string kDamagedFont = "\nFIXED6X8.FNT is damaged!\n\nSorry, can't work without it...\n\n";

// Runs tolvar on the picture `name` in `dir`, the menu answered by `input`. With a script the
// window is the headless host's; without one, no window can be had and the run ends once the
// picture has been read, before the menu.
support::RunOptions tolvar_options(const support::ScratchDir& dir, const std::string& name,
                                   const std::string& input = "", const std::string& script = "") {
    support::RunOptions o;
    // The smallest grab rectangle, so that little of the picture is hidden under its outline.
    o.args = {name, "4", "1"};
    o.input = input;
    o.cwd = dir.path();
    o.unset_env = {"DISPLAY", "TOLVAR_SCRIPT", "TOLVAR_NOMOUSE"};
    if (!script.empty()) {
        dir.write("script.txt", script);
        o.env["TOLVAR_SCRIPT"] = dir.file("script.txt");
    }
    o.timeout_ms = 20000;
    return o;
}

support::RunResult run_tolvar(const support::ScratchDir& dir, const std::string& name, const std::string& input = "",
                              const std::string& script = "") {
    return support::run(tolvar_options(dir, name, input, script));
}

std::string small_pix(int w, int h) {
    return formats::standard_pix(w, h, formats::distinct_palette(), formats::pattern_pixels(w, h));
}

TEST(PipelineRun, EveryFailureEndsWithItsMessage) {
    const struct {
        const char* what;
        const char* name;      // as typed
        std::string content;   // "-": no such file
        std::string expected;  // everything after the banner
    } cases[] = {
        {"no known extension", "picture.jpg", small_pix(4, 4),
         "\nNot a valid file type...\n\nGIF, PCX, LBM, BBM and PIX formats are currently supported\n\n"},
        {"PIX missing", "missing.pix", "-", "Picture not found!!!"},
        {"PIX bad magic", "bad.pix", "QX" + small_pix(4, 4).substr(2), "\nInvalid file...\n"},
        {"PIX zero size", "zero.pix", small_pix(0, 7), "\nPicture could not be loaded...\n"},
        {"GIF missing", "missing.gif", "-", "Could not process GIF file...\n"},
        // The IFF reader returns null without a word of its own for a file it can't open.
        {"IFF null", "pic.lbm", "-", "\n\nUnable to load PIC.LBM ...\n"},
        {".LBMX is read as IFF", "b.lbmx", "-", "\n\nUnable to load B.LBMX ...\n"},
        {".BBM is read as IFF", "c.Bbm", "-", "\n\nUnable to load C.BBM ...\n"},
        // ".PCX" is tested before ".GIF".
        {".PCX.GIF is read as PCX", "a.pcx.gif", "-", "\nCan't find A.PCX.GIF ...\n"},
        {"too wide", "wide.pix", small_pix(361, 200), "\nSorry, file is too big for Mode-X...\n\n\n"},
        {"too high", "high.pix", small_pix(320, 481), "\nSorry, file is too big for Mode-X...\n\n\n"},
    };
    support::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.content != "-") dir.write(c.name, c.content);
        support::RunResult r = run_tolvar(dir, c.name);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + c.expected);
        // There is no display either: the picture's own fault is the one told.
        EXPECT_EQ(r.err, "");
    }
}

// A 4 x 2 GIF87a picture, or one of another screen size.
std::string small_gif(int w = 4, int h = 2) {
    return formats::screen("GIF87a", w, h, 0x91) + formats::color_map(2) + formats::image_at(0, 0, 4, 2) + "\x02" +
           formats::lzw_encode({0, 1, 2, 3, 3, 2, 1, 0}, 2) + ";";
}

TEST(PipelineRun, NoDisplayIsFoundOutOnceThePictureIsReadBeforeTheMenu) {
    support::ScratchDir dir;
    dir.write("pic.pix", small_pix(8, 8));
    dir.write("pic.gif", small_gif());
    const std::string unset = "tolvar: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n";
    const struct {
        const char* name;
        const char* display;  // nullptr: unset
        std::string out;      // after the banner
        std::string err;
    } cases[] = {
        {"pic.pix", nullptr, "", unset},
        {"pic.gif", nullptr,
         "PIC.GIF is 4x2x2 bits and 2 bits/color with a global color map\n background color is 0\n"
         " image: start 0/0 pixels from left/top, is 4x2 sequential\n  code size = 2 bits\n"
         "  decompressed image = 8 pixels\n file properly terminated\n\n",
         unset},
        // An X server that can't be reached is found out as early.
        {"pic.pix", ":9876", "", "tolvar: cannot open a window: cannot connect to the X display :9876\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.display ? std::string(" on ") + c.display : ""));
        support::RunOptions o = tolvar_options(dir, c.name, "1");
        o.unset_env.push_back("WAYLAND_DISPLAY");
        o.unset_env.push_back("SDL_VIDEODRIVER");
        if (c.display) {
            std::erase(o.unset_env, "DISPLAY");
            o.env["DISPLAY"] = c.display;
        }
        support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + c.out) << "no menu is shown where no window can open";
        EXPECT_EQ(r.err, c.err);
    }
}

// A script for the headless window that only closes it: the menu is shown, as wherever a window
// can open, and the run ends at its closed input.
std::string closing_script(const support::ScratchDir& dir) {
    dir.write("close.txt", "close\n");
    return dir.file("close.txt");
}

// The output ends with `ending`; a menu may be followed by the program's end on closed input.
bool ends_with_or_at_menu(const std::string& out, const std::string& ending) {
    size_t at = out.rfind(ending);
    return at != std::string::npos && (at + ending.size() == out.size() || ending.ends_with("mode..."));
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

TEST(PipelineRun, GifConversionTouchesNoFileOfTheUsersAndLeavesNothing) {
    support::ScratchDir dir, tmp(false), window(false);
    // A file called temp.pix, and another name for the same file, as the user left them.
    dir.write("temp.pix", "precious");
    ASSERT_EQ(link(dir.file("temp.pix").c_str(), dir.file("other").c_str()), 0);
    dir.write("victim", "precious too");
    ASSERT_EQ(symlink("victim", dir.file("temp.pix.link").c_str()), 0);
    const auto before = names_in(dir.path());
    const struct {
        const char* what;
        std::string file;
        std::string ending;  // how the output ends (for the menu: the program's end on closed input follows)
    } cases[] = {
        {"shown", small_gif(), support::mode_menu(4, 2)},
        {"not GIF87a: nothing written", "GIF89a and then nothing of use", "\nInvalid file...\n"},
        {"zero height", small_gif(4, 0), "\nPicture could not be loaded...\n"},
        {"screen too big", small_gif(400, 300), "\nSorry, file is too big for Mode-X...\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("pic.gif", c.file);
        for (const char* tmpdir : {tmp.path().c_str(), ""}) {
            SCOPED_TRACE(*tmpdir ? "TMPDIR set" : "the system's temporary directory");
            support::RunOptions o;
            o.args = {"pic.gif"};
            o.cwd = dir.path();
            o.env["TMPDIR"] = tmpdir;
            o.env["TOLVAR_SCRIPT"] = closing_script(window);
            o.unset_env = {"DISPLAY"};
            support::RunResult r = support::run(o);
            EXPECT_EQ(r.status, 0);
            // The name, upper-cased, starts the parser's report line.
            EXPECT_EQ(r.out.rfind(kBanner + "PIC.GIF", 0), 0u) << r.out;
            EXPECT_TRUE(ends_with_or_at_menu(r.out, c.ending)) << r.out;
            EXPECT_EQ(dir.read("temp.pix"), "precious");
            EXPECT_EQ(dir.read("victim"), "precious too");
            auto after = names_in(dir.path());
            after.erase("pic.gif");
            EXPECT_EQ(after, before);
            EXPECT_TRUE(names_in(tmp.path()).empty());
        }
    }
}

TEST(PipelineRun, GifConversionKilledHalfWayLeavesNothing) {
    // 450 KB that decode to 1.2 billion pixels keep the conversion busy for a while; the process
    // is killed in the middle of it, with no chance to tidy up.
    support::ScratchDir dir, tmp(false);
    dir.write("pic.gif", formats::screen("GIF87a", 360, 480, 0x91) + formats::color_map(2) +
                             formats::image_at(0, 0, 360, 480) + formats::lzw_bomb(300000) + ";");
    const auto before = names_in(dir.path());
    // Standard input at its end: should the conversion be over before the kill, the mode menu
    // ends the program at once.
    support::RunResult r = support::run(
        [] {
            char name[] = "pic.gif";
            load_picture(name);
        },
        {.env = {{"TMPDIR", tmp.path()}}, .cwd = dir.path(), .timeout_ms = 50});
    EXPECT_TRUE(r.timed_out) << "the conversion ended before the kill";
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST(PipelineRun, GifTemporaryFileWhereverOneCanBeHad) {
    // The working directory read-only: root may write anywhere, so the program runs as an
    // unprivileged user then.
    support::ScratchDir dir, tmp(false), window(false);
    dir.write("pic.gif", small_gif());
    const std::string script = closing_script(window);
    bool root = geteuid() == 0;
    ASSERT_EQ(chmod(window.path().c_str(), 0755), 0);  // read by the unprivileged user too
    ASSERT_EQ(chmod(dir.path().c_str(), root ? 0755 : 0555), 0);
    ASSERT_EQ(chmod(tmp.path().c_str(), 01777), 0);
    const auto run_with = [&](const std::string& tmpdir, bool read_only) {
        support::RunOptions o;
        o.args = {"pic.gif"};
        o.cwd = dir.path();
        o.env["TMPDIR"] = tmpdir;
        o.env["TOLVAR_SCRIPT"] = script;
        o.unset_env = {"DISPLAY"};
        if (read_only && root) o.uid = 65534;
        return support::run(o);
    };
    const std::string report = "PIC.GIF is 4x2x2 bits and 2 bits/color with a global color map\n";

    support::RunResult r = run_with(tmp.path(), true);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
    EXPECT_TRUE(ends_with_or_at_menu(r.out, support::mode_menu(4, 2))) << r.out;

    // No temporary directory: the working directory holds the file, under no name.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    r = run_with(tmp.file("missing"), false);
    EXPECT_TRUE(ends_with_or_at_menu(r.out, support::mode_menu(4, 2))) << r.out;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"fixed6x8.fnt", "pic.gif"}));

    // Neither: the GIF can't be processed.
    ASSERT_EQ(chmod(dir.path().c_str(), root ? 0755 : 0555), 0);
    r = run_with(tmp.file("missing"), true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "Could not process GIF file...\n");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

TEST(PipelineRun, GifThatCantBeWrittenOutIsNotShown) {
    // A disk that fills up during the conversion: files may grow to 48 KB only, a 360 x 480
    // picture needs 173,584 bytes.
    support::ScratchDir dir, tmp(false);
    std::vector<uint8_t> pixels(360 * 480);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 7 % 251);
    dir.write("pic.gif", formats::screen("GIF87a", 360, 480, 0xF7) + formats::color_map(8) +
                             formats::image_at(0, 0, 360, 480) + "\x08" + formats::lzw_encode(pixels, 8) + ";");
    support::RunResult r = support::run(
        [&] {
            rlimit limit{48 * 1024, 48 * 1024};
            signal(SIGXFSZ, SIG_IGN);  // the write fails instead
            setenv("TMPDIR", tmp.path().c_str(), 1);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(97);
            char name[] = "pic.gif";
            load_picture(name);
        },
        {.cwd = dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "PIC.GIF is 360x480x8 bits and 8 bits/color with a global color map\n"
              " background color is 0\n"
              " image: start 0/0 pixels from left/top, is 360x480 sequential\n"
              "  code size = 8 bits\n"
              "  !could not write the .pix file\n"
              "  decompressed image = 172800 pixels\n"
              " file properly terminated\n\n"
              "Could not process GIF file...\n");
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST(PipelineRun, ReaderChosenByTheFilesOwnName) {
    // Folders whose names look like pictures of another kind.
    support::ScratchDir dir;
    for (const char* folder : {"holiday.gifs", "pics.lbm", "old.pcx", "x.pix"})
        ASSERT_TRUE(std::filesystem::create_directory(dir.file(folder)));
    dir.write("holiday.gifs/b.pix", small_pix(4, 4));
    dir.write("temp.pix", "precious");
    const struct {
        const char* name;
        std::string expected;  // after the banner
    } cases[] = {
        {"holiday.gifs/b.pix", support::mode_menu(4, 4)},
        {"pics.lbm/pic.pcx", "\nCan't find PICS.LBM/PIC.PCX ...\n"},
        {"old.pcx/x.pix", "Picture not found!!!"},
        {"x.pix/picture.jpg",
         "\nNot a valid file type...\n\nGIF, PCX, LBM, BBM and PIX formats are currently supported\n\n"},
        {"x.pix/b.lbmx", "\n\nUnable to load X.PIX/B.LBMX ...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunResult r = run_tolvar(dir, c.name, "", "close\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with(kBanner + c.expected)) << r.out;
    }
    EXPECT_EQ(dir.read("temp.pix"), "precious");
}

TEST(PipelineRun, MenuRedrawsUntilADigitFromOneToNine) {
    support::ScratchDir dir;
    // The largest picture that passes; its name typed in lower case is opened as typed.
    dir.write("big.pix", small_pix(360, 480));
    // ESC, letters, the digit 0, the neighbours of 1 and 9, a high byte that is '1' + 0x80, and
    // an extended key (0, then its scan code): each redraws the menu. Then the input ends.
    const std::string keys = std::string(
        "\x1b"
        "a"
        "Z"
        "0"
        "/"
        ":"
        "\xb1"
        "\0"
        "H",
        9);
    support::RunResult r = run_tolvar(dir, "big.pix", keys, "close\n");
    EXPECT_EQ(r.status, 0);
    std::string expected = kBanner;
    for (size_t i = 0; i < keys.size(); ++i)
        expected += support::mode_menu(360, 480) + "\n";
    expected += support::mode_menu(360, 480);
    // What follows the last prompt is the program's end on the closed input.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(r.out.find("Please select", expected.size()), std::string::npos);
}

TEST(PipelineRun, NoFontFileEndsAfterTheModeSwitch) {
    // A named pipe under the font's name is no font either: opening it would wait for a writer.
    for (bool pipe_in_its_place : {false, true}) {
        SCOPED_TRACE(pipe_in_its_place ? "named pipe" : "no file");
        support::ScratchDir dir(false);
        if (pipe_in_its_place) {
            ASSERT_EQ(mkfifo(dir.file("fixed6x8.fnt").c_str(), 0600), 0);
        }
        dir.write("pic.pix", small_pix(8, 8));
        support::RunOptions o = tolvar_options(dir, "pic.pix", "3", "close\n");
        support::search_font_only_in(dir, o);
        support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + support::mode_menu(8, 8) + "\n" + kNoFont);
    }
}

TEST(PipelineRun, FontIsTheFirstFoundFromTheCurrentDirectoryToTheProgramsOwn) {
    // The places in the order searched, as laid out by search_font_only_in (the program in bin).
    const std::vector<std::string> places = {".",  "data-home/tolvar", "data-a/tolvar", "data-b/tolvar", "share/tolvar",
                                             "bin"};
    std::string damaged(4100, '\0');
    damaged[2] = 17;  // rows per glyph beyond what the file holds
    const std::string good = support::read_file(TOLVAR_FONT_FILE);
    const std::string shown = "\n";  // the grab loop reached, then the end of the script
    const struct {
        std::map<std::string, std::string> fonts;  // place -> font file
        std::string expected;                      // after the mode menu's answer
    } cases[] = {
        {{}, kNoFont},
        {{{"bin", good}}, shown},
        {{{"share/tolvar", good}}, shown},
        {{{"data-b/tolvar", good}}, shown},
        {{{"data-a/tolvar", good}}, shown},
        {{{"data-home/tolvar", good}}, shown},
        {{{".", good}}, shown},
        // The first found is used even when damaged: each place comes before the next.
        {{{".", damaged}, {"data-home/tolvar", good}}, kDamagedFont},
        {{{"data-home/tolvar", damaged}, {"data-a/tolvar", good}}, kDamagedFont},
        {{{"data-a/tolvar", damaged}, {"data-b/tolvar", good}}, kDamagedFont},
        {{{"data-b/tolvar", damaged}, {"share/tolvar", good}}, kDamagedFont},
        {{{"share/tolvar", damaged}, {"bin", good}}, kDamagedFont},
        {{{"data-home/tolvar", good}, {"bin", damaged}}, shown},
    };
    for (const auto& c : cases) {
        std::string where;
        for (const auto& [place, font] : c.fonts)
            where += " " + place + (font == good ? "" : " (damaged)");
        SCOPED_TRACE("fonts in:" + where);
        support::ScratchDir dir(false);
        for (const auto& [place, font] : c.fonts) {
            std::filesystem::create_directories(dir.file(place));
            dir.write(place + "/fixed6x8.fnt", font);
        }
        dir.write("pic.pix", small_pix(8, 8));
        support::RunOptions o = tolvar_options(dir, "pic.pix", "1", "close\n");
        support::search_font_only_in(dir, o);
        support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + support::mode_menu(8, 8) + "\n" + c.expected);
    }
}

TEST(PipelineRun, FontSearchSkipsWhatIsNoPlainFileAndDefaultsToTheHomeDataDirectory) {
    support::ScratchDir dir(false);
    dir.write("pic.pix", small_pix(8, 8));
    support::RunOptions o = tolvar_options(dir, "pic.pix", "1", "close\n");
    support::search_font_only_in(dir, o);
    // Without XDG_DATA_HOME (or with a relative one, which the XDG rules ignore), the data
    // directory is ~/.local/share; a named pipe or a directory under the font's name is passed by.
    std::filesystem::create_directories(dir.file("home/.local/share/tolvar"));
    dir.write("home/.local/share/tolvar/fixed6x8.fnt", support::read_file(TOLVAR_FONT_FILE));
    ASSERT_EQ(mkfifo(dir.file("fixed6x8.fnt").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("data-a/tolvar/fixed6x8.fnt"));
    std::string damaged(4100, '\0');
    damaged[2] = 17;
    std::filesystem::create_directories(dir.file("relative/dir/tolvar"));
    dir.write("relative/dir/tolvar/fixed6x8.fnt", damaged);
    o.env["HOME"] = dir.file("home");
    for (const char* data_home : {"", "relative/dir"}) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + data_home);
        if (*data_home == '\0') {
            o.env.erase("XDG_DATA_HOME");
            o.unset_env.push_back("XDG_DATA_HOME");
        } else {
            o.env["XDG_DATA_HOME"] = data_home;
        }
        support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + support::mode_menu(8, 8) + "\n\n");
    }
}

TEST(PipelineRun, DamagedFontFileEndsBeforeAnyTextIsDrawn) {
    // Glyph records taller than the 4100-byte layout holds would be read past the buffer.
    for (auto [height, width] : {std::pair{17, 6}, std::pair{16, 0}}) {
        support::ScratchDir dir(false);
        std::string font(4100, '\0');
        font[0] = 32;
        font[2] = static_cast<char>(height);
        font[3] = static_cast<char>(width);
        dir.write("fixed6x8.fnt", font);
        dir.write("pic.pix", small_pix(8, 8));
        support::RunResult r = run_tolvar(dir, "pic.pix", "1", "close\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + support::mode_menu(8, 8) + "\n" + kDamagedFont)
            << height << " rows, width " << width;
    }
}

TEST(PipelineRun, BundledSampleIsShownWithItsPalette) {
    support::ScratchDir dir;
    std::string sample = support::read_file(std::string(TOLVAR_SOURCE_DIR) + "/assets/sample.pix");
    ASSERT_EQ(sample.size(), 784u + 320 * 200);
    dir.write("sample.pix", sample);
    support::RunResult r = run_tolvar(dir, "sample.pix", "4", "dump frame.ppm\nclose\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + support::mode_menu(320, 200) + "\n\n");

    // Mode 3, 360 x 240: the picture at the top left, colour 0 around it.
    support::Image frame = support::parse_ppm(dir.read("frame.ppm"));
    ASSERT_EQ(frame.width, 360);
    ASSERT_EQ(frame.height, 240);
    auto shown = [&](uint8_t index) {
        auto c = [&](int k) { return uint32_t(pc::vga::widen(static_cast<uint8_t>(sample[16 + 3 * index + k]))); };
        return c(0) << 16 | c(1) << 8 | c(2);
    };
    auto expected = [&](int x, int y) {
        return shown(x < 320 && y < 200 ? static_cast<uint8_t>(sample[784 + y * 320 + x]) : 0);
    };
    const support::Area grab_rectangle{148, 83, 8, 5};
    long wrong = support::wrong_pixels(frame, frame.width, frame.height, expected, grab_rectangle);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
