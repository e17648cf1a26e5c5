// tolvar-cut's run: the picture read, every sprite planned, named and placed, then the files
// written. Everything that would make the cut a usage error is found before anything is written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "companion/companion.h"
#include "companion/outputs.h"
#include "cut/cut.h"
#include "loaders/png.h"
#include "palette/match.h"
#include "platform/host/names.h"
#include "sprite/files.h"
#include "sprite/planar.h"

namespace cut {
namespace {

std::string shown(const std::string& name) { return host::shown_name(name); }
std::string quoted(const std::string& name) { return "'" + shown(name) + "'"; }

void say(const std::string& picture, const std::string& problem) {
    fprintf(stderr, "tolvar-cut: %s: %s\n", shown(picture).c_str(), problem.c_str());
}

// The picture (or the --palette-from picture) through its reader; its lines on stderr when it
// can't be read.
bool read(const std::string& path, ColourRows* colours, Picture& picture, std::string& report) {
    return companion::read_picture("tolvar-cut", path, colours, picture, report);
}

std::string where(const Options& o, const Cell& c) {
    const std::string rect = " (" + std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) +
                             "x" + std::to_string(c.height) + ")";
    if (o.grid) return "the cell at row " + std::to_string(c.row) + ", column " + std::to_string(c.col) + rect;
    if (!o.rects.empty()) return "rectangle " + std::to_string(c.index + 1) + rect;
    return "the whole picture" + rect;
}

// The files a run reads, in the order the depfile names them.
std::vector<std::string> inputs_of(const Options& o) {
    std::vector<std::string> inputs = {o.picture};
    if (!o.palette_from.empty()) inputs.push_back(o.palette_from);
    if (!o.remap.empty()) inputs.push_back(o.remap);
    if (!o.rects_file.empty()) inputs.push_back(o.rects_file);
    return inputs;
}

// The outputs beside the sprites, in the order they are written.
std::vector<std::string> extras_of(const Options& o) {
    std::vector<std::string> extras;
    for (const std::string* path : {&o.palette_file, &o.manifest_file, &o.depfile})
        if (!path->empty()) extras.push_back(*path);
    return extras;
}

struct Plan {
    std::vector<Sprite> sprites;
    std::vector<std::string> refused;  // why a sprite won't be written, beside its index
    std::vector<bool> numbered;        // its name is a free number the numbering just looked at
    long past_picture = 0, empty = 0;
};

// Where every cell takes a number of its own (the grabber's numbering, and no --skip-empty to
// leave some out), the numbers are counted before any cell is planned: a fine grid over a large
// picture has millions of cells and only 32767 numbers.
bool numbers_suffice(const Options& o, const Picture& picture, std::string& problem) {
    if (!o.grid || o.skip_empty || !o.name_pattern.empty()) return true;
    const auto fitting = [](int offset, int size, int gap, int extent) {
        return offset + size > extent ? 0L : static_cast<long>((extent - offset - size) / (size + gap) + 1);
    };
    const auto starting = [](int offset, int size, int gap, int extent) {
        return offset >= extent ? 0L : static_cast<long>((extent - offset + size + gap - 1) / (size + gap));
    };
    const long columns = starting(o.offset_x, o.cell_width, o.spacing_x, picture.width);
    const long rows = starting(o.offset_y, o.cell_height, o.spacing_y, picture.height);
    const long fit_columns = fitting(o.offset_x, o.cell_width, o.spacing_x, picture.width);
    const long fit_rows = fitting(o.offset_y, o.cell_height, o.spacing_y, picture.height);
    // The cells --first and --count choose, in cut order, that lie inside the picture.
    const long inner = o.by_columns ? rows : columns, fit_inner = o.by_columns ? fit_rows : fit_columns;
    const long fit_outer = o.by_columns ? fit_columns : fit_rows;
    const long total = columns * rows, first = std::min(o.first, total);
    const long last = o.count < 0 ? total : std::min(total, first + o.count);
    long cells = 0;
    for (long outer = first / std::max(inner, 1L); inner > 0 && outer * inner < last && outer < fit_outer; ++outer) {
        const long from = std::max(first, outer * inner) - outer * inner;
        const long to = std::min(last, (outer + 1) * inner) - outer * inner;
        cells += std::max(0L, std::min(to, fit_inner) - from);
    }
    const long taken = o.force ? 0 : sprite::run_length(sprite::names_in(o.output_dir));
    if (cells <= INT16_MAX - taken) return true;
    problem = "no sprite number is left after PBM32767.PBM";
    return false;
}

// The sprites the cells give, before they are named.
Plan plan(const Options& o, const Picture& picture) {
    Plan p;
    for_each_cell(o, picture.width, picture.height, [&](const Cell& c) {
        if (static_cast<long>(c.x) + c.width > picture.width || static_cast<long>(c.y) + c.height > picture.height) {
            ++p.past_picture;
        } else if (o.skip_empty && empty_cell(picture, c, o.transparent)) {
            ++p.empty;
        } else {
            p.sprites.push_back(sprite_of(picture, c, o));
        }
    });
    return p;
}

// The name of the nth sprite (from 1): given, made by the pattern, or the next free number.
bool name_one(const Options& o, Sprite& s, long n, const std::set<std::string>& given,
              const std::set<std::string>& standing, int16_t& number, bool& numbered, std::string& problem) {
    std::string name = s.cell.given_name;
    if (name.empty() && !o.name_pattern.empty()) {
        name = expand_pattern(o.name_pattern, n, s.cell, base_name(o.picture));
        if (!plain_file_name(name)) {
            problem = "--name gives " + quoted(name) + " for " + where(o, s.cell) +
                      ", which is not a file name: no '/', no control character, not empty, '.' or '..'";
            return false;
        }
    }
    numbered = name.empty();
    if (numbered) {
        const auto refused = [&](const char* candidate) {
            return given.count(candidate) != 0 || (!o.force && standing.count(candidate) != 0);
        };
        if (!sprite::next_free_number(number, refused)) {
            problem = "no sprite number is left after PBM32767.PBM";
            return false;
        }
        char free_name[16];
        sprite::sprite_name(free_name, sizeof free_name, number);
        name = free_name;
    }
    s.file = sprite::sprite_path(o.output_dir, name);
    s.name = base_name(name);
    return true;
}

// Names every sprite; a usage problem (two sprites of one name) comes back in `problem`.
bool name_sprites(const Options& o, Plan& p, std::string& problem) {
    std::set<std::string> given;
    for (const Sprite& s : p.sprites)
        if (!s.cell.given_name.empty()) given.insert(s.cell.given_name);
    p.refused.assign(p.sprites.size(), "");
    p.numbered.assign(p.sprites.size(), false);
    std::set<std::string> files;
    const bool json = manifest_kind(o.manifest_file) == "json";
    // What stands in the output folder, in one read: a number not among it is free.
    const std::set<std::string> standing = o.force ? std::set<std::string>{} : sprite::names_in(o.output_dir);
    int16_t number = sprite::run_length(standing);
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        Sprite& s = p.sprites[i];
        bool numbered = false;
        if (!name_one(o, s, static_cast<long>(i) + 1, given, standing, number, numbered, problem)) return false;
        p.numbered[i] = numbered && !o.force;
        if (!files.insert(s.file).second) {
            problem = "two sprites would be " + shown(s.file) + "; give --name a {n}, {row} or {col}";
            return false;
        }
        if (json && !valid_utf8(s.file)) {
            problem = "the JSON manifest can't hold " + quoted(s.file) + ": not UTF-8";
            return false;
        }
    }
    if (!o.manifest_file.empty())
        problem = constants_problem(manifest_kind(o.manifest_file), o.manifest_file, p.sprites);
    return problem.empty();
}

// Every output placed: none is a folder or a file the cut reads, no two are one file. A sprite
// whose name is taken is not written unless --force says so.
bool place_outputs(const Options& o, Plan& p, std::string& problem) {
    if (manifest_kind(o.manifest_file) == "json")
        for (const std::string* named : {&o.picture, &o.palette_file})
            if (!valid_utf8(*named)) {
                problem = "the JSON manifest can't hold " + quoted(*named) + ": not UTF-8";
                return false;
            }
    companion::FilesRead inputs;
    for (const std::string& in : inputs_of(o))
        inputs.note(in, "");
    companion::Outputs outputs;
    for (const std::string& extra : extras_of(o))
        if (!outputs.add(extra, inputs, problem)) return false;
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        Sprite& s = p.sprites[i];
        // A number the numbering chose is free: the folder was just read.
        s.place = p.numbered[i] ? outputs.absent(s.file) : outputs.examine(s.file);
        if (!outputs.add(s.file, s.place, inputs, problem)) return false;
        if (!o.force && s.place.kind != companion::OutputPlace::Kind::absent)
            p.refused[i] = shown(s.file) + " exists; not written (--force replaces it)";
    }
    return true;
}

// Every name the make rule would hold is one make reads as the file it is.
bool depfile_readable(const Options& o, const Plan& p, std::string& problem) {
    if (o.depfile.empty()) return true;
    std::vector<std::string> names = inputs_of(o);
    for (const std::string& extra : extras_of(o))
        if (extra != o.depfile) names.push_back(extra);
    for (const Sprite& s : p.sprites)
        names.push_back(s.file);
    for (const std::string& name : names)
        if (const std::string why = make_problem(name); !why.empty()) {
            problem = "--depfile: " + quoted(name) + " can't stand in a make rule: " + why;
            return false;
        }
    return true;
}

// A --rects line that cuts this sprite again: its cell, and its file's name, a blank or a '#' in
// it after a backslash, as --rects reads them.
std::string rects_line(const Sprite& s) {
    std::string name;
    for (const char c : s.file.substr(s.file.rfind('/') + 1)) {
        if (c == ' ' || c == '\t' || c == '#') name += '\\';
        name += c;
    }
    return std::to_string(s.cell.x) + " " + std::to_string(s.cell.y) + " " + std::to_string(s.cell.width) + " " +
           std::to_string(s.cell.height) + " " + name;
}

// A count with its thousands marked: 65,536.
std::string counted(long n) {
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string delta_text(double delta) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", delta);
    return text;
}

std::string summary(const Options& o, const Picture& picture, const Plan& p, const std::vector<Sprite>& written,
                    size_t not_written, const palette::RemapReport* remapped) {
    std::string line = std::to_string(written.size()) + (written.size() == 1 ? " sprite" : " sprites");
    if (!written.empty()) {
        int widest = 0, tallest = 0;
        bool one_size = true;
        for (const Sprite& s : written) {
            one_size = one_size && s.width == written[0].width && s.height == written[0].height;
            widest = std::max(widest, s.width), tallest = std::max(tallest, s.height);
        }
        line += (one_size ? " " : " up to ") + std::to_string(widest) + "x" + std::to_string(tallest);
    }
    line += " from " + shown(o.picture);
    if (!written.empty()) {
        line += ": " + shown(written.front().file);
        if (written.size() > 1) line += ".." + shown(written.back().file);
    }
    if (p.past_picture > 0) line += "; " + std::to_string(p.past_picture) + " past the picture skipped";
    if (p.empty > 0) line += "; " + std::to_string(p.empty) + " empty skipped";
    const long large = std::count_if(written.begin(), written.end(), [](const Sprite& s) {
        return static_cast<long>(s.width) * s.height > sprite::kGrabberLimit.pixels;
    });
    if (large > 0)
        line += "; " + std::to_string(large) + " over " + sprite::pixels_text(sprite::kGrabberLimit) +
                " pixels, which tolvar's L can't load";
    if (picture.transparent >= 0)
        line += "; the file makes index " + std::to_string(picture.transparent) + " transparent, kept as stored";
    if (remapped != nullptr) {
        line +=
            "; remapped: " + counted(remapped->not_exact) + " of " + counted(remapped->pixels) + " pixels not exact";
        if (remapped->not_exact > 0)
            line += ", largest \u0394E " + delta_text(remapped->largest) + " at " + std::to_string(remapped->at_x) +
                    "," + std::to_string(remapped->at_y);
    }
    if (not_written > 0) line += "; " + std::to_string(not_written) + " not written";
    return line;
}

// The whole picture as one sprite has to fit one.
bool whole_picture_fits(const Options& o, const Picture& picture, std::string& problem) {
    if (o.grid || !o.rects.empty()) return true;
    if (picture.width > sprite::kFormatLimit.width || picture.height > sprite::kFormatLimit.height) {
        problem = "a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                  " is larger than one sprite (" + sprite::size_text(sprite::kFormatLimit) +
                  "); cut it with --cell or --rects";
        return false;
    }
    if (picture.width % 4 != 0 && !o.pad) {
        problem = width_problem("its width", picture.width);
        return false;
    }
    return true;
}

// The output folder, when one is named, is a folder that is there.
bool output_folder_there(const Options& o) {
    struct stat st {};
    if (o.output_dir.empty()) return true;
    if (stat(o.output_dir.c_str(), &st) != 0) {
        fprintf(stderr, "tolvar-cut: %s: %s\n", shown(o.output_dir).c_str(), strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "tolvar-cut: %s: not a folder\n", shown(o.output_dir).c_str());
        return false;
    }
    return true;
}

// Every sprite that can be written, in cut order (on a dry run, its --rects line); those that
// can't are said on stderr.
std::vector<Sprite> write_sprites(const Options& o, const Picture& picture, const Plan& p,
                                  companion::StandardOutput& out, size_t& not_written) {
    std::vector<Sprite> written;
    std::vector<uint8_t> rows;
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        const Sprite& s = p.sprites[i];
        std::string error = p.refused[i];
        if (error.empty() && o.dry_run) {
            out.print("%s\n", rects_line(s).c_str());
        } else if (error.empty()) {
            const std::vector<uint8_t> bytes = sprite_bytes(picture, s, o.transparent, rows);
            if (!companion::write_output(s.file, s.place, bytes.data(), bytes.size(), o.force, error))
                error = shown(s.file) + " can't be written: " + error;
        }
        if (error.empty()) {
            written.push_back(s);
        } else {
            say(o.picture, where(o, s.cell) + ": " + error);
            ++not_written;
        }
    }
    return written;
}

// The palette, the manifest and the make rule, each whole; false if one can't be written.
bool write_extras(const Options& o, const Picture& picture, const std::vector<Sprite>& written) {
    std::vector<std::string> outputs;
    for (const Sprite& s : written)
        outputs.push_back(s.file);
    bool every = true;
    const auto extra = [&](const std::string& path, const std::string& text) {
        std::string error;
        if (path.empty()) return;
        if (o.dry_run || companion::write_output(path, text, true, error)) {
            outputs.push_back(path);
        } else {
            fprintf(stderr, "tolvar-cut: %s: can't be written: %s\n", shown(path).c_str(), error.c_str());
            every = false;
        }
    };
    palette::Palette shown;
    std::memcpy(shown.rgb, picture.palette, sizeof shown.rgb);
    shown.count = picture.entries;
    if (!o.palette_file.empty())
        extra(o.palette_file, palette::palette_bytes(palette::format_for_name(o.palette_file), shown));
    if (!o.manifest_file.empty())
        extra(o.manifest_file, manifest_text(manifest_kind(o.manifest_file), o.manifest_file, o, written));
    if (!o.depfile.empty() && !o.dry_run) extra(o.depfile, depfile_text(outputs, inputs_of(o)));
    return every;
}

}  // namespace

bool write_sprite_file(const std::string& path, const std::vector<uint8_t>& bytes, bool replace, std::string& error) {
    return companion::write_output(path, bytes.data(), bytes.size(), replace, error);
}

int run(const Options& o) {
    // The palette the pixels are matched to, exactly or to the nearest colour.
    palette::Palette target;
    const std::string& target_file = o.remap.empty() ? o.palette_from : o.remap;
    if (!target_file.empty() && !companion::read_palette("tolvar-cut", target_file, target)) return kExitFailed;
    palette::ExactMatch exact(target, "the palette given by --palette-from");
    palette::RemapOptions remapping{target, o.transparent, o.reserved, o.dither};
    palette::Remap remap(remapping);
    if (!o.remap.empty() && remap.nothing_to_give()) {
        say(o.remap, "--remap: no entry of this palette may be given to an opaque pixel: it has " +
                         std::to_string(target.count) + ", reserved or transparent");
        return kExitUsage;
    }
    ColourRows* colours = !o.remap.empty()          ? static_cast<ColourRows*>(&remap)
                          : !o.palette_from.empty() ? static_cast<ColourRows*>(&exact)
                                                    : nullptr;
    Picture picture;
    std::string report;
    if (!read(o.picture, colours, picture, report)) return kExitFailed;
    // An indexed picture is remapped by the colours of its entries once it is read.
    if (!o.remap.empty() && !remap.done()) remap.remap_picture(picture);
    if (!o.remap.empty() && o.max_delta >= 0 && remap.report().largest > o.max_delta) {
        const palette::RemapReport& r = remap.report();
        say(o.picture, "the pixel at " + std::to_string(r.at_x) + "," + std::to_string(r.at_y) + " is \u0394E " +
                           delta_text(r.largest) + " from its colour in " + shown(o.remap) +
                           ", more than --max-delta " + delta_text(o.max_delta) + "; nothing written");
        return kExitFailed;
    }
    if (!output_folder_there(o)) return kExitFailed;

    std::string problem;
    if (!whole_picture_fits(o, picture, problem) || !numbers_suffice(o, picture, problem)) {
        say(o.picture, problem);
        return kExitUsage;
    }
    Plan p = plan(o, picture);
    if (!name_sprites(o, p, problem) || !place_outputs(o, p, problem) || !depfile_readable(o, p, problem)) {
        say(o.picture, problem);
        return kExitUsage;
    }

    companion::StandardOutput out;
    size_t not_written = 0;
    const std::vector<Sprite> written = write_sprites(o, picture, p, out, not_written);
    const bool failed = !write_extras(o, picture, written) || not_written > 0;

    out.print("%s%s\n", o.dry_run ? "dry run, nothing written: " : "",
              summary(o, picture, p, written, not_written, o.remap.empty() ? nullptr : &remap.report()).c_str());
    if (failed)
        for (const Sprite& s : written)
            out.print("written: %s\n", shown(s.file).c_str());
    if (const int error = out.finish(); error != 0) {
        fprintf(stderr, "tolvar-cut: standard output: %s\n", strerror(error));
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitDone;
}

}  // namespace cut
