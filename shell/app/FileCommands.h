#pragma once
// The file side of the shell's commands, without any toolkit: reading a file into a file record, the safe
// write, choosing the file named on the command line, and the filters of the open and save dialogs.
// Failures are the operating system's description of the failed operation (strerror), which the page
// receives as the command's error text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/Result.h"

namespace glyptane::shell {

// What read_path, open_file and launch_file hand to the page.
struct FileRecord {
    std::string name;  // the file's name, or the whole path when the path has none
    std::string path;  // the full (absolute) path
    std::vector<uint8_t> bytes;
};

// The last component of path, or path itself when it has none ("/a/b.stl" -> "b.stl", "/" -> "/").
std::string fileNameOf(std::string_view path);

// Reads the regular file at path (relative paths are taken from the working directory). A folder fails
// with "Is a directory"; other kinds of non-regular file (devices, pipes) with "Not a regular file", so
// that a path naming /dev/zero or a pipe cannot hang or exhaust the program.
Result<FileRecord> readFileRecord(std::string_view path);

// Replaces the file at path with bytes, whole or not at all: the bytes go to "<path>.saving" first
// (flushed to the disk), which is then renamed over the target. When path is a symbolic link to an
// existing file, the file it points to is replaced and the link kept. An existing target's permission
// bits carry over to the new file. On failure the target is untouched and the temporary file removed.
Outcome writeFileSafely(std::string_view path, std::span<const uint8_t> bytes);

// The file to open at start: the first argument after the program itself that names an existing regular
// file (symbolic links followed), as an absolute path; nullopt when there is none.
std::optional<std::string> chooseLaunchFile(std::span<const std::string> arguments);

// One filter of a file dialog: a label and the file-name extensions it lists (without dots).
struct DialogFilter {
    std::string label;
    std::vector<std::string> extensions;

    friend bool operator==(const DialogFilter&, const DialogFilter&) = default;
};

// The open dialog's one filter, "Glyptane and 3D models", over the given extensions (leading dots and
// empty entries dropped). nullopt when no extension remains: the dialog then shows every file rather than
// none.
std::optional<DialogFilter> openDialogFilter(std::span<const std::string> extensions);

// The save dialog's filter for a proposed name: its extension (the text after the last "." of the file
// name), "glypt" when it has none, labelled in capital letters ("part.3mf" -> "3MF" over 3mf).
DialogFilter saveDialogFilter(std::string_view proposedName);

}  // namespace glyptane::shell
