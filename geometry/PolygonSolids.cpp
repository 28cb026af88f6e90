/*
 * Builds prisms and solids of revolution as indexed meshes. A prism takes its cap triangles from
 * the triangulator, stacks two copies of the ring points and joins them with side quadrilaterals.
 * A spun solid expects a profile that has already been through the preparation step, because poles
 * are recognised by an x of exactly 0. Both builders lay out the vertices first and derive the
 * face indices from that layout, so the two orders must change together.
 */
#include "geometry/PolygonSolids.h"

#include <cmath>
#include <numbers>

#include "geometry/PolygonTriangulation.h"

namespace glyptane {

namespace {

constexpr float kOnAxis = 0.001f;  // profile points this close to the axis lie on it

}  // namespace

std::optional<Mesh> extrudePolygon(const Ring2& outline, const std::vector<Ring2>& holes, float height) {
    if (outline.size() < 3) return Mesh();
    auto caps = triangulatePolygon(outline, holes);
    if (!caps) return std::nullopt;

    // The outline first, then the holes in the given order: the triangulator numbers its points
    // the same way, so cap indices serve directly as vertex indices.
    std::vector<const Ring2*> rings{&outline};
    for (const Ring2& h : holes) rings.push_back(&h);
    size_t n = 0;
    for (const Ring2* r : rings) n += r->size();
    const float top = std::fabs(height);
    std::vector<Vec3> positions;
    positions.reserve(2 * n);
    for (float z : {0.0f, top})
        for (const Ring2* r : rings)
            for (Point2 p : *r) positions.push_back({p[0], p[1], z});

    const auto up = VertexIndex(n);
    FaceList faces;
    // Two cap triangles of 3 corners per triangulated one, and one side of 4 corners per ring
    // edge.
    faces.reserve(2 * caps->size() + n, 6 * caps->size() + 4 * n);
    for (const Triangle2& t : *caps) {
        // The bottom takes the corners backwards so that it faces down.
        faces.push_back({VertexIndex(t[2]), VertexIndex(t[1]), VertexIndex(t[0])});
        faces.push_back({VertexIndex(t[0]) + up, VertexIndex(t[1]) + up, VertexIndex(t[2]) + up});
    }
    // a side is counter-clockwise seen from its right, which is outside for the counter-clockwise outline
    // and for the clockwise holes alike
    VertexIndex first = 0;
    for (const Ring2* r : rings) {
        const auto m = VertexIndex(r->size());
        for (VertexIndex i = 0; i < m; ++i) {
            const VertexIndex a = first + i, b = first + (i + 1) % m;
            // For an outline edge running along +x, a to b is +x and b to b + up is +z, which
            // gives a normal of -y, away from the region.
            faces.push_back({a, b, b + up, a + up});
        }
        first += m;
    }
    Mesh prism(std::move(positions), std::move(faces), false);
    if (height >= 0) return prism;
    // mirrored through z = 0: the same points with z negated, every face reversed
    std::vector<Vec3> mirrored = prism.positions();
    // Starts at n because the bottom points already lie on z = 0. Negating z turns the faces
    // inside out, hence the reversal that follows.
    for (size_t i = n; i < mirrored.size(); ++i) mirrored[i].z = -top;
    FaceList reversed;
    reversed.append(prism.faces(), 0, true);
    return Mesh(std::move(mirrored), std::move(reversed), false);
}

Ring2 preparedProfile(const Ring2& profile) {
    Ring2 ring = cleanedRing(profile);
    // Runs after the cleaning, so it can bring points together again; the merge below deals with
    // those. Storing exactly 0 lets the later tests compare with ==.
    for (Point2& p : ring)
        if (p[0] <= kOnAxis) p[0] = 0;
    auto onAxis = [](Point2 p) { return p[0] == 0; };

    // neighbours brought together on the axis by the raising of negative x become one pole
    Ring2 merged;
    for (Point2 p : ring)
        if (merged.empty() || !onAxis(p) || !onAxis(merged.back()) || std::fabs(p[1] - merged.back()[1]) > 0.0001f)
            merged.push_back(p);
    // The last and first points are neighbours too, a pair the loop above never compares.
    while (merged.size() > 1 && onAxis(merged.back()) && onAxis(merged.front()) &&
           std::fabs(merged.back()[1] - merged.front()[1]) <= 0.0001f)
        merged.pop_back();

    // runs along the axis keep only their two ends
    const size_t n = merged.size();
    Ring2 out;
    for (size_t i = 0; i < n; ++i) {
        // Looks at merged, not at out, so dropping one point does not affect the next. Axis
        // heights 0, 3 and 7 in a row keep 0 and 7. A profile wholly on the axis loses all its
        // points, and spinning it then gives an empty mesh.
        if (onAxis(merged[i]) && onAxis(merged[(i + n - 1) % n]) && onAxis(merged[(i + 1) % n])) continue;
        out.push_back(merged[i]);
    }
    return out;
}

size_t revolvedVertexCount(const Ring2& profile, int segments) {
    size_t count = 0;
    // Must use the same pole test as revolveProfile. A profile (0, 0), (5, 0), (5, 8), (0, 8) with
    // 32 segments gives 1 + 32 + 32 + 1 = 66.
    for (Point2 p : profile) count += p[0] == 0 ? 1 : size_t(segments);
    return count;
}

Mesh revolveProfile(const Ring2& profile, int segments) {
    if (profile.size() < 3 || segments < 3) return Mesh({}, {}, true);
    const auto n = size_t(segments);
    std::vector<float> cosines(n), sines(n);
    for (size_t k = 0; k < n; ++k) {
        const float angle = float(k) * 2 * std::numbers::pi_v<float> / float(segments);
        cosines[k] = std::cos(angle);
        sines[k] = std::sin(angle);
    }

    std::vector<Vec3> positions;
    positions.reserve(revolvedVertexCount(profile, segments));
    std::vector<VertexIndex> first(profile.size());  // each profile point's pole or first ring vertex
    for (size_t i = 0; i < profile.size(); ++i) {
        const float r = profile[i][0], y = profile[i][1];
        first[i] = VertexIndex(positions.size());
        if (r == 0) {
            positions.push_back({0, 0, y});
        } else {
            for (size_t k = 0; k < n; ++k) positions.push_back({r * cosines[k], r * sines[k], y});
        }
    }

    FaceList faces;
    for (size_t i = 0; i < profile.size(); ++i) {
        const size_t j = (i + 1) % profile.size();
        const bool poleI = profile[i][0] == 0, poleJ = profile[j][0] == 0;
        // An edge lying on the axis sweeps no surface.
        if (poleI && poleJ) continue;
        for (size_t k = 0; k < n; ++k) {
            // The last step wraps to vertex 0, so the seam shares its vertices instead of doubling
            // them.
            const auto a = VertexIndex(k), b = VertexIndex((k + 1) % n);
            if (poleI) {
                faces.push_back({first[i], first[j] + a, first[j] + b});
            } else if (poleJ) {
                faces.push_back({first[i] + a, first[j], first[i] + b});
            } else {
                // The two triangle cases are this quadrilateral with one ring shrunk to its pole,
                // so all faces wind alike and a single volume test can settle the direction for
                // the whole solid.
                faces.push_back({first[i] + a, first[j] + a, first[j] + b, first[i] + b});
            }
        }
    }
    Mesh solid(std::move(positions), std::move(faces), true);
    // The winding follows the direction of the profile. For (0, 0), (1, 0), (0, 1) the bottom disc
    // comes out facing +z, into the cone, so the faces are reversed.
    if (solid.signedVolume() >= 0) return solid;
    FaceList reversed;
    reversed.append(solid.faces(), 0, true);
    return solid.withFaces(std::move(reversed));
}

}  // namespace glyptane
