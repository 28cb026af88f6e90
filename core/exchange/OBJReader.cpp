/*
 * Parses OBJ text in one pass over its lines, then turns what it gathered into meshes. The pass
 * appends vertices to one list and adds polygons to the newest part builder, still numbered by
 * that list. A face index is resolved against the vertices read so far, so a face can only use
 * vertices that stand above it. After the last line each builder becomes a mesh with its own
 * compact numbering, through one scratch table that must be back to -1 before the next part uses
 * it.
 */
#include "core/exchange/OBJReader.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <string_view>

#include "core/exchange/ImportText.h"

namespace glyptane {

namespace {

constexpr int64_t kPollEvery = 65536;

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct PartBuilder {
    std::string name;
    bool smooth = false;
    FaceList faces;  // indices into the file's vertex list
};

// The vertex a face token names, or -1 when it names none.
int64_t resolveIndex(std::string_view token, int64_t vertexCount) {
    // The token 3/1/2 is cut to 3; with no slash the whole token stays. With 8 vertices read, 3
    // gives index 2, -1 gives 7, and -9 lands on -1 and is refused.
    token = token.substr(0, token.find('/'));
    const char* begin = token.data();
    const char* end = begin + token.size();
    // from_chars accepts a minus sign but no plus, so the plus is stepped over by hand.
    if (begin != end && *begin == '+') ++begin;
    int64_t i = 0;
    auto result = std::from_chars(begin, end, i);
    // Stopping before the end means trailing characters, so 2.5 is refused rather than read as 2.
    if (result.ec != std::errc() || result.ptr != end || i == 0) return -1;
    const int64_t index = i > 0 ? i - 1 : vertexCount + i;
    return index >= 0 && index < vertexCount ? index : -1;
}

// Adds the polygon of corners to faces: as it stands when every corner is distinct, else as the fan
// triangles whose three corners are distinct.
void addPolygon(FaceList& faces, std::vector<VertexIndex>& corners) {
    while (corners.size() > 1 && corners.back() == corners.front()) corners.pop_back();
    // A polygon left with fewer than three corners adds nothing and is no error.
    if (corners.size() < 3) return;
    bool distinct = true;
    if (corners.size() > 3) {
        std::vector<VertexIndex> sorted(corners);
        std::sort(sorted.begin(), sorted.end());
        distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    } else {
        // The caller never stores a corner equal to the one before it, so of three corners only
        // the first and last are left to compare.
        distinct = corners[0] != corners[2];
    }
    if (distinct) {
        faces.push_back(Face(corners.data(), corners.size()));
        return;
    }
    // Corners 0 1 2 0 3 give the fan (0,1,2), (0,2,0), (0,0,3), of which only the first is kept.
    for (size_t k = 1; k + 1 < corners.size(); ++k) {
        const VertexIndex a = corners[0], b = corners[k], c = corners[k + 1];
        if (a != b && b != c && a != c) faces.push_back({a, b, c});
    }
}

// The part's mesh over the vertices its faces use, numbered by first use.
Mesh partMesh(const PartBuilder& part, const std::vector<Vec3>& vertices, std::vector<VertexIndex>& number) {
    std::vector<Vec3> positions;
    std::vector<VertexIndex> used;
    FaceList faces = part.faces;
    for (VertexIndex& v : faces.mutableIndices()) {
        // A negative entry marks a vertex this part has not met yet. Faces using 7, 4, 9 in that
        // order become 0, 1, 2.
        if (number[size_t(v)] < 0) {
            number[size_t(v)] = VertexIndex(positions.size());
            positions.push_back(vertices[size_t(v)]);
            used.push_back(v);
        }
        v = number[size_t(v)];
    }
    // Resetting only the touched entries keeps the cost to this part's vertices, not the whole
    // list, when there are many small parts.
    for (VertexIndex v : used) number[size_t(v)] = -1;  // ready for the next part
    return Mesh(std::move(positions), std::move(faces), part.smooth);
}

}  // namespace

int64_t OBJReader::countFaceLines(std::span<const uint8_t> bytes) {
    std::string_view text = asText(bytes), line, rest;
    int64_t faces = 0;
    while (importtext::nextLine(text, line))
        if (importtext::firstWordIs(line, "f", rest)) ++faces;
    return faces;
}

Expected<std::vector<OBJReader::Part>> OBJReader::read(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    const std::string_view all = asText(bytes);
    std::string_view text = all, line, rest;
    std::vector<Vec3> vertices;
    // The unnamed first part takes faces that come before the first o or g line and keeps
    // parts.back() valid from the start.
    std::vector<PartBuilder> parts(1);
    std::vector<VertexIndex> corners;
    int64_t lineNumber = 0;
    while (importtext::nextLine(text, line)) {
        ++lineNumber;
        if (lineNumber % kPollEvery == 0) {
            if (progress.cancelled()) return Cancelled{};
            progress.report(double(all.size() - text.size()) / double(std::max<size_t>(all.size(), 1)));
        }
        if (importtext::firstWordIs(line, "v", rest)) {
            Vec3 p;
            for (int i = 0; i < 3; ++i) {
                if (!importtext::parseFloat(importtext::nextToken(rest), p[i]) || !std::isfinite(p[i]))
                    return MessageError{"obj.badVertex", {std::to_string(lineNumber)}};
            }
            // The cap keeps each index within a signed 32-bit range, so the narrowing casts to
            // VertexIndex below lose nothing.
            if (vertices.size() >= size_t(INT32_MAX)) return MessageError{"obj.badVertex", {std::to_string(lineNumber)}};
            vertices.push_back(p);
        } else if (importtext::firstWordIs(line, "f", rest)) {
            corners.clear();
            for (std::string_view token = importtext::nextToken(rest); !token.empty();
                 token = importtext::nextToken(rest)) {
                const int64_t index = resolveIndex(token, int64_t(vertices.size()));
                if (index < 0) return MessageError{"obj.badIndex", {std::to_string(lineNumber)}};
                if (!corners.empty() && corners.back() == VertexIndex(index)) continue;
                corners.push_back(VertexIndex(index));
            }
            addPolygon(parts.back().faces, corners);
        } else if (importtext::firstWordIs(line, "o", rest) || importtext::firstWordIs(line, "g", rest)) {
            PartBuilder next;
            next.name = std::string(importtext::trimmed(rest));
            parts.push_back(std::move(next));
        } else if (importtext::firstWordIs(line, "s", rest)) {
            const std::string_view value = importtext::trimmed(rest);
            // The setting belongs to the whole part, faces already read included, so its last s
            // line decides.
            parts.back().smooth = !(value == "off" || value == "0");
        }
    }
    if (vertices.empty()) return MessageError{"obj.noGeometry", {}};
    std::vector<Part> out;
    std::vector<VertexIndex> number(vertices.size(), -1);
    for (const PartBuilder& part : parts) out.push_back(Part{part.name, partMesh(part, vertices, number)});
    progress.report(1);
    return out;
}

}  // namespace glyptane
