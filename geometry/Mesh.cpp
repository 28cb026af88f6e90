/*
 * Stores polygon faces as one flat corner array with offsets, and builds an immutable mesh on top
 * of it. Positions and faces sit behind shared pointers to const data, so copying a mesh or
 * replacing one part reuses the rest. Constructors accept whatever they are given; validate
 * reports what is wrong, and the normal, centroid and volume queries skip out-of-range indices.
 * Fan triangulation from a face's first corner underlies the triangle count, the triangle lists
 * and the volume.
 */
#include "geometry/Mesh.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace glyptane {

// --- FaceList ---

FaceList::FaceList(std::initializer_list<std::initializer_list<VertexIndex>> faces) {
    for (const auto& face : faces) push_back(face);
}

// One offset more than the number of faces is needed, because face f spans offsets f to f + 1.
void FaceList::reserve(size_t faces, size_t corners) {
    offsets_.reserve(faces + 1);
    indices_.reserve(corners);
}

// Corners left over after the last whole face are dropped: 7 corners of size 3 give offsets 0, 3,
// 6 and lose the seventh. A size of 0 gives an empty list, which also avoids dividing by zero.
FaceList FaceList::uniform(std::vector<VertexIndex> corners, uint32_t size) {
    FaceList list;
    if (size == 0) return list;
    const size_t count = corners.size() / size;
    corners.resize(count * size);
    list.indices_ = std::move(corners);
    std::vector<uint32_t> offsets(count + 1);
    for (size_t f = 0; f <= count; ++f) offsets[f] = static_cast<uint32_t>(f * size);
    list.offsets_ = std::move(offsets);
    return list;
}

void FaceList::append(const FaceList& other, VertexIndex shift, bool reversed) {
    const size_t cornerBase = indices_.size();
    // Both bases are read before the arrays grow, since they mark where the appended part begins.
    const uint32_t offsetBase = offsets_.back();
    indices_.resize(cornerBase + other.indices_.size());
    VertexIndex* out = indices_.data() + cornerBase;
    const VertexIndex* in = other.indices_.data();
    if (!reversed) {
        for (size_t c = 0; c < other.indices_.size(); ++c) out[c] = in[c] + shift;
    } else {
        for (size_t f = 0; f + 1 < other.offsets_.size(); ++f) {
            const uint32_t begin = other.offsets_[f], end = other.offsets_[f + 1];
            // Writes the face back to front, which flips its winding: 1 2 3 with a shift of 10
            // becomes 13 12 11.
            for (uint32_t c = begin; c < end; ++c) out[c] = in[end - 1 - (c - begin)] + shift;
        }
    }
    const size_t faceBase = offsets_.size();
    offsets_.resize(faceBase + other.size());
    // The other list's leading offset is skipped, as this list's last offset already plays that
    // part. With a base of 6, offsets 0, 3, 7 add 9 and 13.
    for (size_t f = 0; f < other.size(); ++f) offsets_[faceBase + f] = offsetBase + other.offsets_[f + 1];
}

void FaceList::push_back(Face face) {
    indices_.insert(indices_.end(), face.begin(), face.end());
    // The corners go in first, because the new offset is the corner count after them.
    offsets_.push_back(static_cast<uint32_t>(indices_.size()));
}

// --- BoundingBox ---

void BoundingBox::include(Vec3 p) {
    // The stored bound is the first argument on purpose: std::min and std::max then keep it when
    // the new coordinate is NaN.
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

void BoundingBox::include(const BoundingBox& other) {
    // An empty box has no points, so its corners must not be taken in as if they were.
    if (other.isEmpty()) return;
    include(other.min);
    include(other.max);
}

// --- Mesh ---

namespace {
// One shared empty array serves all default meshes, so the pointer is never null and creating such
// a mesh allocates nothing after the first.
const std::shared_ptr<const std::vector<Vec3>>& emptyPositions() {
    static const auto empty = std::make_shared<const std::vector<Vec3>>();
    return empty;
}
const std::shared_ptr<const FaceList>& emptyFaces() {
    static const auto empty = std::make_shared<const FaceList>();
    return empty;
}
}  // namespace

Mesh::Mesh() : positions_(emptyPositions()), faces_(emptyFaces()) {}

Mesh::Mesh(std::vector<Vec3> positions, FaceList faces, bool smoothShading)
    : positions_(std::make_shared<const std::vector<Vec3>>(std::move(positions))),
      faces_(std::make_shared<const FaceList>(std::move(faces))),
      smoothShading_(smoothShading) {}

Mesh Mesh::fromTriangles(std::vector<Vec3> positions, const std::vector<std::array<VertexIndex, 3>>& triangles,
                         bool smoothShading) {
    // the triangles' corners are already laid out as the face list's indices: one copy, no face by face
    static_assert(sizeof(std::array<VertexIndex, 3>) == 3 * sizeof(VertexIndex));
    std::vector<VertexIndex> corners(triangles.size() * 3);
    // An empty vector may have a null data pointer, which must not be passed to memcpy.
    if (!triangles.empty()) std::memcpy(corners.data(), triangles.data(), corners.size() * sizeof(VertexIndex));
    return Mesh(std::move(positions), FaceList::uniform(std::move(corners), 3), smoothShading);
}

// Faces stay shared with the source mesh. The new position count is not compared with the indices,
// so a shorter array can leave faces out of range.
Mesh Mesh::withPositions(std::vector<Vec3> positions) const {
    Mesh copy = *this;
    copy.positions_ = std::make_shared<const std::vector<Vec3>>(std::move(positions));
    return copy;
}

Mesh Mesh::withFaces(FaceList faces) const {
    Mesh copy = *this;
    copy.faces_ = std::make_shared<const FaceList>(std::move(faces));
    return copy;
}

Mesh Mesh::withSmoothShading(bool smooth) const {
    Mesh copy = *this;
    copy.smoothShading_ = smooth;
    return copy;
}

bool operator==(const Mesh& a, const Mesh& b) {
    if (a.smoothShading_ != b.smoothShading_) return false;
    // Shared storage counts as equal without a look at the values. A copy therefore equals its
    // source even with NaN positions, while separately built meshes holding NaN do not compare
    // equal.
    bool samePositions = a.positions_ == b.positions_ || *a.positions_ == *b.positions_;
    bool sameFaces = a.faces_ == b.faces_ || *a.faces_ == *b.faces_;
    return samePositions && sameFaces;
}

namespace {

// Whether every coordinate is finite, looking at the exponent bits only (all ones: an infinity or a NaN),
// without a branch per vertex: this runs over every vertex of every added mesh.
bool allFinite(const std::vector<Vec3>& positions) {
    const auto* bits = reinterpret_cast<const unsigned char*>(positions.data());
    const size_t count = positions.size() * 3;
    uint32_t worst = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, bits + 4 * i, 4);
        // Clearing sign and mantissa makes infinity and NaN the largest possible value, so the
        // maximum alone shows whether one occurred. An empty array leaves 0 and counts as finite.
        worst = std::max(worst, word & 0x7F800000u);
    }
    return worst != 0x7F800000u;
}

// Whether the faces are all triangles laid out one after another (as FaceList::uniform makes them) with
// three different in-range corners each: two passes without a branch per face, which settle the
// common case; anything else goes face by face.
bool allSoundTriangles(const FaceList& faces, int64_t vertexCount) {
    const std::vector<uint32_t>& offsets = faces.offsets();
    const std::vector<VertexIndex>& indices = faces.indices();
    if (indices.size() != 3 * faces.size()) return false;
    uint32_t misplaced = 0;
    // The corner total alone is not enough: faces of 2 and 4 corners also add up to 6, but their
    // offsets 0, 2, 6 differ from 0, 3, 6 and leave a bit set.
    for (size_t f = 0; f < offsets.size(); ++f) misplaced |= offsets[f] ^ uint32_t(3 * f);
    if (misplaced != 0) return false;
    // a negative index is a large unsigned one, so one comparison per corner checks the range
    const auto limit = uint32_t(std::min<int64_t>(vertexCount, INT32_MAX));
    const VertexIndex* corner = indices.data();
    uint32_t bad = 0;
    for (size_t t = 0; t < faces.size(); ++t, corner += 3) {
        const VertexIndex a = corner[0], b = corner[1], c = corner[2];
        // Single bars combine the 0 or 1 results without short-circuiting, which is what keeps the
        // loop free of branches.
        bad |= uint32_t(uint32_t(a) >= limit) | uint32_t(uint32_t(b) >= limit) | uint32_t(uint32_t(c) >= limit) |
               uint32_t(a == b) | uint32_t(b == c) | uint32_t(a == c);
    }
    return bad == 0;
}

}  // namespace

// Collects messages, vertices first and then faces in index order; an empty result means no
// problem was found. One face can yield several: corners 4 4 are reported both as too few and as
// duplicates.
std::vector<std::string> Mesh::validate() const {
    std::vector<std::string> problems;
    const auto& p = positions();
    if (!allFinite(p)) {
        for (size_t i = 0; i < p.size(); ++i) {
            if (!isFinite(p[i])) problems.push_back("Vertex " + std::to_string(i) + " has a non-finite position");
        }
    }
    const auto vertexCount = static_cast<int64_t>(p.size());
    // This may return vertex problems already found; it only settles that the faces need no closer
    // look.
    if (allSoundTriangles(faces(), vertexCount)) return problems;
    std::unordered_set<VertexIndex> seen;
    // the face's name is only spelled out for a problem: this runs over every face of every added mesh
    auto prefix = [](size_t f) { return "Face " + std::to_string(f); };
    for (size_t f = 0; f < faceCount(); ++f) {
        Face face = this->face(f);
        if (face.size() == 3) {  // a sound triangle among other faces, settled here
            const VertexIndex a = face[0], b = face[1], c = face[2];
            if (a >= 0 && b >= 0 && c >= 0 && a < vertexCount && b < vertexCount && c < vertexCount && a != b &&
                b != c && a != c)
                continue;
        }
        if (face.size() < 3) problems.push_back(prefix(f) + " has fewer than 3 vertices");
        for (VertexIndex v : face) {
            if (v < 0 || v >= vertexCount) {
                problems.push_back(prefix(f) + " has an out-of-range index");
                // One message per face is enough, however many of its indices are bad.
                break;
            }
        }
        bool duplicate = false;
        // Up to 8 corners need at most 28 comparisons, done directly below; larger faces use the
        // hash set, whose cost grows only linearly with the corners.
        if (face.size() >= 9) {
            seen.clear();
            for (VertexIndex v : face) {
                if (!seen.insert(v).second) {
                    duplicate = true;
                    break;
                }
            }
        } else {
            // The inner break leaves only the inner loop, so the flag is tested here to end the
            // outer one.
            for (size_t i = 0; i < face.size() && !duplicate; ++i)
                for (size_t j = i + 1; j < face.size(); ++j)
                    if (face[i] == face[j]) {
                        duplicate = true;
                        break;
                    }
        }
        if (duplicate) problems.push_back(prefix(f) + " has duplicate indices");
    }
    return problems;
}

// Sums one term per edge, so it also works for concave and slightly bent polygons. The length is
// twice the area: a counterclockwise unit square in the xy plane gives (0, 0, 2).
Vec3d Mesh::faceNewellNormal(size_t i) const {
    Face face = this->face(i);
    const auto& p = positions();
    const auto n = static_cast<int64_t>(p.size());
    Vec3d normal;
    for (size_t k = 0; k < face.size(); ++k) {
        VertexIndex a = face[k];
        VertexIndex b = face[(k + 1) % face.size()];
        // An edge with a bad end is left out, so a broken mesh gives a partial sum and no read
        // outside the array.
        if (a < 0 || a >= n || b < 0 || b >= n) continue;
        Vec3d pa(p[a]), pb(p[b]);
        normal.x += (pa.y - pb.y) * (pa.z + pb.z);
        normal.y += (pa.z - pb.z) * (pa.x + pb.x);
        normal.z += (pa.x - pb.x) * (pa.y + pb.y);
    }
    return normal;
}

Vec3 Mesh::faceNormal(size_t i) const {
    return normalizedOrZero(faceNewellNormal(i)).toFloat();
}

// The plain average of the corners, not the area's centre of mass. Bad indices are left out of
// both sum and count, and with none usable the result is the origin.
Vec3 Mesh::faceCentroid(size_t i) const {
    Face face = this->face(i);
    const auto& p = positions();
    const auto n = static_cast<int64_t>(p.size());
    Vec3d sum;
    size_t used = 0;
    for (VertexIndex v : face) {
        if (v < 0 || v >= n) continue;
        sum += Vec3d(p[v]);
        ++used;
    }
    return used ? (sum / double(used)).toFloat() : Vec3{};
}

std::vector<Vec3> Mesh::vertexNormals() const {
    const auto& p = positions();
    const auto n = static_cast<int64_t>(p.size());
    std::vector<Vec3d> sums(p.size());
    for (size_t f = 0; f < faceCount(); ++f) {
        Face face = this->face(f);
        if (face.size() < 3) continue;
        // Kept unnormalised so that larger faces weigh more in the average. A vertex that no face
        // uses ends up with a zero normal.
        Vec3d normal = faceNewellNormal(f);
        for (VertexIndex v : face)
            if (v >= 0 && v < n) sums[v] += normal;
    }
    std::vector<Vec3> normals(p.size());
    for (size_t i = 0; i < p.size(); ++i) normals[i] = normalizedOrZero(sums[i]).toFloat();
    return normals;
}

BoundingBox Mesh::bounds() const {
    BoundingBox box;
    for (Vec3 v : positions()) box.include(v);
    return box;
}

size_t Mesh::triangleCount() const {
    size_t count = 0;
    // A face of n corners fans into n - 2 triangles; the size test keeps the unsigned subtraction
    // from wrapping.
    for (Face face : faces())
        if (face.size() > 2) count += face.size() - 2;
    return count;
}

// Appends without clearing and keeps the winding: corners 5 6 7 8 give 5 6 7 and 5 7 8. Faces
// under three corners add nothing.
void appendFanTriangles(Face face, std::vector<std::array<VertexIndex, 3>>& out) {
    for (size_t k = 1; k + 1 < face.size(); ++k) out.push_back({face[0], face[k], face[k + 1]});
}

std::vector<std::array<VertexIndex, 3>> Mesh::fanTriangles() const {
    std::vector<std::array<VertexIndex, 3>> triangles;
    triangles.reserve(triangleCount());
    for (Face face : faces()) appendFanTriangles(face, triangles);
    return triangles;
}

TriangleMesh Mesh::triangleMesh() const {
    return TriangleMesh{positions(), fanTriangles()};
}

// Adds the signed tetrahedra between the origin and each fan triangle. For a closed, consistently
// wound mesh the parts outside cancel, and the sign is positive when faces are counterclockwise
// seen from outside. The tetrahedron on the origin and the three unit points gets its whole 1/6
// from the one face not touching the origin.
double Mesh::signedVolume() const {
    const auto& p = positions();
    const auto n = static_cast<int64_t>(p.size());
    double sum = 0;
    for (Face face : faces()) {
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            VertexIndex a = face[0], b = face[k], c = face[k + 1];
            if (a < 0 || a >= n || b < 0 || b >= n || c < 0 || c >= n) continue;
            sum += dot(Vec3d(p[a]), cross(Vec3d(p[b]), Vec3d(p[c])));
        }
    }
    return sum / 6.0;
}

Mesh Mesh::transformed(const Mat4& matrix) const {
    std::vector<Vec3> moved;
    moved.reserve(vertexCount());
    for (Vec3 v : positions()) moved.push_back(matrix.transformPoint(Vec3d(v)).toFloat());
    // A negative determinant means the matrix mirrors, as scaling by (-1, 1, 1) does, which would
    // turn the faces inside out. Otherwise, zero included, the face list is shared unchanged.
    if (matrix.determinant() >= 0) return withPositions(std::move(moved));
    FaceList reversed;
    reversed.reserve(faceCount(), faces().cornerCount());
    std::vector<VertexIndex> corners;
    for (Face face : faces()) {
        corners.assign(face.begin(), face.end());
        // The first corner changes too: 0 1 2 3 becomes 3 2 1 0, so the fan then splits the quad
        // along 3-1 in place of 0-2.
        if (corners.size() >= 2) std::reverse(corners.begin(), corners.end());
        reversed.push_back(Face(corners));
    }
    return Mesh(std::move(moved), std::move(reversed), smoothShading_);
}

// Entry k joins corner k to the next one, the last wrapping round to the first, so positions in
// the result match corner numbers.
std::vector<EdgeKey> Mesh::faceEdges(size_t i) const {
    Face face = this->face(i);
    std::vector<EdgeKey> edges;
    edges.reserve(face.size());
    for (size_t k = 0; k < face.size(); ++k) edges.emplace_back(face[k], face[(k + 1) % face.size()]);
    return edges;
}

}  // namespace glyptane
