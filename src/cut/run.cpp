// tolvar-cut's run: the picture read, every sprite planned and named, then the files written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "app/sprite_files.h"
#include "cut/cut.h"
#include "loaders/png.h"
#include "messages/messages.h"
#include "platform/host/names.h"
#include "platform/host/whole_file.h"

namespace cut {
namespace {

std::string shown(const std::string& name) { return platform::shown_name(name); }

void say(const std::string& picture, const std::string& problem) {
    fprintf(stderr, "tolvar-cut: %s: %s\n", shown(picture).c_str(), problem.c_str());
}

// The picture (or the --palette-from picture) through its reader; its lines on stderr when it
// can't be read.
bool read(const std::string& path, const uint8_t* palette_from, Picture& picture, std::string& report) {
    PictureRead r = read_companion_picture(path, palette_from);
    if (r.ok) {
        picture = std::move(r.picture);
        report = r.report;
        return true;
    }
    if (is_png_name(path)) {
        say(path, r.failure);
    } else if (r.ends_through_adios && r.failure == msg::kTooBig) {
        // The grabber's size message speaks of its screen; the cutter's limit is its own.
        say(path, "the picture is larger than the " + std::to_string(kCutterLimit.width) + "x" +
                      std::to_string(kCutterLimit.height) + " taken");
    } else {
        // The other readers say it as the grabber does, with the name as it was typed.
        fputs(reader_lines_shown(r).c_str(), stderr);
        say(path, "the picture can't be read");
    }
    return false;
}

std::string where(const Options& o, const Cell& c) {
    const std::string rect = " (" + std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ")";
    if (o.grid) return "the cell at row " + std::to_string(c.row) + ", column " + std::to_string(c.col) + rect;
    if (!o.rects.empty()) return "rectangle " + std::to_string(c.index + 1) + rect;
    return "the whole picture" + rect;
}

struct Inode {
    dev_t device;
    ino_t inode;
    bool operator<(const Inode& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

bool inode_of(const std::string& path, Inode& at) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    at = {st.st_dev, st.st_ino};
    return true;
}

struct Plan {
    std::vector<Sprite> sprites;
    std::vector<std::string> refused;  // why a sprite won't be written, beside its index
    long past_picture = 0, empty = 0;
};

// The sprites the cells give, before they are named.
Plan plan(const Options& o, const Picture& picture) {
    Plan p;
    const std::vector<Cell> cells = cells_of(o, picture.width, picture.height);
    const size_t first = static_cast<size_t>(std::min<long>(o.first, static_cast<long>(cells.size())));
    const size_t last = o.count < 0 ? cells.size() : std::min(cells.size(), first + static_cast<size_t>(o.count));
    for (size_t i = first; i < last; ++i) {
        const Cell& c = cells[i];
        if (static_cast<long>(c.x) + c.width > picture.width || static_cast<long>(c.y) + c.height > picture.height) {
            ++p.past_picture;
        } else if (o.skip_empty && empty_cell(picture, c, o.transparent)) {
            ++p.empty;
        } else {
            p.sprites.push_back(sprite_of(picture, c, o));
        }
    }
    return p;
}

// Names every sprite; a usage problem (two sprites of one name) comes back in `problem`.
bool name_sprites(const Options& o, Plan& p, std::string& problem) {
    const std::string base = base_name(o.picture);
    int16_t number = o.force ? int16_t{0} : count_sprite_files(o.output_dir);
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
            char numbered[16];
            do {
                if (number == INT16_MAX) {
                    problem = "no sprite number is left after PBM32767.PBM";
                    return false;
                }
                sprite_name(numbered, sizeof numbered, ++number);
            } while ((!o.force && access(sprite_path(o.output_dir, numbered).c_str(), 0) == 0) || taken.count(numbered) != 0);
            name = numbered;
        }
        s.file = sprite_path(o.output_dir, name);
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
        if (!o.force && access(s.file.c_str(), 0) == 0)
            p.refused[i] = shown(s.file) + " exists; not written (--force replaces it)";
    }
    return true;
}

// No output may be one of the files read, nor two outputs one file.
bool outputs_apart(const Options& o, const Plan& p, std::string& problem) {
    std::map<Inode, std::string> inputs;
    for (const std::string* in : {&o.picture, &o.palette_from, &o.rects_file}) {
        Inode at;
        if (!in->empty() && inode_of(*in, at)) inputs.emplace(at, *in);
    }
    std::vector<std::string> outputs = {o.palette_file, o.manifest_file, o.depfile};
    for (const Sprite& s : p.sprites) outputs.push_back(s.file);
    std::set<std::string> seen;
    for (const std::string& out : outputs) {
        if (out.empty()) continue;
        Inode at;
        if (inode_of(out, at) && inputs.count(at) != 0) {
            problem = shown(out) + " is " + shown(inputs[at]) + ", which is read";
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
    return platform::write_whole_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), true, error);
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
    const long large = std::count_if(written.begin(), written.end(),
                                     [](const Sprite& s) { return static_cast<long>(s.width) * s.height > kGrabberPixels; });
    if (large > 0) line += "; " + std::to_string(large) + " over 10,000 pixels, which tolvar's L can't load";
    if (picture.transparent >= 0)
        line += "; the file makes index " + std::to_string(picture.transparent) + " transparent, kept as stored";
    if (not_written > 0) line += "; " + std::to_string(not_written) + " not written";
    return line;
}

// The whole picture as one sprite has to fit one.
bool whole_picture_fits(const Options& o, const Picture& picture, std::string& problem) {
    if (o.grid || !o.rects.empty()) return true;
    if (picture.width > kWidestSprite || picture.height > kTallestSprite) {
        problem = "a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                  " is larger than one sprite (1020x255); cut it with --cell or --rects";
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
    return platform::write_whole_file(path, bytes.data(), bytes.size(), replace, error);
}

int run(const Options& o) {
    Picture from;
    std::string report;
    if (!o.palette_from.empty() && !read(o.palette_from, nullptr, from, report)) return kExitFailed;
    Picture picture;
    if (!read(o.picture, o.palette_from.empty() ? nullptr : from.palette, picture, report)) return kExitFailed;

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

    std::vector<Sprite> written;
    size_t not_written = 0;
    std::vector<uint8_t> rows;
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        const Sprite& s = p.sprites[i];
        std::string error = p.refused[i];
        if (error.empty() && o.dry_run) {
            printf("%d %d %d %d %s\n", s.x, s.y, s.width, s.height, shown(s.file).c_str());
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
    for (const Sprite& s : written) outputs.push_back(s.file);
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
    if (!o.manifest_file.empty()) extra(o.manifest_file, manifest_text(manifest_kind(o.manifest_file), o.manifest_file, o, written));
    std::vector<std::string> inputs = {o.picture};
    if (!o.palette_from.empty()) inputs.push_back(o.palette_from);
    if (!o.rects_file.empty()) inputs.push_back(o.rects_file);
    if (!o.depfile.empty() && !o.dry_run) extra(o.depfile, depfile_text(outputs, inputs));

    printf("%s%s\n", o.dry_run ? "dry run, nothing written: " : "", summary(o, picture, p, written, not_written).c_str());
    if (failed)
        for (const Sprite& s : written) printf("written: %s\n", shown(s.file).c_str());
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "tolvar-cut: standard output: %s\n", strerror(errno));
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitDone;
}

}  // namespace cut
