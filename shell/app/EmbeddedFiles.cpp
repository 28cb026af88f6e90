/*
 * Serves the stored front-end files: a request path is looked up in the table, and the entry found
 * is unpacked with brotli into a fresh buffer on each call. The pointer from the lookup goes into
 * the table itself, so it lasts as long as the array behind the bundle's span. The media type is
 * worked out separately, from the file name alone.
 */
#include "shell/app/EmbeddedFiles.h"

#include <brotli/decode.h>

namespace glyptane::shell {

const EmbeddedFile* EmbeddedBundle::find(std::string_view requestPath) const {
    std::string_view path = requestPath;
    // Only one slash goes: "//index.html" still looks for "/index.html".
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    for (const EmbeddedFile& file : files_)
        if (file.path == path) return &file;
    return nullptr;
}

Result<std::vector<uint8_t>> decompress(const EmbeddedFile& file) {
    // one byte of room beyond the expected size tells a stream that holds more than it should
    std::vector<uint8_t> bytes(file.size + 1);
    // Room available on the way in, bytes written on the way out. For a 100-byte file the room is
    // 101: a 101-byte stream decodes but fails the size test, and a longer one runs out of room.
    size_t decodedSize = bytes.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decodedSize, bytes.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != file.size)
        return ErrorText{"damaged embedded file: " + std::string(file.path)};
    bytes.resize(file.size);
    return bytes;
}

std::string_view mimeTypeFor(std::string_view path) {
    struct Type {
        std::string_view extension, mime;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // Looking at the last component alone keeps a folder's dot, as in "v1.2/readme", from starting
    // an extension.
    size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = name.substr(dot);
        for (const Type& type : kTypes)
            if (type.extension == extension) return type.mime;
    }
    return "application/octet-stream";
}

}  // namespace glyptane::shell
