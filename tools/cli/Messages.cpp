/*
 * Turns a message key and its arguments into one English sentence for the command line. A scan
 * over a fixed table finds the template, then a single pass over the template copies its
 * characters and swaps each numbered placeholder for the matching argument. Nothing is kept
 * between calls, and a key without a template still yields a readable line that carries the key.
 */
#include "tools/cli/Messages.h"

#include <utility>

namespace glyptane::cli {

namespace {

// Keys need to be unique, because the lookup keeps the last match. An entry with an empty text
// would read as an unknown key.
constexpr std::pair<std::string_view, std::string_view> kMessages[] = {
    {"project.notAProject", "This file isn't a Glyptane project, or it is damaged."},
    {"project.newerVersion", "This project was made with a newer version of Glyptane (format {0}). Update the app to open it."},
    {"project.unsupportedVersion", "This project uses an old format ({0}) that can't be opened."},
    {"project.tooLarge", "This project is too large to open here: its shapes would need more memory than Glyptane can use."},
    {"engine.cancelled", "Cancelled."},
    {"import.unsupported", "{0} isn't an STL or OBJ file, so it can't be imported."},
    {"import.unreadable", "{0} couldn't be read. It may be damaged or in an unsupported variant."},
    {"import.empty", "{0} doesn't contain any shapes."},
    {"import.fileTooLarge", "{0} is too large for Glyptane to open here. Reduce or simplify it in your 3D app or slicer first."},
    {"import.tooManyTriangles", "{0} has {1} triangles, which is too many here (Glyptane can simplify models of up to {2} triangles)."},
    {"import.cancelled", "The import was cancelled."},
    {"import.note.yUp", "turned Y up to Z up"},
    {"import.note.simplified", "simplified from {1} triangles"},
    {"import.note.metres", "scaled from metres to millimetres"},
    {"export.nothingToExport", "There is nothing to export."},
    {"export.writeFailed", "The file couldn't be written."},
    {"command.invalidParameter", "{0}"},
};

}  // namespace

std::string messageText(std::string_view key, const std::vector<std::string>& args) {
    std::string_view text;
    for (const auto& [k, t] : kMessages)
        if (k == key) text = t;
    if (text.empty()) return "Something went wrong (" + std::string(key) + ").";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a single digit between braces counts, so {0} to {9} work and {10} is copied as it
        // stands. The length test comes first to keep both look-ahead reads inside the text.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
            const size_t n = size_t(text[i + 1] - '0');
            // An index past the arguments drops the placeholder. With the arguments "a" and
            // "5000", "simplified from {1} triangles" becomes "simplified from 5000 triangles".
            // Inserted text isn't scanned again, so braces in a file name survive.
            if (n < args.size()) out += args[n];
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace glyptane::cli
