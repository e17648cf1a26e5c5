// tolvar-cut's run: the picture read, every sprite planned, named and placed, then the files
// written. Everything that would make the cut a usage error is found before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "companion/companion.h"
#include "companion/options.h"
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
using companion::counted;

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
    std::vector<ManifestAnimation> animations;  // frames as indices into `sprites`
    // The first animation that holds each sprite, and the sprite's frame in it.
    std::vector<const ManifestAnimation*> anim_of;
    std::vector<long> frame_of;
};

// Whether the sprite has a file of its own to write.
bool own_file(const Options& o, const Sprite& s) { return !o.embed && s.alias < 0; }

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
    const long taken = o.force || o.embed ? 0 : sprite::run_length(sprite::names_in(o.output_dir));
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

// The animations of --anim and --anim-rows as the sprites just planned number them; an index or a
// row that holds no sprite is a usage problem.
bool resolve_animations(const Options& o, Plan& p, std::string& problem) {
    const long count = static_cast<long>(p.sprites.size());
    std::set<std::string> names;
    for (const Animation& a : o.animations) {
        ManifestAnimation m{a.name, {}, a.ms};
        if (!names.insert(a.name).second) {
            problem = "two animations are named " + a.name;
            return false;
        }
        if (a.row >= 0) {
            for (long i = 0; i < count; ++i)
                if (p.sprites[static_cast<size_t>(i)].cell.row == a.row) m.frames.push_back(i);
            if (m.frames.empty()) {
                problem = "--anim-rows: row " + std::to_string(a.row) + " (" + a.name + ") holds no sprite of this cut";
                return false;
            }
        } else {
            if (a.last >= count) {
                problem = "--anim " + a.name + ": there is no sprite " + std::to_string(a.last) + "; this cut has " +
                          (count == 0 ? std::string("none") : "0 to " + std::to_string(count - 1));
                return false;
            }
            for (long i = a.first; i <= a.last; ++i)
                m.frames.push_back(i);
        }
        p.animations.push_back(std::move(m));
    }
    p.anim_of.assign(p.sprites.size(), nullptr);
    p.frame_of.resize(p.sprites.size());
    for (long i = 0; i < count; ++i)
        p.frame_of[static_cast<size_t>(i)] = i;
    for (const ManifestAnimation& a : p.animations)
        for (size_t f = 0; f < a.frames.size(); ++f) {
            const auto at = static_cast<size_t>(a.frames[f]);
            if (p.anim_of[at] == nullptr) p.anim_of[at] = &a, p.frame_of[at] = static_cast<long>(f);
        }
    return true;
}

// The sprite's file bytes were it drawn mirrored left to right.
std::vector<uint8_t> mirrored_bytes(const Picture& picture, const Sprite& s, int transparent) {
    const int inside = std::min(s.width, s.cell.x + s.cell.width - s.x);
    std::vector<uint8_t> rows(static_cast<size_t>(s.width) * static_cast<size_t>(s.height),
                              static_cast<uint8_t>(transparent));
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* from = picture.pixels.data() +
                              static_cast<size_t>(s.y + y) * static_cast<size_t>(picture.width) +
                              static_cast<size_t>(s.x);
        uint8_t* to = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width);
        for (int x = 0; x < inside; ++x)
            to[s.width - 1 - x] = from[x];
    }
    return sprite::encode(rows.data(), s.width, s.height, s.width);
}

// --unique: each sprite whose file would hold the bytes of an earlier one's (or, with mirrored,
// of its mirror) becomes that one's alias. Only a hash of each file is kept; a sprite whose hash
// is met again is encoded again to be compared whole.
void find_aliases(const Options& o, const Picture& picture, Plan& p) {
    if (o.unique == Unique::none) return;
    std::unordered_multimap<size_t, size_t> seen;
    std::vector<uint8_t> rows, again;
    const auto hash = [](const std::vector<uint8_t>& bytes) {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    const auto earlier = [&](const std::vector<uint8_t>& bytes) -> long {
        const auto [from, to] = seen.equal_range(hash(bytes));
        for (auto at = from; at != to; ++at)
            if (sprite_bytes(picture, p.sprites[at->second], o.transparent, again) == bytes)
                return static_cast<long>(at->second);
        return -1;
    };
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        Sprite& s = p.sprites[i];
        const std::vector<uint8_t> bytes = sprite_bytes(picture, s, o.transparent, rows);
        s.alias = earlier(bytes);
        if (s.alias < 0 && o.unique == Unique::mirrored) {
            s.alias = earlier(mirrored_bytes(picture, s, o.transparent));
            s.mirrored = s.alias >= 0;
        }
        if (s.alias < 0) seen.emplace(hash(bytes), i);
    }
}

// The name of the nth sprite (from 1): given, made by the pattern, or the next free number.
bool name_one(const Options& o, Plan& p, size_t i, const std::set<std::string>& given,
              const std::set<std::string>& standing, int16_t& number, bool& numbered, std::string& problem) {
    Sprite& s = p.sprites[i];
    std::string name = s.cell.given_name;
    if (name.empty() && !o.name_pattern.empty()) {
        const ManifestAnimation* anim = p.anim_of[i];
        name = expand_pattern(o.name_pattern, static_cast<long>(i) + 1, s.cell, base_name(o.picture),
                              anim == nullptr ? "" : anim->name, p.frame_of[i]);
        if (!plain_file_name(name)) {
            problem = "--name gives " + quoted(name) + " for " + where(o, s.cell) +
                      ", which is not a file name: no '/', no control character, not empty, '.' or '..'";
            return false;
        }
    }
    // An alias writes no file: it takes the name of its sprite's, and a number of none.
    if (s.alias >= 0) {
        const Sprite& own = p.sprites[static_cast<size_t>(s.alias)];
        s.file = own.file;
        s.name = name.empty() ? own.name + "_" + std::to_string(i) : base_name(name);
        return true;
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
    // With --embed no file is written, so none stands in the way.
    const bool every_name_free = o.force || o.embed;
    const std::set<std::string> standing = every_name_free ? std::set<std::string>{} : sprite::names_in(o.output_dir);
    int16_t number = sprite::run_length(standing);
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        Sprite& s = p.sprites[i];
        bool numbered = false;
        if (!name_one(o, p, i, given, standing, number, numbered, problem)) return false;
        p.numbered[i] = numbered && !every_name_free;
        if (s.alias < 0 && !files.insert(s.file).second) {
            problem = "two sprites would be " + shown(s.file) + "; give --name a {n}, {row} or {col}";
            return false;
        }
        if (json && (!valid_utf8(s.file) || !valid_utf8(s.name))) {
            problem = "the JSON manifest can't hold " + quoted(valid_utf8(s.file) ? s.name : s.file) + ": not UTF-8";
            return false;
        }
    }
    return true;
}

// Every output placed: none is a folder or a file the cut reads, no two are one file. A sprite
// whose name is taken is not written unless --force says so.
bool place_outputs(const Options& o, Plan& p, std::string& problem) {
    if (manifest_kind(o.manifest_file) == "json")
        for (const std::string* named : {&o.picture, &o.palette_file, &o.remap, &o.palette_from})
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
        if (!own_file(o, s)) continue;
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
        if (own_file(o, s)) names.push_back(s.file);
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

std::string delta_text(double delta) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", delta);
    return text;
}

// What the cut lists: the sprites done (an alias with its sprite), their aliases and frames
// renumbered among them.
ManifestInput listing(const Options& o, const Picture& picture, const Plan& p, const std::vector<bool>& done) {
    ManifestInput m;
    m.kind = manifest_kind(o.manifest_file);
    m.path = o.manifest_file;
    m.options = &o;
    m.picture_width = picture.width, m.picture_height = picture.height;
    std::vector<long> index(p.sprites.size(), -1);
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        if (!done[i]) continue;
        index[i] = static_cast<long>(m.sprites.size());
        m.sprites.push_back(p.sprites[i]);
        if (m.sprites.back().alias >= 0) m.sprites.back().alias = index[static_cast<size_t>(p.sprites[i].alias)];
    }
    for (const ManifestAnimation& a : p.animations) {
        ManifestAnimation kept{a.name, {}, a.ms};
        for (const long f : a.frames)
            if (index[static_cast<size_t>(f)] >= 0) kept.frames.push_back(index[static_cast<size_t>(f)]);
        m.animations.push_back(std::move(kept));
    }
    m.bytes = [&picture, &o](const Sprite& s) {
        std::vector<uint8_t> rows;
        return sprite_bytes(picture, s, o.transparent, rows);
    };
    return m;
}

std::string summary(const Options& o, const Picture& picture, const Plan& p, const std::vector<Sprite>& listed,
                    const std::vector<std::string>& files, size_t not_written, size_t pruned,
                    const palette::RemapReport* remapped) {
    std::string line = std::to_string(listed.size()) + (listed.size() == 1 ? " sprite" : " sprites");
    if (!listed.empty()) {
        int widest = 0, tallest = 0;
        bool one_size = true;
        for (const Sprite& s : listed) {
            one_size = one_size && s.width == listed[0].width && s.height == listed[0].height;
            widest = std::max(widest, s.width), tallest = std::max(tallest, s.height);
        }
        line += (one_size ? " " : " up to ") + std::to_string(widest) + "x" + std::to_string(tallest);
    }
    line += " from " + shown(o.picture);
    if (!listed.empty() && o.embed) {
        line += ": in " + shown(o.manifest_file);
    } else if (!files.empty()) {
        line += ": " + shown(files.front());
        if (files.size() > 1) line += ".." + shown(files.back());
    }
    if (o.unique != Unique::none && !listed.empty()) {
        const long own = std::count_if(listed.begin(), listed.end(), [](const Sprite& s) { return s.alias < 0; });
        line += "; " + std::to_string(own) +
                (o.embed    ? " unique"
                 : own == 1 ? " file"
                            : " files") +
                " for " + std::to_string(listed.size()) + (listed.size() == 1 ? " sprite" : " sprites");
    }
    if (p.past_picture > 0) line += "; " + std::to_string(p.past_picture) + " past the picture skipped";
    if (p.empty > 0) line += "; " + std::to_string(p.empty) + " empty skipped";
    const long large = std::count_if(listed.begin(), listed.end(), [](const Sprite& s) {
        return s.alias < 0 && static_cast<long>(s.width) * s.height > sprite::kGrabberLimit.pixels;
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
    if (pruned > 0) line += "; " + std::to_string(pruned) + (o.dry_run ? " would be pruned" : " pruned");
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

// --prune: the sprite files the manifest at --manifest names in the output folder that this cut
// won't write, removed (on a dry run, counted). Only regular files, never a link, never a file the
// cut reads or writes, never one the manifest doesn't name; a manifest without a table of files
// names none. False when one can't be removed.
bool prune(const Options& o, const Plan& p, size_t& pruned) {
    if (!o.prune) return true;
    const std::vector<std::string> named = files_named_by(o.manifest_file);
    if (named.empty()) return true;
    const std::string folder = o.output_dir.empty() ? "." : o.output_dir;
    const host::Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat here {};
    if (!dir || fstat(dir.get(), &here) != 0) {
        fprintf(stderr, "tolvar-cut: %s: %s\n", shown(folder).c_str(), strerror(errno));
        return false;
    }
    std::set<std::string> kept;
    for (const Sprite& s : p.sprites)
        if (own_file(o, s)) kept.insert(s.file.substr(s.file.rfind('/') + 1));
    companion::FilesRead touched;  // read or written by this cut
    for (const std::string& path : inputs_of(o))
        touched.note(path, "");
    for (const std::string& path : extras_of(o))
        touched.note(path, "");
    // A JSON manifest's paths are relative to its folder; a .h or .inc one names each file as a
    // program opens it in the sprites' own folder.
    const size_t slash = o.manifest_file.rfind('/');
    const std::string manifest_folder = slash == std::string::npos ? "." : o.manifest_file.substr(0, slash + 1);
    bool every = true;
    for (const std::string& name : named) {
        std::string path = name;
        if (manifest_kind(o.manifest_file) != "json")
            path = name.find('/') == std::string::npos ? folder + "/" + name : "";
        else if (!name.empty() && name[0] != '/')
            path = manifest_folder + "/" + name;
        const size_t cut_at = path.rfind('/');
        if (cut_at == std::string::npos) continue;
        const std::string leaf = path.substr(cut_at + 1), parent = path.substr(0, cut_at + 1);
        struct stat in {
        }, st{};
        if (leaf.empty() || leaf == "." || leaf == ".." || kept.count(leaf) != 0) continue;
        if (stat(parent.c_str(), &in) != 0 || in.st_dev != here.st_dev || in.st_ino != here.st_ino) continue;
        if (fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (touched.find(st.st_dev, st.st_ino) != nullptr) continue;
        kept.insert(leaf);  // a name the manifest gives twice is one file
        if (!o.dry_run && unlinkat(dir.get(), leaf.c_str(), 0) != 0) {
            fprintf(stderr, "tolvar-cut: %s: can't be removed: %s\n",
                    shown(sprite::sprite_path(o.output_dir, leaf)).c_str(), strerror(errno));
            every = false;
            continue;
        }
        ++pruned;
    }
    return every;
}

// Sprite s, unless `error` refuses it: its file written (when `write`) from `pixels`, the
// picture or the band of it that holds the sprite as `in`; what went wrong said on stderr.
bool written(const Options& o, const Picture& pixels, const Sprite& in, const Sprite& s, std::string error, bool write,
             std::vector<uint8_t>& rows, size_t& not_written) {
    if (error.empty() && write) {
        const std::vector<uint8_t> bytes = sprite_bytes(pixels, in, o.transparent, rows);
        if (!companion::write_output(s.file, s.place, bytes.data(), bytes.size(), o.force, error))
            error = shown(s.file) + " can't be written: " + error;
    }
    if (error.empty()) return true;
    say(o.picture, where(o, s.cell) + ": " + error);
    ++not_written;
    return false;
}

// Every sprite file that can be written, in cut order (on a dry run, its --rects line); those that
// can't are said on stderr. What is done comes back by sprite, an alias done with its sprite.
std::vector<bool> write_sprites(const Options& o, const Picture& picture, const Plan& p, companion::StandardOutput& out,
                                size_t& not_written) {
    std::vector<bool> done(p.sprites.size(), false);
    std::vector<uint8_t> rows;
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        const Sprite& s = p.sprites[i];
        if (s.alias >= 0) {
            done[i] = done[static_cast<size_t>(s.alias)];
            continue;
        }
        if (p.refused[i].empty() && o.dry_run) out.print("%s\n", rects_line(s).c_str());
        done[i] = written(o, picture, s, s, p.refused[i], !o.dry_run && !o.embed, rows, not_written);
    }
    return done;
}

// The palette, the manifest and the make rule, each whole; false if one can't be written. The
// rule has the manifest (or else the palette) wait on every other output too, so that make cuts
// again when one of them is gone.
bool write_extras(const Options& o, const Picture& picture, const ManifestInput& listed,
                  const std::vector<std::string>& files) {
    std::vector<std::string> outputs = files;
    bool every = true;
    const auto extra = [&](const std::string& path, const std::string& text) {
        std::string error;
        if (path.empty()) return false;
        if (o.dry_run || companion::write_output(path, text, true, error)) {
            outputs.push_back(path);
            return true;
        }
        fprintf(stderr, "tolvar-cut: %s: can't be written: %s\n", shown(path).c_str(), error.c_str());
        every = false;
        return false;
    };
    palette::Palette shown;
    std::memcpy(shown.rgb, picture.palette, sizeof shown.rgb);
    shown.count = picture.entries;
    std::string primary;
    if (!o.palette_file.empty() &&
        extra(o.palette_file, palette::palette_bytes(palette::format_for_name(o.palette_file), shown)))
        primary = o.palette_file;
    if (!o.manifest_file.empty() && extra(o.manifest_file, manifest_text(listed))) primary = o.manifest_file;
    if (!o.depfile.empty() && !o.dry_run) extra(o.depfile, depfile_text(outputs, inputs_of(o), primary));
    return every;
}

// Whether the cut may read the picture a row of cells at a time and write each row's sprites as
// it comes, the whole picture never held: a non-interlaced PNG cut into a grid row by row, where
// nothing but the sprites' bytes depends on its pixels (no --trim, --skip-empty, --unique,
// --embed or --max-delta), something is written and nothing removed first (--prune).
bool may_cut_in_bands(const Options& o) {
    return is_png_name(o.picture) && o.grid && !o.by_columns && !o.trim && !o.skip_empty && o.unique == Unique::none &&
           !o.embed && o.max_delta < 0 && !o.dry_run && !o.prune;
}

// The sprites written as their row of cells is read: the rows between the cells read and passed
// over, and the rest of the file after the last, so that every check of the file is made. A file
// found damaged on the way ends the cut with the files it wrote taken away again (none of them
// was there before), its line in `failure`.
std::vector<bool> write_sprites_in_bands(const Options& o, PngBands& bands, const Picture& header, const Plan& p,
                                         size_t& not_written, std::string& failure) {
    std::vector<bool> done(p.sprites.size(), false);
    Picture band;  // the rows of one row of cells: the picture's width, the cells' height
    band.width = header.width;
    band.height = o.cell_height;
    band.pixels.resize(static_cast<size_t>(header.width) * static_cast<size_t>(o.cell_height));
    int32_t next_row = 0, band_top = -1;
    std::vector<uint8_t> rows;
    const auto taken_back = [&] {
        for (size_t i = 0; i < p.sprites.size(); ++i)
            if (done[i]) unlink(p.sprites[i].file.c_str());
        done.assign(done.size(), false);
        return done;
    };
    for (size_t i = 0; i < p.sprites.size(); ++i) {
        const Sprite& s = p.sprites[i];
        if (s.cell.y != band_top) {
            // Up to the cells' top row, then theirs.
            while (next_row < s.cell.y) {
                const int32_t count = std::min<int32_t>(s.cell.y - next_row, band.height);
                if (!bands.read(band.pixels.data(), count, failure)) return taken_back();
                next_row += count;
            }
            if (!bands.read(band.pixels.data(), band.height, failure)) return taken_back();
            band_top = s.cell.y;
            next_row = band_top + band.height;
        }
        Sprite in_band = s;
        in_band.y -= band_top;
        in_band.cell.y -= band_top;
        done[i] = written(o, band, in_band, s, p.refused[i], true, rows, not_written);
    }
    if (!bands.finish(failure)) return taken_back();
    return done;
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
    // A PNG that can be cut a row of cells at a time is read so: its header now, its rows as they
    // are cut; any other whole, now.
    std::unique_ptr<PngBands> bands;
    if (may_cut_in_bands(o)) {
        bands = std::make_unique<PngBands>();
        std::string failure;
        if (!bands->open(o.picture, kCutterLimit, colours, picture, failure)) {
            say(o.picture, failure);
            return kExitFailed;
        }
        // An interlaced one comes whole; an indexed one to be remapped is remapped whole.
        if (bands->interlaced() || (!o.remap.empty() && bands->indexed())) bands.reset(), picture = Picture{};
    }
    if (!bands && !read(o.picture, colours, picture, report)) return kExitFailed;
    // An indexed picture is remapped by the colours of its entries once it is read.
    if (!bands && !o.remap.empty() && !remap.done()) remap.remap_picture(picture);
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
    if (!resolve_animations(o, p, problem)) {
        say(o.picture, problem);
        return kExitUsage;
    }
    find_aliases(o, picture, p);
    if (!name_sprites(o, p, problem) ||
        !(problem = constants_problem(listing(o, picture, p, std::vector<bool>(p.sprites.size(), true)))).empty() ||
        !place_outputs(o, p, problem) || !depfile_readable(o, p, problem)) {
        say(o.picture, problem);
        return kExitUsage;
    }

    // Cut in bands only where no file is replaced, so that what a file damaged half way down
    // leaves cut can be taken away again; else the picture is read whole, now.
    if (bands && !std::all_of(p.sprites.begin(), p.sprites.end(),
                              [](const Sprite& s) { return s.place.kind == companion::OutputPlace::Kind::absent; })) {
        bands.reset();
        if (!read(o.picture, colours, picture, report)) return kExitFailed;
    }

    size_t pruned = 0;
    bool failed = !prune(o, p, pruned);
    companion::StandardOutput out;
    size_t not_written = 0;
    std::vector<bool> done;
    if (bands) {
        std::string failure;
        done = write_sprites_in_bands(o, *bands, picture, p, not_written, failure);
        if (!failure.empty()) {
            say(o.picture, failure);
            return kExitFailed;
        }
    } else {
        done = write_sprites(o, picture, p, out, not_written);
    }
    const ManifestInput listed = listing(o, picture, p, done);
    std::vector<std::string> files;
    for (size_t i = 0; i < p.sprites.size(); ++i)
        if (done[i] && own_file(o, p.sprites[i])) files.push_back(p.sprites[i].file);
    failed = !write_extras(o, picture, listed, files) || not_written > 0 || failed;

    out.print(
        "%s%s\n", o.dry_run ? "dry run, nothing written: " : "",
        summary(o, picture, p, listed.sprites, files, not_written, pruned, o.remap.empty() ? nullptr : &remap.report())
            .c_str());
    if (failed)
        for (const std::string& file : files)
            out.print("written: %s\n", shown(file).c_str());
    if (const int error = out.finish(); error != 0) {
        fprintf(stderr, "tolvar-cut: standard output: %s\n", strerror(error));
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitDone;
}

}  // namespace cut
