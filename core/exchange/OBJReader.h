#pragma once
// OBJReader: Wavefront OBJ geometry into polygon parts.
//
// "v" lines append to one vertex list shared by the whole file; "f" lines add a polygon to the current
// part, each token's vertex index being the integer before its first "/" (1-based; negative counts back
// from the last vertex read so far); "o" and "g" lines start a new part named by the rest of the line;
// "s" lines switch the part's smooth shading ("off" or "0" is flat, the start is flat). Every other line
// is ignored. A corner repeating the one before it (or, at the end, the first) is skipped, and a polygon
// that still visits a vertex twice is replaced by those of its fan triangles with three distinct corners,
// so every part is a valid mesh. Each part keeps only the vertices its faces use, in order of first use.
//
// Failures (MessageError keys, seen only inside the core): "obj.badVertex" [line] (a "v" line without
// three finite numbers), "obj.badIndex" [line] (0, not an integer, or out of range), "obj.noGeometry"
// (no vertex at all); Cancelled when the progress span's job is cancelled (polled every 65,536 lines).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/exchange/ImportJob.h"
#include "core/interface/Expected.h"
#include "geometry/Mesh.h"

namespace glyptane {

class OBJReader {
public:
    struct Part {
        std::string name;  // as written after "o" or "g"; empty for faces before the first
        Mesh mesh;
    };

    // The lines whose first word is "f": the triangle estimate made before parsing.
    static int64_t countFaceLines(std::span<const uint8_t> bytes);
    // Every part in file order, parts without faces included (the caller drops them).
    static Expected<std::vector<Part>> read(std::span<const uint8_t> bytes, const ProgressSpan& progress = {});
};

}  // namespace glyptane
