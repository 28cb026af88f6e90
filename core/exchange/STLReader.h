#pragma once
// STLReader: binary and ASCII STL files into one welded triangle mesh.
//
// A file is binary when it is at least 84 bytes long and exactly 84 + 50 n bytes, n being the count at
// byte 80; otherwise it is ASCII when its first bytes begin with "solid", binary when not. So a binary
// file whose header happens to begin with "solid" is still read as binary when its size fits.
//
// Binary: three little-endian float vertices per 50-byte record (the stored normal and attribute are
// ignored; bytes after the last record too). ASCII: every line whose first word is "vertex" carries three
// numbers and every three such lines make a triangle; all other lines are ignored.
//
// Failures (MessageError keys, seen only inside the core): "stl.tooShort" (a binary file under 84
// bytes), "stl.noTriangles" (count 0, or fewer than three vertex lines), "stl.truncated" [expected bytes,
// actual bytes], "stl.malformedASCII" [1-based line]; Cancelled when the progress span's job is
// cancelled. Progress and cancellation are polled every 65,536 triangles and every 65,536 lines.
#include <cstdint>
#include <span>
#include <vector>

#include "core/exchange/ImportJob.h"
#include "core/interface/Expected.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTypes.h"

namespace glyptane {

class STLReader {
public:
    static bool isBinary(std::span<const uint8_t> bytes);
    // The triangle count before parsing: the header count of a binary file, the "vertex" lines / 3 of an
    // ASCII one.
    static int64_t estimateTriangles(std::span<const uint8_t> bytes);
    static Expected<TriangleMesh> read(std::span<const uint8_t> bytes, const ProgressSpan& progress = {});
    // The same weld as a flat-shaded polygon mesh of triangles, made from the welder's own buffers without
    // a copy: what the import keeps.
    static Expected<Mesh> readMesh(std::span<const uint8_t> bytes, const ProgressSpan& progress = {});

    // Welds the corners of a triangle soup: each corner is keyed by its coordinates x 1000 rounded to
    // whole numbers (so corners within about a micrometre of each other meet), and corners with the same
    // key share one vertex, the first position seen. A triangle is skipped when a coordinate is not finite
    // or has magnitude 1e9 or more, or when two of its corners weld together.
    class Welder {
    public:
        // Reserves room for min(estimatedTriangles, 20,000,000) triangles and half as many vertices.
        explicit Welder(int64_t estimatedTriangles);
        void addTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
        // The welded mesh; vertices used only by skipped triangles are left out. Either call ends the
        // weld.
        TriangleMesh finish();
        Mesh finishMesh();

    private:
        // A vertex in the main table: the upper half of its key's hash and its number (-1: empty); its
        // key is that of its first position.
        struct Slot {
            uint32_t tag;
            VertexIndex index;
        };
        // A pending corner that needs the main table: its key and hash, its pending corner and slot in
        // the recent table, and its vertex once known.
        struct Miss {
            int32_t x, y, z;
            uint32_t corner;
            uint64_t hash;
            uint32_t recent;
            VertexIndex index;
        };
        void flush();
        void close();  // the last flush, then the unused vertices dropped
        VertexIndex vertexFor(const Vec3& p, const Miss& miss);
        void grow();

        std::vector<Slot> slots_;  // by welded key
        size_t mask_ = 0;
        // A recently seen corner: its float bits and what they weld to, v + 1 for vertex v, -1 - m for
        // miss m of the pending batch, 0 for none (equal bits give equal keys, so any corner with these
        // bits is that vertex).
        struct Recent {
            uint32_t x, y, z;
            int32_t vertex;
        };
        // recently seen corners by their float bits, direct-mapped in front of slots_ and small enough to
        // stay in the processor's cache
        std::vector<Recent> recent_;
        // the corners of the triangles added since the last flush, three each, after the last triangle
        // of the batch before (when there was one); and per corner its vertex, or -1 - m for miss m
        std::vector<Vec3> pending_;
        std::vector<int32_t> settled_;
        size_t pendingTriangles_ = 0;
        bool carried_ = false;  // whether pending_ starts with the batch before's last triangle
        std::vector<Miss> misses_;
        uint32_t touched_ = 0;              // keeps flush's first reads of the main table from being left out
        std::vector<Vec3> positions_;       // each vertex's first position
        std::vector<VertexIndex> corners_;  // three per kept triangle
        bool skippedAny_ = false;
    };
};

}  // namespace glyptane
