/*
 * Checks that a request path finds the right embedded file, that its brotli stream unpacks to the
 * recorded size, and that a mime type follows from the file extension. The first tests work on a
 * three-file bundle compressed in memory. A later one takes the same route, find and then
 * decompress, through the bundle built into the program and compares each result with the folder
 * on disk. That folder is named by a relative path, so the program has to start in the directory
 * that contains shell/page/test.
 */
#include "shell/app/EmbeddedFiles.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/tests/TempFolder.h"

namespace glyptane::shell {
namespace {

// The variable size goes in as the capacity of the buffer and comes back as the number of bytes
// written, so the last resize trims the unused tail off the stream.
std::vector<uint8_t> compress(const std::string& text) {
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A bundle of three files:
//   index.html
//   assets/app.js
//   assets/deep/data.bin
struct SmallBundle {
    // Members are initialised in this order, so the streams must come before the records that
    // refer to them, and the records before the bundle. The last number in each record is the
    // unpacked length: "<p>page</p>" has 11 characters.
    std::vector<uint8_t> page = compress("<p>page</p>"), script = compress("run()"), data = compress("0123");
    EmbeddedFile files[3] = {
        {"index.html", "text/html; charset=utf-8", page, 11},
        {"assets/app.js", "text/javascript; charset=utf-8", script, 5},
        {"assets/deep/data.bin", "application/octet-stream", data, 4},
    };
    EmbeddedBundle bundle{files};
};

TEST(EmbeddedBundle, ServesExactlyTheStoredPaths) {
    SmallBundle small;
    struct Case {
        const char* request;
        const char* expected;  // nullptr: not found
    };
    // One leading slash is optional and an empty rest means index.html. Beyond that the match is
    // literal: "//index.html" keeps a slash too many, escapes are not decoded and case counts.
    const Case cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/index.html", "index.html"},
        {"index.html", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"/assets/deep/data.bin", "assets/deep/data.bin"},
        // anything else is not found, whatever it looks like
        {"/missing.html", nullptr},
        {"/../index.html", nullptr},
        {"/assets/../index.html", nullptr},
        {"/./index.html", nullptr},
        {"//index.html", nullptr},
        {"/index.html/", nullptr},
        {"/assets", nullptr},
        {"/assets/", nullptr},
        {"/%2e%2e/index.html", nullptr},
        {"/assets%2fapp.js", nullptr},
        {"/ASSETS/app.js", nullptr},
        {"/assets\\app.js", nullptr},
        {"/../../../../etc/passwd", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        const EmbeddedFile* file = small.bundle.find(c.request);
        if (c.expected == nullptr) {
            EXPECT_EQ(file, nullptr) << c.request;
        } else {
            ASSERT_NE(file, nullptr) << c.request;
            EXPECT_EQ(file->path, c.expected) << c.request;
        }
    }
    // a NUL inside the path is part of it, not its end
    EXPECT_EQ(small.bundle.find(std::string_view("/index.html\0.png", 16)), nullptr);
    EXPECT_EQ(EmbeddedBundle().find("/"), nullptr);
}

TEST(EmbeddedBundle, DecompressesOnlyIntactFilesOfTheStatedSize) {
    SmallBundle small;
    auto page = decompress(small.files[0]);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(std::string(page.value().begin(), page.value().end()), "<p>page</p>");

    // The stream stays intact in the first two copies and only the stated size moves, to one above
    // and one below the real 11.
    EmbeddedFile longer = small.files[0], shorter = small.files[0], damaged = small.files[0];
    longer.size = 12;
    shorter.size = 10;
    std::vector<uint8_t> cut(small.page.begin(), small.page.end() - 2);
    damaged.compressed = cut;
    for (const EmbeddedFile& file : {longer, shorter, damaged}) {
        auto bytes = decompress(file);
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error(), "damaged embedded file: index.html");
    }
}

TEST(EmbeddedBundle, TheBuiltInTestPageHoldsEveryFileOfItsFolder) {
    // this program embeds shell/page/test through the build's embed step
    const std::filesystem::path folder = "shell/page/test";
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        ++count;
        // The generic form uses forward slashes, as the stored paths do.
        const std::string relative = std::filesystem::relative(entry.path(), folder).generic_string();
        const EmbeddedFile* file = embeddedBundle().find("/" + relative);
        ASSERT_NE(file, nullptr) << relative;
        EXPECT_EQ(file->mimeType, mimeTypeFor(relative));
        auto bytes = decompress(*file);
        ASSERT_TRUE(bytes.ok()) << relative;
        EXPECT_EQ(bytes.value(), testing::bytesOf(testing::readText(entry.path().string()))) << relative;
    }
    // The loop shows that each file on disk is embedded; equal counts show that the bundle holds
    // nothing more.
    EXPECT_EQ(embeddedBundle().files().size(), count);
    // An empty folder would pass the loop without checking anything.
    EXPECT_GE(count, 4u);
}

TEST(MimeTypeFor, FollowsTheExtension) {
    struct Case {
        const char* path;
        const char* mime;
    };
    // Only a dot in the last path component counts, so "assets.v2/readme" gets the fallback type,
    // as does "archive.JS" because case matters.
    const Case cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"assets/index-1a2b.js", "text/javascript; charset=utf-8"},
        {"assets/index-1a2b.css", "text/css; charset=utf-8"},
        {"core.wasm", "application/wasm"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"icon-192.png", "image/png"},
        {"favicon.svg", "image/svg+xml"},
        {"_headers", "application/octet-stream"},
        {"assets.v2/readme", "application/octet-stream"},
        {"archive.JS", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(mimeTypeFor(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace glyptane::shell
