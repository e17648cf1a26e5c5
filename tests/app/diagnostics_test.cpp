// The one list of messages (messages/messages.h) held against the manual pages that explain them
// and against what the programs print: every message of the list is in its page's DIAGNOSTICS,
// and the ones that a test can bring about come out of the real binaries as listed.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "support/formats.h"
#include "support/require.h"
#include "support/run.h"

namespace {

const std::string kSource = TOLVAR_SOURCE_DIR;

// A message as a pattern: each %s, %d or %ld stands for anything on the line; in a page, where
// lines are filled, a run of line breaks is one blank and the leading and trailing ones are gone.
std::regex pattern(std::string message, bool as_in_a_page) {
    if (as_in_a_page) {
        message = std::regex_replace(message, std::regex("^\n+|\n+$"), "");
        message = std::regex_replace(message, std::regex("\n+"), " ");
    }
    const std::string escaped = std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    return std::regex(std::regex_replace(escaped, std::regex("%l?[sd]"), "[^\n]+?"));
}

// The page as man shows it, one line of text: no hyphenation, no line breaks inside a paragraph,
// and the typographic hyphens and quotes back to the plain characters the programs print.
std::string rendered_page(const std::string& name) {
    support::RunOptions groff;
    groff.program = "/usr/bin/groff";
    groff.args = {"-t", "-man", "-Tutf8", "-P-cbou", "-rLL=1000n", "-rHY=0", kSource + "/man/" + name + ".1"};
    const support::RunResult r = support::run(groff);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = r.out;
    for (const auto& [fancy, plain] : std::vector<std::pair<std::string, std::string>>{
             {"\u2010", "-"}, {"\u2212", "-"}, {"\u2019", "'"}, {"\u2018", "'"}, {"\u201c", "\""}, {"\u201d", "\""}})
        text = std::regex_replace(text, std::regex(fancy), plain);
    return std::regex_replace(text, std::regex(" *\n *"), " ");
}

TEST(Diagnostics, EveryListedMessageIsExplainedInItsManualPage) {
    TOLVAR_REQUIRE_TOOL("/usr/bin/groff", "groff-base");
    for (const char* page : {"tolvar", "tolvar-sheet"}) {
        const std::string text = rendered_page(page);
        EXPECT_NE(text.find(" EXIT STATUS "), std::string::npos) << page;
        const size_t section = text.find(" DIAGNOSTICS ");
        ASSERT_NE(section, std::string::npos) << page;
        // The section and what follows it: the sections after it explain no message.
        const std::string diagnostics = text.substr(section);
        for (const msg::Diagnostic& d : msg::kDiagnostics) {
            if (std::string(d.page) != page) continue;
            EXPECT_TRUE(std::regex_search(diagnostics, pattern(d.text, true))) << page << ": " << d.text;
        }
    }
}

struct Provoked {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;  // made in the directory first
    std::vector<const char*> said;                           // in this order, on stdout and stderr
    std::string program = TOLVAR_BIN;
    std::map<std::string, std::string> env = {};
};

std::string pix(int w, int h) {
    return formats::standard_pix(w, h, std::vector<uint8_t>(768, 0), std::vector<uint8_t>(size_t(w) * h, 1));
}

// The real binaries brought to each message that a file or a command line can bring about. A
// picture that is shown runs headless on an empty script, with no font anywhere it is looked for.
TEST(Diagnostics, TheProgramsPrintTheListedMessages) {
    const std::string iff_form = "FORM" + formats::be32(4);
    const std::vector<Provoked> cases = {
        {"unknown type", {"pic.jpg"}, {{"pic.jpg", "x"}}, {msg::kUnknownType, msg::kKnownTypes}},
        {"PIX missing", {"none.pix"}, {}, {msg::kPixNotFound}},
        {"PIX without PX", {"bad.pix"}, {{"bad.pix", "XX123456"}}, {msg::kPixInvalid}},
        {"PIX of size 0", {"empty.pix"}, {{"empty.pix", formats::pix_header(0, 7)}}, {msg::kPictureNotLoaded}},
        {"PIX too big", {"big.pix"}, {{"big.pix", formats::pix_header(361, 200)}}, {msg::kTooBig}},
        {"PCX missing", {"none.pcx"}, {}, {msg::kPcxNotFound}},
        {"PCX of another kind", {"bad.pcx"}, {{"bad.pcx", std::string(200, 'x')}}, {msg::kPcxInvalid}},
        {"GIF missing", {"none.gif"}, {}, {msg::kGifNotProcessed}},
        {"GIF89a", {"new.gif"}, {{"new.gif", formats::screen("GIF89a", 8, 8, 0) + ";"}}, {msg::kPixInvalid}},
        {"IFF missing", {"none.lbm"}, {}, {msg::kIffNotLoaded}},
        {"IFF not FORM",
         {"bad.lbm"},
         {{"bad.lbm", "LIST" + std::string(8, '\0')}},
         {msg::kIffInvalidForm, msg::kIffNotLoaded}},
        {"IFF planar", {"ilbm.lbm"}, {{"ilbm.lbm", iff_form + "ILBM"}}, {msg::kIffNotPbm, msg::kIffNotLoaded}},
        {"IFF without BODY", {"cut.lbm"}, {{"cut.lbm", iff_form + "PBM "}}, {msg::kIffNoPicture, msg::kIffNotLoaded}},
        {"IFF BODY first",
         {"body.bbm"},
         {{"body.bbm", iff_form + "PBM BODY" + formats::be32(0)}},
         {msg::kIffNoHeader, msg::kIffNotLoaded}},
        {"no font", {"pic.pix"}, {{"pic.pix", pix(8, 8)}}, {msg::kFontNotFound}},
        {"script missing",
         {"pic.pix"},
         {{"pic.pix", pix(8, 8)}},
         {msg::kScriptRefused},
         TOLVAR_BIN,
         {{"TOLVAR_SCRIPT", "/nonexistent/steps.txt"}}},
        {"mouse rate",
         {"pic.pix"},
         {{"pic.pix", pix(8, 8)}},
         {msg::kNotAWholeNumber},
         TOLVAR_BIN,
         {{"TOLVAR_MOUSE_RATE", "fast"}}},
        {"sheet option", {"-s", "99"}, {}, {msg::kSheetUsage}, TOLVAR_SHEET_BIN},
        {"sheet without sprites", {}, {}, {msg::kSheetNoRun}, TOLVAR_SHEET_BIN},
        {"sheet of a damaged sprite",
         {"PBM001.PBM"},
         {{"PBM001.PBM", "x"}},
         {msg::kSheetSkipped, msg::kSheetNoSpriteGiven},
         TOLVAR_SHEET_BIN},
        {"sheet picture",
         {"-p", "none.pix", "PBM001.PBM"},
         {{"PBM001.PBM", std::string("\1\1", 2) + "abcd"}},
         {msg::kPixNotFound, msg::kSheetPictureUnread},
         TOLVAR_SHEET_BIN},
        {"sheet over a sprite",
         {"-o", "PBM001.PBM", "PBM001.PBM"},
         {{"PBM001.PBM", std::string("\1\1", 2) + "abcd"}},
         {msg::kSheetWouldReplace},
         TOLVAR_SHEET_BIN},
        {"sheet nowhere",
         {"-o", "/nonexistent/sheet.png", "PBM001.PBM"},
         {{"PBM001.PBM", std::string("\1\1", 2) + "abcd"}},
         {msg::kSheetNotWritten},
         TOLVAR_SHEET_BIN},
    };
    for (const Provoked& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir(false);
        dir.write("steps.txt", "");
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        support::RunOptions o;
        o.program = c.program;
        o.args = c.args;
        o.input = "1";
        o.cwd = dir.path();
        o.env = {{"TOLVAR_SCRIPT", dir.file("steps.txt")}};
        for (const auto& [name, value] : c.env)
            o.env[name] = value;
        if (c.program == TOLVAR_BIN) support::search_font_only_in(dir, o);
        o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "TOLVAR_NOMOUSE"};
        const support::RunResult r = support::run(o);
        std::string said = r.out + r.err;
        for (const char* message : c.said) {
            std::smatch found;
            EXPECT_TRUE(std::regex_search(said, found, pattern(message, false))) << message << "\nin:\n" << said;
            if (!found.empty()) said = found.suffix();
        }
    }
}

}  // namespace
