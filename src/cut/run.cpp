// tolvar-cut's run: the picture read, every sprite planned and named, then the files written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "companion/companion.h"
#include "cut/cut.h"
#include "loaders/png.h"
#include "palette/match.h"
#include "platform/host/names.h"
#include "platform/host/whole_file.h"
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

struct Plan {
    std::vector<Sprite> sprites;
    std::vector<std::string> refused;  // why a sprite won't be written, beside its index
    long past_picture = 0, empty = 0;
};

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

// Names every sprite; a usage problem (two sprites of one name) comes back in `problem`.
bool name_sprites(const Options& o, Plan& p, std::string& problem) {
    const std::string base = base_name(o.picture);
    int16_t number = o.force ? int16_t{0} : sprite::count_sprite_files(o.output_dir);
    std::set<std::string> taken;
    for (const Sprite& s : p.sprites)
        if (!s.cell.given_name.empty()) taken.insert(s.cell.given_name);
    long n = 0;
    p.refused.assign(p.sprites.size(), "");
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        Sprite& s = p.sprites[i];
        ++n;
        std::string name = s.cell.given_name;
        if (name.empty() && !o.name_pattern.empty()) name = expand_pattern(o.name_pattern, n, s.cell, base);
        if (name.empty()) {
            const auto refused = [&](const char* numbered) {
                return (!o.force && sprite::name_taken(sprite::sprite_path(o.output_dir, numbered))) ||
                       taken.count(numbered) != 0;
            };
            if (!sprite::next_free_number(number, refused)) {
                problem = "no sprite number is left after PBM32767.PBM";
                return false;
            }
            char numbered[16];
            sprite::sprite_name(numbered, sizeof numbered, number);
            name = numbered;
        }
        s.file = sprite::sprite_path(o.output_dir, name);
        s.name = base_name(name);
    }
    std::map<std::string, size_t> files, identifiers;
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        const Sprite& s = p.sprites[i];
        if (!files.emplace(s.file, i).second) {
            problem = "two sprites would be " + shown(s.file) + "; give --name a {n}, {row} or {col}";
            return false;
        }
        if (!o.manifest_file.empty() && manifest_kind(o.manifest_file) != "json" &&
            !identifiers.emplace(identifier(s.name), i).second) {
            problem = "the manifest's names for " + shown(p.sprites[identifiers[identifier(s.name)]].file) + " and " +
                      shown(s.file) + " would both be " + identifier(s.name);
            return false;
        }
        if (manifest_kind(o.manifest_file) == "json" && !valid_utf8(s.file)) {
            problem = "the JSON manifest can't hold " + quoted(s.file) + ": not UTF-8";
            return false;
        }
        if (!o.force && sprite::name_taken(s.file))
            p.refused[i] = shown(s.file) + " exists; not written (--force replaces it)";
    }
    return true;
}

// No output may be one of the files read, nor two outputs one file.
bool outputs_apart(const Options& o, const Plan& p, std::string& problem) {
    companion::FilesRead inputs;
    for (const std::string* in : {&o.picture, &o.palette_from, &o.rects_file})
        inputs.note(*in, "");
    std::vector<std::string> outputs = {o.palette_file, o.manifest_file, o.depfile};
    if (manifest_kind(o.manifest_file) == "json")
        for (const std::string* named : {&o.picture, &o.palette_file})
            if (!valid_utf8(*named)) {
                problem = "the JSON manifest can't hold " + quoted(*named) + ": not UTF-8";
                return false;
            }
    for (const Sprite& s : p.sprites)
        outputs.push_back(s.file);
    std::set<std::string> seen;
    for (const std::string& out : outputs) {
        if (out.empty()) continue;
        if (const companion::FilesRead::File* read = inputs.reached_by(out)) {
            problem = shown(out) + " is " + shown(read->path) + ", which is read";
            return false;
        }
        struct stat st {};
        if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            problem = shown(out) + " is a folder";
            return false;
        }
        if (!seen.insert(out).second) {
            problem = shown(out) + " would be written twice";
            return false;
        }
    }
    return true;
}

bool write_file(const std::string& path, const std::string& text, std::string& error) {
    return host::write_whole_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), true, error);
}

std::string summary(const Options& o, const Picture& picture, const Plan& p, const std::vector<Sprite>& written,
                    size_t not_written) {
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

}  // namespace

bool write_sprite_file(const std::string& path, const std::vector<uint8_t>& bytes, bool replace, std::string& error) {
    return host::write_whole_file(path, bytes.data(), bytes.size(), replace, error);
}

int run(const Options& o) {
    Picture from;
    std::string report;
    if (!o.palette_from.empty() && !read(o.palette_from, nullptr, from, report)) return kExitFailed;
    palette::ExactMatch exact(from.palette, "the palette given by --palette-from");
    Picture picture;
    if (!read(o.picture, o.palette_from.empty() ? nullptr : &exact, picture, report)) return kExitFailed;

    std::string problem;
    struct stat st {};
    if (!o.output_dir.empty() && stat(o.output_dir.c_str(), &st) != 0) {
        fprintf(stderr, "tolvar-cut: %s: %s\n", shown(o.output_dir).c_str(), strerror(errno));
        return kExitFailed;
    }
    if (!o.output_dir.empty() && !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "tolvar-cut: %s: not a folder\n", shown(o.output_dir).c_str());
        return kExitFailed;
    }
    Plan p = plan(o, picture);
    if (!whole_picture_fits(o, picture, problem) || !name_sprites(o, p, problem) || !outputs_apart(o, p, problem)) {
        say(o.picture, problem);
        return kExitUsage;
    }

    companion::StandardOutput out;
    std::vector<Sprite> written;
    size_t not_written = 0;
    std::vector<uint8_t> rows;
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        const Sprite& s = p.sprites[i];
        std::string error = p.refused[i];
        if (error.empty() && o.dry_run) {
            out.print("%d %d %d %d %s\n", s.x, s.y, s.width, s.height, shown(s.file).c_str());
        } else if (error.empty()) {
            const std::vector<uint8_t> bytes = sprite_bytes(picture, s, o.transparent, rows);
            if (!write_sprite_file(s.file, bytes, o.force, error))
                error = shown(s.file) + " can't be written: " + error;
        }
        if (error.empty()) {
            written.push_back(s);
        } else {
            say(o.picture, where(o, s.cell) + ": " + error);
            ++not_written;
        }
    }

    std::vector<std::string> outputs;
    for (const Sprite& s : written)
        outputs.push_back(s.file);
    bool failed = not_written > 0;
    const auto extra = [&](const std::string& path, const std::string& text) {
        std::string error;
        if (path.empty()) return;
        if (o.dry_run || write_file(path, text, error)) {
            outputs.push_back(path);
        } else {
            fprintf(stderr, "tolvar-cut: %s: can't be written: %s\n", shown(path).c_str(), error.c_str());
            failed = true;
        }
    };
    extra(o.palette_file, std::string(reinterpret_cast<const char*>(picture.palette), 768));
    if (!o.manifest_file.empty())
        extra(o.manifest_file, manifest_text(manifest_kind(o.manifest_file), o.manifest_file, o, written));
    std::vector<std::string> inputs = {o.picture};
    if (!o.palette_from.empty()) inputs.push_back(o.palette_from);
    if (!o.rects_file.empty()) inputs.push_back(o.rects_file);
    if (!o.depfile.empty() && !o.dry_run) extra(o.depfile, depfile_text(outputs, inputs));

    out.print("%s%s\n", o.dry_run ? "dry run, nothing written: " : "",
              summary(o, picture, p, written, not_written).c_str());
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
