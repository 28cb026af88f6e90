#pragma once
// The front end's files, stored brotli-compressed inside the executable (the build's embed step writes the
// table), and the one lookup the custom scheme uses: a request path is served only when it is exactly one
// of the stored paths; anything else, whatever dots, slashes or escapes it holds, is not found.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "shell/app/Result.h"

namespace glyptane::shell {

struct EmbeddedFile {
    std::string_view path;      // relative, "/"-separated: "index.html", "assets/index-1a2b.js"
    std::string_view mimeType;  // "text/html; charset=utf-8", "application/wasm", ...
    std::span<const uint8_t> compressed;  // brotli stream
    size_t size;                          // bytes after decompression
};

class EmbeddedBundle {
public:
    EmbeddedBundle() = default;
    explicit EmbeddedBundle(std::span<const EmbeddedFile> files) : files_(files) {}

    // The file a request path names: "/" and "" name "index.html", otherwise the path without its one
    // leading "/" must equal a stored path exactly. nullptr when it does not.
    const EmbeddedFile* find(std::string_view requestPath) const;

    std::span<const EmbeddedFile> files() const { return files_; }

private:
    std::span<const EmbeddedFile> files_;
};

// The file's bytes; an error when the stream is damaged or does not hold exactly `size` bytes.
Result<std::vector<uint8_t>> decompress(const EmbeddedFile& file);

// The media type the scheme sends for a file name, by its extension (application/octet-stream when
// unknown). The embed step stores it in the table.
std::string_view mimeTypeFor(std::string_view path);

// The bundle built into this program.
EmbeddedBundle embeddedBundle();

}  // namespace glyptane::shell
