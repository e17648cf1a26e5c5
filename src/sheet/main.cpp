// tolvar-sheet: the command line, the picture's palette, and what goes out.
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "companion/companion.h"
#include "companion/outputs.h"
#include "loaders/picture.h"
#include "messages/messages.h"
#include "platform/host/env.h"
#include "platform/host/names.h"
#include "platform/pc/vga.h"
#include "sheet/sheet.h"
#include "sprite/files.h"

namespace {

constexpr int kEverySprite = 0, kSomeSkipped = 1, kNothingWritten = 2;
constexpr long kLargestSheet = 1L << 28;  // pixels; far beyond any sheet worth looking at

void help() {
    printf(
        "Usage: tolvar-sheet [-p PICTURE] [-o OUT.png] [-c COLUMNS] [-s SCALE] [-t] [-e] [SPRITE ...]\n"
        "       tolvar-sheet --manifest CUT.json [-p PICTURE] [-o OUT.png] [-s SCALE] [-t] [-e]\n"
        "Lays Tolvar's sprite files out on one indexed PNG, in file order, left to right.\n"
        "With no SPRITE, the run PBM001.PBM, PBM002.PBM, ... of the current directory.\n"
        "With --manifest, the sprites of a tolvar-cut JSON manifest where they were cut, on\n"
        "a picture of the size cut, its transparent index where nothing was cut.\n"
        "\n"
        "  -p PICTURE  take the palette from this picture (GIF87a, GIF89a, PCX, LBM/BBM, PIX\n"
        "              or indexed PNG, up to 16384x16384) or palette file (768 bytes of\n"
        "              6-bit values, JASC-PAL, .gpl, .hex); without it, the manifest's\n"
        "              palette or picture, else the VGA's default 256-colour palette\n"
        "  -o OUT.png  the sheet (default sheet.png)\n"
        "  -c COLUMNS  sprites to a row (default: as many as fit in 640 pixels)\n"
        "  -s SCALE    enlarge every pixel 1 to 16 times (default 1)\n"
        "  -t          colour 0 transparent (with --manifest, its transparent index)\n"
        "  -e          also each sprite as its own PNG beside it (PBM001.PBM gives PBM001.png)\n"
        "      --manifest CUT.json  lay the sprites out as the cut's JSON manifest says\n"
        "      --help     show this help\n"
        "      --version  show the version\n"
        "\n"
        "Each sprite put out is listed on standard output with its size, each one skipped on\n"
        "standard error. Exit status: 0 every sprite went out, 1 some were skipped, 2 nothing\n"
        "could be written.\n");
}

// Says what is wrong with the command line; the status to end with.
int bad_usage(const std::string& what) {
    fprintf(stderr, msg::kSheetUsage, what.c_str());
    return kNothingWritten;
}

bool whole_number(const char* text, int low, int high, const char* option, int& value) {
    if (host::env::parse_whole(text, low, high, value)) return true;
    bad_usage(std::string(option) + " wants a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not '" + host::shown_name(text) + "'");
    return false;
}

// What goes to standard output, checked to its end.
companion::StandardOutput g_out;

int with_listing_checked(int status) {
    const int error = g_out.finish();
    if (error == 0) return status;
    fprintf(stderr, msg::kSheetListingNotWritten, strerror(error));
    return status == kEverySprite ? kSomeSkipped : status;
}

// The palette of the picture or palette file into dac; why on stderr when it can't be had.
bool picture_palette(const std::string& name, uint8_t* dac) {
    palette::Palette palette;
    if (!companion::read_palette("tolvar-sheet", name, palette)) return false;
    std::memcpy(dac, palette.rgb, 768);
    return true;
}

// A file read (the picture, or a sprite given or found, whether it could be used or not), named
// as it is when an output would replace it.
using Inputs = companion::FilesRead;

// What the file at path is among the inputs, or nullptr when it is none of them (or not there).
const char* input_at(const std::string& path, const Inputs& inputs) {
    const Inputs::File* read = inputs.reached_by(path);
    return read != nullptr ? read->what.c_str() : nullptr;
}

struct Options {
    std::string picture, out = "sheet.png", manifest;
    int columns = 0, scale = 1;
    bool with_picture = false, transparent = false, each = false;
    std::vector<std::string> sprites;  // as given
};

// The options into o; -1 to go on, else the status to end with at once.
int parse_options(int argc, char** argv, Options& o) {
    static const option long_options[] = {{"help", no_argument, nullptr, 'H'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {"manifest", required_argument, nullptr, 'M'},
                                          {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":p:o:c:s:te", long_options, nullptr)) != -1;) {
        switch (c) {
            case 'p': o.picture = optarg, o.with_picture = true; break;
            case 'o': o.out = optarg; break;
            case 'c':
                if (!whole_number(optarg, 1, 32767, "-c", o.columns)) return kNothingWritten;
                break;
            case 's':
                if (!whole_number(optarg, 1, 16, "-s", o.scale)) return kNothingWritten;
                break;
            case 't': o.transparent = true; break;
            case 'e': o.each = true; break;
            case 'M':
                o.manifest = optarg;
                if (o.manifest.empty()) return bad_usage("--manifest wants a file name");
                break;
            case 'H': help(); return with_listing_checked(kEverySprite);
            case 'V': g_out.print("tolvar-sheet 1.0\n"); return with_listing_checked(kEverySprite);
            case ':':
                return bad_usage("-" + host::shown_name(std::string(1, static_cast<char>(optopt))) + " wants a value");
            default:
                return bad_usage("unknown option " +
                                 host::shown_name(optopt ? "-" + std::string(1, static_cast<char>(optopt))
                                                         : std::string(argv[optind - 1])));
        }
    }
    if (o.out.empty()) return bad_usage("-o wants a file name");
    o.sprites.assign(argv + optind, argv + argc);
    if (!o.manifest.empty() && !o.sprites.empty()) return bad_usage("--manifest names the sprites: give no SPRITE");
    if (!o.manifest.empty() && o.columns != 0)
        return bad_usage("-c lays out a grid; --manifest lays the sprites out where they were cut");
    return -1;
}

// With no sprite named, the grabber's run PBM001.PBM, PBM002.PBM, ... of the current directory.
void add_the_run(std::vector<std::string>& names) {
    char name[16];
    const int count = sprite::count_sprite_files();
    for (int n = 1; n <= count; ++n) {
        sprite::sprite_name(name, sizeof name, static_cast<int16_t>(n));
        names.push_back(name);
    }
}

// The sprites that can be read, each other one named on stderr; status tells whether any was.
std::vector<sheet::Sprite> read_sprites(const std::vector<std::string>& names, int& status) {
    std::vector<sheet::Sprite> sprites;
    for (const std::string& name : names) {
        sheet::Sprite s;
        std::string problem;
        if (sheet::read_sprite(name, s, problem)) {
            sprites.push_back(std::move(s));
        } else {
            fprintf(stderr, msg::kSheetSkipped, host::shown_name(name).c_str(), problem.c_str());
            status = kSomeSkipped;
        }
    }
    return sprites;
}

// The sheet of width x height pixels, its rows from `rows`, written whole.
bool write_sheet(const Options& o, long width, long height, const sheet::RowSource& rows, const sheet::Palette& palette,
                 int transparent, const Inputs& inputs) {
    const std::string shown_out = host::shown_name(o.out);
    if (width * height > kLargestSheet || width > sheet::kLargestPngSide || height > sheet::kLargestPngSide) {
        fprintf(stderr, msg::kSheetTooLarge, shown_out.c_str(), width, height);
        return false;
    }
    if (const char* replaced = input_at(o.out, inputs)) {
        fprintf(stderr, msg::kSheetWouldReplace, shown_out.c_str(), replaced);
        return false;
    }
    if (!o.with_picture)
        fprintf(stderr,
                "tolvar-sheet: no picture given: the VGA default palette is used; -p PICTURE gives the sprites' own "
                "colours\n");
    std::string error;
    if (!sheet::write_png(o.out, width, height, rows, palette, transparent, error)) {
        fprintf(stderr, msg::kSheetNotWritten, shown_out.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The grid: each sprite in a cell of the largest sides, in file order.
bool write_grid(const Options& o, const std::vector<sheet::Sprite>& sprites, const sheet::Palette& palette,
                const Inputs& inputs) {
    int cell_width = 0;
    for (const sheet::Sprite& s : sprites)
        cell_width = std::max(cell_width, s.rows.width);
    const int columns = o.columns != 0 ? o.columns : sheet::fitting_columns(cell_width, o.scale, 640);
    const sheet::Layout layout = sheet::lay_out(sprites, columns, o.scale);
    const auto rows = [&](long y, uint8_t* row) { sheet::sheet_row(sprites, layout, y, row); };
    return write_sheet(o, layout.width, layout.height, rows, palette, o.transparent ? 0 : -1, inputs);
}

// With -e, no two sprites give one PNG (a001.PBM and a001.BBM would both give a001.png): said as
// a usage error before anything is written.
bool own_names_apart(const std::vector<sheet::Sprite>& sprites) {
    companion::Outputs owns;
    const companion::FilesRead none;
    std::vector<const sheet::Sprite*> added;  // whose own PNG each added output is
    for (const sheet::Sprite& s : sprites) {
        const std::string own = sheet::own_png_name(s.path);
        const companion::OutputPlace place = owns.examine(own);
        if (const long earlier = owns.same_file(own, place); earlier >= 0) {
            bad_usage("-e would write " + host::shown_name(own) + " for both " +
                      host::shown_name(added[static_cast<size_t>(earlier)]->path) + " and " + host::shown_name(s.path));
            return false;
        }
        std::string problem;
        if (owns.add(own, place, none, problem)) added.push_back(&s);
    }
    return true;
}

// Each sprite listed and, with -e, written on its own beside its file; false if any can't be.
bool list_and_write_each(const Options& o, const std::vector<sheet::Sprite>& sprites, const sheet::Palette& palette,
                         int transparent, const Inputs& inputs) {
    bool every = true;
    std::string error;
    for (const sheet::Sprite& s : sprites) {
        g_out.print("%s %dx%d\n", host::shown_name(s.path).c_str(), s.rows.width, s.rows.height);
        if (!o.each) continue;
        const std::string own = sheet::own_png_name(s.path);
        const std::string shown_own = host::shown_name(own);
        if (const char* replaced = input_at(own, inputs)) {
            fprintf(stderr, msg::kSheetOwnWouldReplace, shown_own.c_str(), replaced);
            every = false;
            continue;
        }
        const std::vector<sheet::Sprite> one = {s};
        const sheet::Layout alone = sheet::lay_out(one, 1, o.scale);
        const auto own_rows = [&](long y, uint8_t* row) { sheet::sheet_row(one, alone, y, row); };
        if (!sheet::write_png(own, alone.width, alone.height, own_rows, palette, transparent, error)) {
            fprintf(stderr, msg::kSheetNotWritten, shown_own.c_str(), error.c_str());
            every = false;
        }
    }
    return every;
}

}  // namespace

// --manifest: the cut laid out again. The palette is -p's, else the manifest's palette file,
// else its picture's, else the VGA's.
int from_manifest(Options& o) {
    sheet::CutManifest m;
    std::string problem;
    if (!sheet::read_cut_manifest(o.manifest, m, problem)) {
        fprintf(stderr, msg::kSheetManifestUnread, host::shown_name(o.manifest).c_str(), problem.c_str());
        return kNothingWritten;
    }
    if (!o.with_picture && (!m.palette.empty() || !m.picture.empty()))
        o.picture = m.palette.empty() ? m.picture : m.palette, o.with_picture = true;
    uint8_t dac[768];
    pc::vga::default_palette(dac);
    if (o.with_picture && !picture_palette(o.picture, dac)) return kNothingWritten;

    Inputs inputs;
    inputs.note(o.manifest, "the manifest");
    if (o.with_picture) inputs.note(o.picture, "the picture");
    // Each file once, however many sprites it is (an alias shares its sprite's).
    std::vector<std::string> names;
    std::vector<long> file_of;
    for (const sheet::CutManifest::Entry& e : m.sprites) {
        const auto at = std::find(names.begin(), names.end(), e.file);
        file_of.push_back(at - names.begin());
        if (at == names.end()) names.push_back(e.file), inputs.note(e.file, "one of the sprite files");
    }
    int status = kEverySprite;
    std::vector<sheet::Sprite> sprites;
    std::vector<long> read_as(names.size(), -1);
    for (size_t n = 0; n < names.size(); ++n) {
        sheet::Sprite s;
        if (sheet::read_sprite(names[n], s, problem)) {
            read_as[n] = static_cast<long>(sprites.size());
            sprites.push_back(std::move(s));
        } else {
            fprintf(stderr, msg::kSheetSkipped, host::shown_name(names[n]).c_str(), problem.c_str());
            status = kSomeSkipped;
        }
    }
    for (long& f : file_of)
        f = read_as[static_cast<size_t>(f)];
    if (sprites.empty()) {
        fprintf(stderr, msg::kSheetNoSpriteOfManifest, host::shown_name(o.manifest).c_str());
        return kNothingWritten;
    }
    if (o.each && !own_names_apart(sprites)) return kNothingWritten;
    const sheet::Palette palette = sheet::widened(dac);
    const int transparent = o.transparent ? m.transparent : -1;
    sheet::CanvasRows canvas(m, sprites, file_of, o.scale);
    if (!write_sheet(o, m.width * o.scale, m.height * o.scale, std::ref(canvas), palette, transparent, inputs))
        return kNothingWritten;
    inputs.note(o.out, "the sheet");
    if (!list_and_write_each(o, sprites, palette, transparent, inputs)) status = kSomeSkipped;
    return with_listing_checked(status);
}

int main(int argc, char** argv) {
    Options o;
    if (const int status = parse_options(argc, argv, o); status >= 0) return status;
    if (!o.manifest.empty()) return from_manifest(o);
    std::vector<std::string> names = o.sprites;
    const bool from_run = names.empty();
    if (from_run) add_the_run(names);

    uint8_t dac[768];
    pc::vga::default_palette(dac);
    if (o.with_picture && !picture_palette(o.picture, dac)) return kNothingWritten;

    // Every file read, so that no output replaces one: names are compared as the files they reach.
    Inputs inputs;
    if (o.with_picture) inputs.note(o.picture, "the picture");
    for (const std::string& name : names)
        inputs.note(name, "one of the sprite files");

    int status = kEverySprite;
    const std::vector<sheet::Sprite> sprites = read_sprites(names, status);
    if (sprites.empty()) {
        fputs(from_run ? msg::kSheetNoRun : msg::kSheetNoSpriteGiven, stderr);
        return kNothingWritten;
    }
    if (o.each && !own_names_apart(sprites)) return kNothingWritten;
    const sheet::Palette palette = sheet::widened(dac);
    if (!write_grid(o, sprites, palette, inputs)) return kNothingWritten;
    inputs.note(o.out, "the sheet");
    if (!list_and_write_each(o, sprites, palette, o.transparent ? 0 : -1, inputs)) status = kSomeSkipped;
    return with_listing_checked(status);
}
