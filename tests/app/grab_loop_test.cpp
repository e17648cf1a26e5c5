// The grabber driven as a user would: the real binary on a known 320 x 200 picture in mode 1,
// the menu answered on standard input, keys and mouse played by the headless host from a
// script, and the frames it shows compared pixel for pixel with the picture and what the
// grabber should have drawn over it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen.h"
#include "support/run.h"
#include "support/sprites.h"
#include "support/texts.h"
#include "support/xvfb.h"

namespace {

using namespace app_test;

// Mode 1: 320 x 200, so the dialog area's corner (MX, MY) is (100, 50).
constexpr int kMX = 100, kMY = 50;

// The digit that answers the menu is not expected in the output: the line break after the menu
// text is all that stands for the answer.
const std::string kMenu = support::mode_menu(320, 200) + "\n";
// The banner, the menu and its answer, then the single line break of the orderly end.
const std::string kOutput = support::kBanner + kMenu + "\n";

using Want = std::function<void(Screen&)>;

// The rectangle's outline at (x, y), and nothing else over the picture.
Want R(int x, int y, int w = 20, int h = 30) {
    // The lambdas here capture by value because they run long after the factory has returned, when
    // play() compares the frames. The default size of 20 x 30 is what the grabber uses when the
    // command line names none, and the corner starts at (150, 85) whatever the size.
    return [=](Screen& s) { outline(s, x, y, w, h); };
}
// The outline with the resize label under or over it.
Want RL(int x, int y, int w, int h, int label_y, int box, const std::string& size) {
    // The caller works out where the label goes. Below the rectangle it is y + h + 1, so 85 + 30 +
    // 1 = 116; above it is y - 8, so 162 - 8 = 154. The box grows by 6 pixels a character on top
    // of 3: "4x1" gives 21, "20x30" 33 and "100x100" 45.
    return [=](Screen& s) {
        outline(s, x, y, w, h);
        size_label(s, x, label_y, box, size);
    };
}
// A plain value and not a factory, since the box sits at the dialog area's corner wherever the
// rectangle is. No outline is expected beside it.
const Want HELP = [](Screen& s) { help_box(s, kMX, kMY); };
Want SAVED(const std::string& name) {
    return [=](Screen& s) { saved_box(s, kMX, kMY, name); };
}
// A sprite drawn with its corner at (x, y), without an outline.
Want SPRITE(int x, int y, const std::string& pbm, bool masked = false) {
    // The argument pbm is the whole content of a sprite file, header included, so the size comes
    // with it. With masked set, pixels of colour 0 leave the picture as it is.
    return [=](Screen& s) { bitmap(s, x, y, pbm, masked); };
}

// One run of the program. The script needs no ESC at its end: play() adds none, and still expects
// status 0 and the usual output when the steps run out.
struct Scenario {
    // Only the pointer is kept, so a text built at run time has to outlive the call of play().
    const char* what;
    std::string script;                   // headless steps; a line "dump" keeps the frame shown at that moment
    std::vector<Want> wants;              // one per dump
    // Added after the arguments that scripted_grab() sets; left empty, the rectangle is 20 x 30.
    std::vector<std::string> sizes = {};  // sprite width and height on the command line
};

// Runs the grabber in dir on the test picture with the scenario's steps and checks every frame
// kept and the program's output.
void play(const support::ScratchDir& dir, const Scenario& c) {
    SCOPED_TRACE(c.what);
    dir.write("pic.pix", picture_pix());
    std::string script;
    // Counts the dumps and names their files: the first bare "dump" becomes a dump to frame0.ppm
    // in the directory, the second to frame1.ppm. The same numbers index wants further down, so
    // the order of the expectations is the order of the dumps.
    int dumps = 0;
    std::istringstream lines(c.script);
    for (std::string line; std::getline(lines, line);)
        script += line == "dump" ? "dump " + dir.file("frame" + std::to_string(dumps++) + ".ppm") + "\n" : line + "\n";
    dir.write("steps.txt", script);
    // Checked before the program runs, because the loop over the frames indexes wants by the
    // number of dumps. A failure leaves play() only; the caller goes on with its next statement.
    ASSERT_EQ(static_cast<size_t>(dumps), c.wants.size()) << "one expectation per dump";

    support::RunOptions o = support::scripted_grab(dir);
    o.args.insert(o.args.end(), c.sizes.begin(), c.sizes.end());
    o.timeout_ms = 20000;
    const support::RunResult r = support::run(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    // Both streams are compared whole, so a stray message or a second line break at the end fails
    // the scenario even if its frames are right.
    EXPECT_EQ(r.out, kOutput);
    EXPECT_EQ(r.err, "");

    for (int i = 0; i < dumps; ++i) {
        const support::Image shot = support::parse_ppm(dir.read("frame" + std::to_string(i) + ".ppm"));
        // A fresh picture for each frame: an expectation draws on what it is given, and what one
        // frame shows must not carry over into the next.
        Screen want = picture();
        c.wants[i](want);
        EXPECT_EQ(difference(from_image(shot), want), "") << "frame " << i;
    }
}

// Each scenario gets a directory of its own, because the sprite files found there decide which
// number a save takes and what a load shows. A file left by one scenario would change the next.
void play_all(const std::vector<Scenario>& cases) {
    for (const Scenario& c : cases) {
        support::ScratchDir dir;
        play(dir, c);
    }
}

// A sprite file of w x h pixels whose pixels run through the colours from `first`, colour 0
// (transparent when masked) in every third pixel.
std::string made_sprite(int w, int h, int first) {
    return support::sprite_file(w, h, [&](int x, int y) {
        // The pixel's index row by row. For first = 20, index 3 gives 0, index 4 gives 24 and
        // index 50 gives 20 again. The colours reach at most first + 49, so first must not exceed
        // 206 for them to fit a byte.
        const int i = y * w + x;
        return i % 3 == 0 ? 0 : first + i % 50;
    });
}

// The letters H, K, M and P have the character codes 72, 75, 77 and 80, which are the scan codes
// of Up, Left, Right and Down, so both forms of a step are played. An arrow moves by 1 pixel; with
// Alt it is 8 across and 6 up or down.
TEST(GrabLoop, KeysAndMouseMoveTheRectangleWithinTheScreen) {
    // The corner stays within x 0 to 300 and y 0 to 170, which is 320 - 20 and 200 - 30. The mouse
    // is stopped at these edges, but a key step that would cross one is refused whole, not
    // shortened: from x = 295 Alt+Right would reach 303 and does nothing, while from 292 it lands
    // on 300.
    play_all({
        {"H with y > 0 moves up and shows no help", "text H\ndump", {R(150, 84)}},
        {"Up", "ext 72\ndump", {R(150, 84)}},
        {"K and Left", "text K\ndump\next 75\ndump", {R(149, 85), R(148, 85)}},
        {"M and Right", "text M\ndump\next 77\ndump", {R(151, 85), R(152, 85)}},
        {"P and Down", "text P\ndump\next 80\ndump", {R(150, 86), R(150, 87)}},
        {"Alt+arrows",
         "ext 152\ndump\next 155\ndump\next 157\ndump\next 160\ndump",
         {R(150, 79), R(142, 79), R(150, 79), R(150, 85)}},
        {"the mouse moves the corner", "move 7 -3\ndump", {R(157, 82)}},
        {"motion in pieces closer together than a mouse sample ends where it does whole",
         "move 3 -1\npause 1\nmove 4 -2\ndump",
         {R(157, 82)}},
        {"motion past the edge and back within a sample ends where it did step by step",
         "move 200 0\npause 1\nmove -10 0\npause 1\nmove 0 3\ndump",
         {R(290, 88)}},
        {"Right at x = W - DX does nothing", "move 500 0\ndump\next 77\ndump", {R(300, 85), R(300, 85)}},
        {"Alt+Right 5 pixels from the edge is refused, Right still moves",
         "move 145 0\next 157\ndump\next 77\ndump",
         {R(295, 85), R(296, 85)}},
        {"Alt+Right 8 pixels from the edge moves", "move 142 0\next 157\ndump", {R(300, 85)}},
        {"Alt+Up at y = 5 is refused, at 6 it moves",
         "move 0 -80\next 152\ndump\next 80\next 152\ndump",
         {R(150, 5), R(150, 0)}},
        {"Alt+Left at x = 7 is refused, at 8 it moves",
         "move -143 0\next 155\ndump\next 77\next 155\ndump",
         {R(7, 85), R(0, 85)}},
        {"Alt+Down at H - DY - 5 is refused, one higher it moves",
         "move 0 80\next 160\ndump\next 72\next 160\ndump",
         {R(150, 165), R(150, 170)}},
        {"Down at H - DY does nothing", "move 0 500\next 80\ndump", {R(150, 170)}},
        {"Left at x = 0 does nothing", "move -500 0\next 75\ndump", {R(0, 85)}},
        {"the middle button held: movement does not move the rectangle",
         "down middle\nmove 5 5\ndump\nup middle\nmove 1 0\ndump",
         {R(150, 85), R(151, 85)}},
        {"left and right held together only redraw", "down left\ndown right\nidle 3\ndump", {R(150, 85)}},
    });
}

// Code 72 means Up while there is room above and help at y = 0. The key that closes the box still
// does its own work, which is why Down leaves the rectangle at y = 1. Alt+F1 has scan code 104,
// the code of 'h'.
TEST(GrabLoop, TheTopEdgeTurnsUpIntoHelp) {
    play_all({
        {"Up at y = 0 opens the help, which the next key closes",
         "move 0 -100\ndump\next 72\ndump\next 80\ndump",
         {R(150, 0), HELP, R(150, 1)}},
        {"H at y = 0 too", "move 0 -100\ntext H\ndump", {HELP}},
        {"Alt+F1 acts as h", "ext 104\ndump", {HELP}},
    });
}

// The event that closes the box is not swallowed: S goes on to save, Right to move, a second h to
// open the help again, and a left press to start a drag, hence the size label in those frames.
// With both buttons down the box stays until the right one is let go.
TEST(GrabLoop, HelpBox) {
    play_all({
        {"the right button opens it; it stays while held and after; a left click closes it and drags",
         "down right\ndump\nup right\ndump\ndown left\ndump\nup left\ndump",
         {HELP, HELP, RL(150, 85, 20, 30, 116, 33, "20x30"), R(150, 85)}},
        {"left and right together do not close it; left alone does",
         "down right\ndown left\ndump\nup right\ndump",
         {HELP, RL(150, 85, 20, 30, 116, 33, "20x30")}},
        {"h closes it and opens it again", "text h\ntext h\ndump", {HELP}},
        {"a right click that the window hands over in one go opens it too", "click right\ndump", {HELP}},
        {"and such a left click closes it", "text h\nclick left\ndump", {R(150, 85)}},
        {"the key that closes it is the next event", "text h\ndump\ntext S\ndump", {HELP, SAVED("PBM001.PBM")}},
        {"the rectangle is back after it, wherever it was", "move -150 -85\ntext h\next 77\ndump", {R(1, 0)}},
    });
}

// The line break itself is checked inside play(), which compares the output with kOutput; the
// cases here add that nothing after the ESC takes effect.
TEST(GrabLoop, EscEndsWithASingleLineBreak) {
    // What follows the ESC is never played: its S would save one sprite more.
    const struct {
        const char* what;
        const char* script;
        // The file that the S after the ESC would write. In the last case the first S has already
        // taken 001, so it is 002.
        const char* not_saved;
    } cases[] = {
        {"ESC first", "key 27\ntext S", "PBM001.PBM"},
        {"ESC closing the help", "text h\nkey 27\ntext S", "PBM001.PBM"},
        {"ESC closing the saved box", "text S\nkey 27\ntext S", "PBM002.PBM"},
    };
    for (const auto& c : cases) {
        support::ScratchDir dir;
        // No dump in these scripts, hence no expectations.
        play(dir, {c.what, c.script, {}});
        EXPECT_FALSE(dir.exists(c.not_saved)) << c.what;
    }
}

TEST(GrabLoop, SavedBoxAndNumbering) {
    {
        support::ScratchDir dir;
        play(dir, {"a save shows the box; S dismisses it and saves again; the outline comes back",
                   "text S\ndump\ntext S\ndump\ntext K\ndump",
                   {SAVED("PBM001.PBM"), SAVED("PBM002.PBM"), R(149, 85)}});
        EXPECT_EQ(dir.read("PBM001.PBM"), grab(150, 85, 20, 30));
        // The second S comes while the box of the first is still on the screen, and the rectangle
        // has not moved, so both files must hold the same bytes of the bare picture.
        EXPECT_EQ(dir.read("PBM002.PBM"), grab(150, 85, 20, 30));
    }
    {
        // Delete is scan code 83, 'S'; Ctrl+Left is 115, 's'.
        support::ScratchDir dir;
        play(dir,
             {"Delete and Ctrl+Left save", "ext 83\ndump\next 115\ndump", {SAVED("PBM001.PBM"), SAVED("PBM002.PBM")}});
    }
    {
        support::ScratchDir dir;
        // The sprites differ in size and colours, so a frame tells which file was loaded. Only 004
        // and 006 look alike, both being saves of the same area.
        const std::string s1 = made_sprite(8, 2, 20), s2 = made_sprite(12, 3, 80), s3 = made_sprite(4, 5, 140),
                          s5 = made_sprite(16, 4, 180);
        dir.write("PBM001.PBM", s1);
        dir.write("PBM002.PBM", s2);
        dir.write("PBM003.PBM", s3);
        dir.write("PBM005.PBM", s5);
        const std::string under = grab(150, 85, 20, 30);
        // A save takes the lowest free number: 004 first, then 006, as 005 exists. Loading starts
        // at 001 and, after 006, the seventh load wraps round to 001.
        play(dir,
             {"with 001 to 003 and 005, saves write 004 and 006; loads cycle through all six",
              "text S\ndump\ntext S\ndump\ntext l\ndump\ntext l\ndump\ntext l\ndump\ntext l\ndump\n"
              "text l\ndump\ntext l\ndump\ntext l\ndump",
              {SAVED("PBM004.PBM"), SAVED("PBM006.PBM"), SPRITE(150, 85, s1), SPRITE(150, 85, s2), SPRITE(150, 85, s3),
               SPRITE(150, 85, under), SPRITE(150, 85, s5), SPRITE(150, 85, under), SPRITE(150, 85, s1)}});
        EXPECT_EQ(dir.read("PBM004.PBM"), under);
        // The file that was there before has to survive the saves on either side of it.
        EXPECT_EQ(dir.read("PBM005.PBM"), s5);
        EXPECT_EQ(dir.read("PBM006.PBM"), under);
    }
    {
        support::ScratchDir dir;
        dir.write("PBM002.PBM", made_sprite(8, 2, 20));
        // Counting starts at 001 and stops at the first gap, so a lone 002 is not seen. Once the
        // save has filled 001, the next L shows that one.
        play(dir, {"with only 002 nothing is counted: L only redraws, the save writes 001",
                   "text L\ndump\ntext S\ntext L\ndump",
                   {R(150, 85), SPRITE(150, 85, grab(150, 85, 20, 30))}});
        EXPECT_EQ(dir.read("PBM001.PBM"), grab(150, 85, 20, 30));
    }
}

// Alt+L has scan code 38, the code of '&', so the two share the masked drawing, while L and l draw
// colour 0 as well.
TEST(GrabLoop, LoadKeys) {
    play_all({
        {"with no sprite files L, l, Alt+L and & only redraw",
         "text L\ndump\ntext l\ndump\next 38\ndump\ntext &\ndump",
         {R(150, 85), R(150, 85), R(150, 85), R(150, 85)}},
    });
    // 8 x 6 pixels make a file of 2 + 48 = 50 bytes. Cut at 26, it keeps the header and two of the
    // four plane blocks of 12 bytes; the expectation puts 24 zero bytes in place of the other two.
    const std::string sprite = made_sprite(8, 6, 30);
    // The header bytes are 0x28 too, which is 40, while from the corner (300, 170) just 20 columns
    // and 30 rows are left on the screen. The step after the load has to clean up all that was
    // drawn.
    const std::string large(2 + 4 * 25 * 100, '\x28');
    const struct {
        std::string file;  // PBM001.PBM
        Scenario scenario;
    } cases[] = {
        {sprite,
         {"& and Alt+L draw it masked, L plainly; the next event puts the picture back",
          "text &\ndump\next 38\ndump\ntext L\ndump\ntext l\ndump\ntext K\ndump",
          {SPRITE(150, 85, sprite, true), SPRITE(150, 85, sprite, true), SPRITE(150, 85, sprite),
           SPRITE(150, 85, sprite), R(149, 85)}}},
        {large,
         {"a sprite larger than the room is drawn, and taken away whole",
          "move 500 500\ntext L\ntext K\ndump",
          {R(299, 170)}}},
        {sprite.substr(0, 26),
         {"a short file loaded first shows colour 0 for the bytes it lacks",
          "text L\ndump",
          {SPRITE(150, 85, sprite.substr(0, 26) + std::string(24, '\0'))}}},
    };
    for (const auto& c : cases) {
        support::ScratchDir dir;
        dir.write("PBM001.PBM", c.file);
        play(dir, c.scenario);
    }
}

// The width changes by 4 and the height by 1, with Alt by 8 and 6, between 4 x 1 and 100 x 100 and
// never past the screen's right edge. The label needs 9 free rows below: at y = 161 the rectangle
// ends at 191 and leaves 9, at y = 162 it leaves 8 and the label moves above.
TEST(GrabLoop, ResizeByKeys) {
    play_all({
        {"R shows the label below; arrows change the size",
         "text R\ndump\next 77\ndump\next 80\ndump\next 75\ndump\next 72\ndump",
         {RL(150, 85, 20, 30, 116, 33, "20x30"), RL(150, 85, 24, 30, 116, 33, "24x30"),
          RL(150, 85, 24, 31, 117, 33, "24x31"), RL(150, 85, 20, 31, 117, 33, "20x31"),
          RL(150, 85, 20, 30, 116, 33, "20x30")}},
        {"Alt+arrows change it faster",
         "text R\next 157\next 160\ndump\next 155\next 152\ndump",
         {RL(150, 85, 28, 36, 122, 33, "28x36"), RL(150, 85, 20, 30, 116, 33, "20x30")}},
        {"r ends it at the next event, which the grab loop handles",
         "text R\next 77\ntext r\ndump\ntext K\ndump",
         {RL(150, 85, 24, 30, 116, 33, "24x30"), R(149, 85, 24, 30)}},
        {"a mouse movement only ends it", "text R\ntext r\nmove 3 3\ndump", {R(150, 85)}},
        {"the mouse window fits the new size afterwards",
         "text R\next 77\next 77\ntext r\ntext M\nmove 500 0\ndump",
         {R(292, 85, 28, 30)}},
        {"the smallest size: 4x1 on a 21-pixel box, and no smaller",
         "text R\ndump\next 75\next 72\ndump",
         {RL(150, 85, 4, 1, 87, 21, "4x1"), RL(150, 85, 4, 1, 87, 21, "4x1")},
         {"4", "1"}},
        {"the largest size: 100x100 on a 45-pixel box, and no larger",
         "text R\ndump\next 77\next 80\ndump",
         {RL(150, 85, 100, 100, 186, 45, "100x100"), RL(150, 85, 100, 100, 186, 45, "100x100")},
         {"100", "100"}},
        {"one narrow side: 8x100 on a 33-pixel box",
         "text R\ndump",
         {RL(150, 85, 8, 100, 186, 33, "8x100")},
         {"8", "100"}},
        {"9 rows left below: the label goes below",
         "move 0 76\ntext R\ndump",
         {RL(150, 161, 20, 30, 192, 33, "20x30")}},
        {"8 rows left below: the label goes above",
         "move 0 77\ntext R\ndump",
         {RL(150, 162, 20, 30, 154, 33, "20x30")}},
        {"at the right edge nothing makes it wider",
         "move 500 0\ntext R\next 77\next 157\ndump",
         {RL(300, 85, 20, 30, 116, 33, "20x30")}},
        {"4 pixels short of the edge it grows once",
         "move 146 0\ntext R\next 77\ndump\next 77\ndump",
         {RL(296, 85, 24, 30, 116, 33, "24x30"), RL(296, 85, 24, 30, 116, 33, "24x30")}},
    });
}

// A drag counts the direction of a motion, not its length: 4 to the right adds 4 pixels, and 2 to
// the left takes 4 away again. The mouse is held at the rectangle's corner, so at x = 0 it has no
// room to move left and the width cannot shrink that way.
TEST(GrabLoop, ResizeByDragging) {
    play_all({
        {"the left button drags the size, both sides in one step, until it is let go",
         "down left\ndump\nmove 4 1\ndump\nmove -2 -1\ndump\nup left\ndump",
         {RL(150, 85, 20, 30, 116, 33, "20x30"), RL(150, 85, 24, 31, 117, 33, "24x31"),
          RL(150, 85, 20, 30, 116, 33, "20x30"), R(150, 85)}},
        {"at x = 0 dragging left cannot shrink it, a key can",
         "move -500 0\ndown left\nmove -5 0\ndump\nup left\n"
         "text R\next 75\ndump",
         {RL(0, 85, 20, 30, 116, 33, "20x30"), RL(0, 85, 16, 30, 116, 33, "16x30")}},
        {"entered on R, the left button ends it and starts a drag",
         "text R\next 77\ndown left\ndump\nmove 4 0\ndump\nup left\ndump",
         {RL(150, 85, 24, 30, 116, 33, "24x30"), RL(150, 85, 28, 30, 116, 33, "28x30"), R(150, 85, 28, 30)}},
    });
}

// Run without play(), which sets no extra environment and insists on an empty error stream.
TEST(MouseRate, AValueOutsideTheRangeIsIgnoredWithOneLine) {
    const std::string line =
        "tolvar: TOLVAR_MOUSE_RATE is not a whole number from 10 to 500; the mouse reports 100 times a second\n";
    const struct {
        const char* rate;
        // 9 and 501 lie just outside the range, and 500 is still inside it. An empty value counts
        // as none given and brings no message.
        bool complains;
    } cases[] = {{"40", false}, {"500", false}, {"", false}, {"9", true}, {"501", true}, {"fast", true}};
    for (const auto& c : cases) {
        support::ScratchDir dir;
        dir.write("pic.pix", picture_pix());
        dir.write("steps.txt", "move 5 5\nkey 27\n");
        support::RunOptions o = support::scripted_grab(dir);
        o.env["TOLVAR_MOUSE_RATE"] = c.rate;
        const support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 0) << c.rate;
        // A refused rate must not stop the program: status and standard output are the same as
        // with a good one.
        EXPECT_EQ(r.out, kOutput) << c.rate;
        EXPECT_EQ(r.err, c.complains ? line : "") << c.rate;
    }
}

// A sprite file is the planar bitmap of the area under the rectangle: the header, then the four
// plane blocks in order, each the rows of every fourth column.
TEST(SpriteFileBytes, AGrabHoldsExactlyThePictureUnderTheRectangle) {
    const std::vector<support::Grab>& cases = support::grabs();
    for (const auto& c : cases) {
        support::ScratchDir dir;
        const std::string at = std::to_string(c.x) + "," + std::to_string(c.y);
        // The moves are joined directly to the next step, so when there are any they must end in a
        // line break.
        play(dir, {at.c_str(), c.moves + "text S\nkey 27", {}, c.sizes});
        const std::string file = dir.read("PBM001.PBM");
        // The four plane blocks hold a quarter of the pixels each, one byte a pixel, so a 20 x 30
        // grab takes 2 + 600 = 602 bytes.
        EXPECT_EQ(file.size(), 2u + static_cast<size_t>(c.w) * c.h) << at;
        EXPECT_EQ(file, grab(c.x, c.y, c.w, c.h)) << at;
    }
}

}  // namespace
