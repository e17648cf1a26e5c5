// The manifests: the sprites listed as JSON, as a C header and as an assembler include.
#include <algorithm>
#include <cstdio>
#include <map>

#include "cut/cut.h"
#include "platform/host/names.h"

namespace cut {

std::string manifest_kind(const std::string& path) {
    for (const char* kind : {"json", "h", "inc"}) {
        const std::string ending = std::string(".") + kind;
        if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            return kind;
    }
    return "";
}

std::string identifier(const std::string& name) {
    std::string id;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 'a' && c <= 'z')
            id += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            id += static_cast<char>(c);
        else
            id += '_';
    }
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id.insert(0, "_");
    return id;
}

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

struct Field {
    const char* name;
    int value;
};

// In the order the JSON lists them, and the order of the constants.
std::vector<Field> json_fields(const Sprite& s) {
    return {{"x", s.x},           {"y", s.y},           {"width", s.width},
            {"height", s.height}, {"trim_x", s.trim_x}, {"trim_y", s.trim_y}};
}
std::vector<Field> constant_fields(const Sprite& s) {
    return {{"width", s.width}, {"height", s.height}, {"x", s.x},
            {"y", s.y},         {"trim_x", s.trim_x}, {"trim_y", s.trim_y}};
}

std::string json(const Options& o, const std::vector<Sprite>& sprites) {
    std::string text = "{\n  \"picture\": " + json_string(o.picture) + ",\n  \"palette\": " +
                       (o.palette_file.empty() ? std::string("null") : json_string(o.palette_file)) +
                       ",\n  \"sprites\": [";
    for (size_t i = 0; i < sprites.size(); ++i) {
        const Sprite& s = sprites[i];
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + json_string(s.name) +
                ", \"file\": " + json_string(s.file);
        for (const Field& f : json_fields(s))
            text += std::string(", \"") + f.name + "\": " + std::to_string(f.value);
        text += "}";
    }
    return text + (sprites.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// The .h and .inc lists: one constant a line.
std::string constants(const std::vector<Constant>& list, const char* before, const char* between) {
    std::string text;
    for (const Constant& c : list)
        text += before + c.name + between + std::to_string(c.value) + "\n";
    return text;
}

// The include guard of a header: its file name as an identifier.
std::string guard_of(const std::string& manifest_path) {
    std::string guard = identifier(manifest_path.substr(manifest_path.rfind('/') + 1));
    if (guard[0] == '_') guard.insert(0, "SPRITES");
    return guard;
}

}  // namespace

std::vector<Constant> manifest_constants(const std::string& kind, const std::string& manifest_path,
                                         const std::vector<Sprite>& sprites) {
    std::vector<Constant> list;
    if (kind == "h") list.push_back({guard_of(manifest_path), 0, -1});
    for (size_t i = 0; i < sprites.size(); ++i) {
        const std::string id = identifier(sprites[i].name);
        for (const Field& f : constant_fields(sprites[i])) {
            std::string field = f.name;
            for (char& c : field)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            list.push_back({id + "_" + field, f.value, static_cast<long>(i)});
        }
    }
    return list;
}

std::string constants_problem(const std::string& kind, const std::string& manifest_path,
                              const std::vector<Sprite>& sprites) {
    if (kind != "h" && kind != "inc") return "";
    const std::vector<Constant> list = manifest_constants(kind, manifest_path, sprites);
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto [at, fresh] = first.emplace(list[i].name, i);
        if (fresh) continue;
        const auto whose = [&](const Constant& c) {
            return c.sprite < 0 ? std::string("the include guard")
                                : host::shown_name(sprites[static_cast<size_t>(c.sprite)].file);
        };
        return "the manifest would define " + list[i].name + " twice, for " + whose(list[at->second]) + " and for " +
               whose(list[i]);
    }
    return "";
}

std::string manifest_text(const std::string& kind, const std::string& manifest_path, const Options& o,
                          const std::vector<Sprite>& sprites) {
    if (kind == "json") return json(o, sprites);
    // The picture's name in a comment, its bytes as they are but for the ones that would end it
    // (a line break in either; in the header's block comment a '*' and a '/' side by side, which
    // would end it or, under -Wcomment, start another).
    std::string picture;
    for (const char byte : o.picture) {
        const char c = (byte >= 0 && byte < 0x20) || byte == 0x7f ? '?' : byte;
        if (kind == "h" && !picture.empty() &&
            ((picture.back() == '*' && c == '/') || (picture.back() == '/' && c == '*')))
            picture += '_';
        picture += c;
    }
    const std::vector<Constant> list = manifest_constants(kind, manifest_path, sprites);
    if (kind == "inc") return "; sprites cut from " + picture + " by tolvar-cut\n" + constants(list, "", " equ ");
    const std::string guard = list.front().name;
    return "/* sprites cut from " + picture + " by tolvar-cut */\n#ifndef " + guard + "\n#define " + guard + "\n\n" +
           constants(std::vector<Constant>(list.begin() + 1, list.end()), "#define ", " ") + "\n#endif\n";
}

}  // namespace cut
