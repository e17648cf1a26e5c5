// A cut laid out again where it was cut, from the JSON manifest tolvar-cut wrote.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/host/files.h"
#include "sheet/sheet.h"

namespace sheet {

namespace {

// Reads the JSON manifest of a cut into a CutManifest, then redraws the picture from it a row at a
// time. Reading goes from the whole file's text through a parse that throws nothing to a check of
// each field, and the first fault ends it with a message. CanvasRows lists the entries that have a
// sprite by their top row, and each call moves a window of active sprites down the picture. The
// rows must therefore be asked for from the top down.
constexpr long kLargestManifest = 64L << 20;  // bytes; a manifest of a million sprites is far less
constexpr long kLargestPicture = 16384;       // a side, as the cutter reads

bool read_whole(const std::string& path, std::string& text, std::string& problem) {
    const host::File file = host::fopen_plain(path.c_str());
    if (file == nullptr) {
        problem = strerror(errno);
        return false;
    }
    char block[65536];
    for (size_t got; (got = fread(block, 1, sizeof block, file.get())) > 0;) {
        text.append(block, got);
        if (static_cast<long>(text.size()) > kLargestManifest) {
            problem = "larger than 64 MiB, no manifest of a cut";
            return false;
        }
    }
    // fread returns 0 both at the end of the file and on an error, so only this tells a short read
    // from a whole one.
    if (ferror(file.get()) != 0) {
        problem = strerror(errno);
        return false;
    }
    return true;
}

using Json = nlohmann::json;

// Leaves value untouched unless the key holds an integer from low to high; 5.0 is a float to the
// parser and is refused.
bool number(const Json& j, const char* key, long low, long high, long& value) {
    if (!j.contains(key) || !j[key].is_number_integer()) return false;
    const auto v = j[key].get<long long>();
    if (v < low || v > high) return false;
    value = static_cast<long>(v);
    return true;
}

// A path the manifest names, as the path to open: relative to the manifest's folder.
std::string beside(const std::string& manifest_path, const std::string& named) {
    const size_t slash = manifest_path.rfind('/');
    // With the manifest at out/cut.json, a.png becomes out/a.png; a manifest path without a slash
    // leaves the name as it is.
    if (named.empty() || named[0] == '/' || slash == std::string::npos) return named;
    return manifest_path.substr(0, slash + 1) + named;
}

}  // namespace

// Fills m as it goes, so after a false return m may hold part of the manifest. Entries are
// appended to m.sprites, and the messages number them from its size.
bool read_cut_manifest(const std::string& path, CutManifest& m, std::string& problem) {
    std::string text;
    if (!read_whole(path, text, problem)) return false;
    const Json j = Json::parse(text, nullptr, false);
    const auto wrong = [&](const std::string& what) {
        problem = "no manifest of a cut: " + what;
        return false;
    };
    if (j.is_discarded()) return wrong("not JSON");
    if (!j.is_object()) return wrong("not a JSON object");
    long transparent = 0;
    if (!number(j, "picture_width", 1, kLargestPicture, m.width) ||
        !number(j, "picture_height", 1, kLargestPicture, m.height))
        return wrong("no picture_width and picture_height of 1 to 16384");
    if (!number(j, "transparent", 0, 255, transparent)) return wrong("no transparent index of 0 to 255");
    m.transparent = static_cast<int>(transparent);
    if (j.contains("picture") && j["picture"].is_string()) m.picture = beside(path, j["picture"].get<std::string>());
    if (j.contains("palette") && j["palette"].is_string()) m.palette = beside(path, j["palette"].get<std::string>());
    if (!j.contains("sprites") || !j["sprites"].is_array()) return wrong("no list of sprites");
    for (const Json& s : j["sprites"]) {
        const std::string at = "sprite " + std::to_string(m.sprites.size());
        CutManifest::Entry e;
        if (!s.is_object() || !s.contains("file") || !s["file"].is_string() || s["file"].get<std::string>().empty())
            return wrong(at + " names no file");
        e.file = beside(path, s["file"].get<std::string>());
        // The bound is the largest side of any picture, not this one's width, so an entry may
        // reach past the edge and CanvasRows clips it.
        if (!number(s, "x", 0, kLargestPicture, e.x) || !number(s, "y", 0, kLargestPicture, e.y))
            return wrong(at + " has no x and y in the picture");
        const Json* cell = s.contains("cell") ? &s["cell"] : nullptr;
        long box[4] = {};
        if (cell == nullptr || !cell->is_array() || cell->size() != 4) return wrong(at + " has no cell [x, y, w, h]");
        for (size_t i = 0; i < 4; ++i) {
            if (!(*cell)[i].is_number_integer()) return wrong(at + " has no cell [x, y, w, h]");
            const auto v = (*cell)[i].get<long long>();
            if (v < 0 || v > kLargestPicture) return wrong(at + "'s cell is outside any picture");
            box[i] = static_cast<long>(v);
        }
        e.cell_x = box[0], e.cell_y = box[1], e.cell_width = box[2], e.cell_height = box[3];
        e.mirrored = s.contains("mirrored") && s["mirrored"].is_boolean() && s["mirrored"].get<bool>();
        m.sprites.push_back(std::move(e));
    }
    return true;
}

// file_of runs parallel to manifest.sprites and gives each entry's index into sprites; a negative
// one keeps the entry from being drawn.
CanvasRows::CanvasRows(const CutManifest& manifest, const std::vector<Sprite>& sprites,
                       const std::vector<long>& file_of, int scale)
    : manifest_(manifest),
      sprites_(sprites),
      file_of_(file_of),
      scale_(scale),
      unscaled_(static_cast<size_t>(manifest.width)) {
    for (size_t i = 0; i < manifest.sprites.size(); ++i)
        if (file_of[i] >= 0) by_top_.push_back(i);
    // In cut order among those of one top row, so that a later sprite lies over an earlier one.
    std::stable_sort(by_top_.begin(), by_top_.end(),
                     [&](size_t a, size_t b) { return manifest.sprites[a].y < manifest.sprites[b].y; });
}

void CanvasRows::operator()(long y, uint8_t* row) {
    const long at = y / scale_;
    // A picture row is composed once and repeated scale_ times: at scale 3, y = 6 composes row 2,
    // and y = 7 and 8 reuse it from unscaled_.
    if (y % scale_ == 0) {
        while (next_ < by_top_.size() && manifest_.sprites[by_top_[next_]].y <= at)
            active_.push_back(by_top_[next_++]);
        // Drawn in cut order: the entries' own order.
        std::sort(active_.begin(), active_.end());
        std::fill(unscaled_.begin(), unscaled_.end(), static_cast<uint8_t>(manifest_.transparent));
        // Sprites still in reach are moved to the front of active_ in place; kept never passes the
        // entry being read.
        size_t kept = 0;
        for (const size_t i : active_) {
            const CutManifest::Entry& e = manifest_.sprites[i];
            const sprite::Rows& s = sprites_[static_cast<size_t>(file_of_[i])].rows;
            if (at >= e.y + s.height) continue;  // done with
            active_[kept++] = i;
            // Tested after the entry is kept, as its cell may begin further down.
            if (at < e.cell_y || at >= e.cell_y + e.cell_height) continue;
            const uint8_t* line = &s.pixels[static_cast<size_t>(at - e.y) * static_cast<size_t>(s.width)];
            const long left = std::max(e.x, e.cell_x);
            // A sprite 8 wide at x = 10 with a cell of 4 from 12 draws columns 12 to 15.
            const long right = std::min({e.x + s.width, e.cell_x + e.cell_width, manifest_.width});
            for (long x = left; x < right; ++x) {
                const long column = x - e.x;
                // Mirrored, the first column of a sprite 8 wide reads pixel 7. The transparent
                // index is copied like any other.
                unscaled_[static_cast<size_t>(x)] = line[e.mirrored ? s.width - 1 - column : column];
            }
        }
        active_.resize(kept);
    }
    // row must hold width times scale_ bytes; at scale 3, pixel 2 fills bytes 6 to 8.
    for (long x = 0; x < manifest_.width; ++x)
        std::fill(row + x * scale_, row + (x + 1) * scale_, unscaled_[static_cast<size_t>(x)]);
}

}  // namespace sheet
