// The reader chosen by the picture's name, and what the readers share.
#include <cstring>
#include <new>

#include "loaders/readers_internal.h"
#include "messages/messages.h"
#include "platform/host/names.h"

// Picks a picture reader by file name and gives the readers their common text and allocation
// helpers. A name is upper-cased and put between two mark bytes, naming sets it into a message,
// and the result travels in a PictureRead's report or failure. Callers that don't want the marks
// strip them with without_name_marks or reader_lines_shown.
std::string marked_name(const std::string& path) {
    std::string upper(path);
    upper_case(upper.data());
    return host::kVerbatimOn + host::shown_name(upper) + host::kVerbatimOff;
}

std::string without_name_marks(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != host::kVerbatimOn && c != host::kVerbatimOff) plain += c;
    return plain;
}

std::string reader_lines_shown(const PictureRead& read) {
    // Report and failure are joined before splitting, so a report without a final newline shares
    // its last line with the failure.
    const std::string said = without_name_marks(read.report + read.failure);
    std::string shown;
    for (size_t start = 0; start < said.size();) {
        size_t end = said.find('\n', start);
        if (end == std::string::npos) end = said.size();
        // For "a\n\nb" the empty middle line is skipped and b gains a newline, giving "a\nb\n".
        if (end > start) shown += host::shown_name(std::string_view(said).substr(start, end - start)) + '\n';
        start = end + 1;
    }
    return shown;
}

std::string naming(const char* message, const std::string& marked) {
    std::string lines(message);
    const size_t at = lines.find("%s");
    // Plain replacement, not printf formatting, so a percent sign in the name stays literal; only
    // the first %s is filled.
    if (at != std::string::npos) lines.replace(at, 2, marked);
    return lines;
}

PictureRead refused(std::string lines, bool through_adios) {
    PictureRead read;
    read.failure = std::move(lines);
    read.ends_through_adios = through_adios;
    return read;
}

// Keeps the report gathered so far, unlike refused, which starts a fresh result.
PictureRead& too_big(PictureRead& read) {
    read.failure = msg::kTooBig;
    read.ends_through_adios = true;
    return read;
}

bool allocate_pixels(Picture& picture, int32_t width, int32_t height) {
    try {
        // Widened before multiplying: 65535 x 65535 would overflow int32_t.
        picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only after the allocation succeeds, so a failure leaves the old size.
    picture.width = width;
    picture.height = height;
    return true;
}

PictureRead read_picture_file(const std::string& path, const ReadOptions& options) {
    // The extension tests use the upper-cased name; the file is opened by the name as typed,
    // since Linux tells upper from lower case.
    std::string upper(path);
    upper_case(upper.data());

    // The reader goes by the file's own name: a folder called holiday.gif holds pictures of
    // any kind.
    const size_t slash = upper.rfind('/');
    const std::string own = slash == std::string::npos ? upper : upper.substr(slash + 1);
    const auto has = [&](const char* extension) { return own.find(extension) != std::string::npos; };

    // The order of tests decides, not the position in the name: A.GIF.PCX goes to the PCX reader.
    if (has(".LBM") || has(".BBM")) return read_iff_picture(path, options);
    if (has(".PCX")) return read_pcx_picture(path, options);
    if (has(".GIF")) return read_gif_picture(path, options);
    if (has(".PIX")) return read_pix_picture(path, options);
    if (has(".PNG")) return read_png_picture(path, options);
    return refused(std::string(msg::kUnknownType) + msg::kKnownTypes);
}
