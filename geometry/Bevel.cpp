/*
 * Bevels a mesh by rewriting its faces around marked bevel vertices and filling the gaps this
 * opens. The work runs in a fixed order: edges and vertices are marked, each face corner at a
 * marked vertex is swapped for new points, then caps and strips look those points up, and strips
 * fill the table of curved rows that is finally threaded into the faces and caps. New points are
 * appended to one growing position list, so old vertex indices stay usable until the last step
 * drops the unused bevel vertices and renumbers the rest. bevelElements turns a selection into the
 * edge or corner set and treats an unchanged result as a refusal.
 */
#include "geometry/Bevel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "geometry/MeshAdjacency.h"
#include "geometry/MeshSplit.h"

namespace glyptane {

namespace {

// Packs an ordered pair into one key, so (a, b) and (b, a) differ: (1, 2) gives 0x100000002.
// Callers that accept either direction look up both. The cast through uint32_t keeps a sign from
// spilling into the upper half.
uint64_t pairKey(VertexIndex a, VertexIndex b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// The corner replacement points of every face corner at a bevel vertex, and the vertices they add.
struct Corners {
    // The flat index of corner k of face f is offsets[f] + k. start means something only where
    // count is not 0.
    std::vector<uint32_t> start;    // by corner (flat corner index): first entry in points; count in count
    std::vector<uint8_t> count;     // 0 for a corner that is not at a bevel vertex
    std::vector<VertexIndex> points;
};

}  // namespace

// edgeSet and cornerSet may both be given; they mark vertices in the same table. A marked vertex
// has all its corners replaced, including those in faces that touch no beveled edge.
Mesh bevelMesh(const Mesh& mesh, const std::set<EdgeKey>& edgeSet, const std::set<VertexIndex>& cornerSet,
               double width, int segments) {
    // Corner indices are used unchecked from here on, so a mesh with one out of range goes back as
    // it came, as does a width that is not finite or not above 0.
    if (!cornersInRange(mesh) || !std::isfinite(width) || width <= 0) return mesh;
    const int n = std::clamp(segments, 1, 16);
    const size_t vertexCount = mesh.vertexCount();
    const std::vector<Vec3>& original = mesh.positions();
    const auto& offsets = mesh.faces().offsets();
    const MeshAdjacency adjacency(mesh);

    // Beveled edges: exactly two faces, running the edge in opposite directions.
    struct Beveled {
        EdgeKey edge;
        uint32_t f1, f2;  // f1 runs a -> b, f2 runs b -> a
    };
    std::vector<Beveled> beveled;
    std::vector<uint8_t> isBeveled(adjacency.edges().size(), 0);
    std::vector<uint8_t> isBevelVertex(vertexCount, 0);
    // True if face f has a directly followed by b, with the last corner followed by the first.
    // This tells which way a face runs an edge.
    auto runs = [&](uint32_t f, VertexIndex a, VertexIndex b) {
        Face face = mesh.face(f);
        for (size_t k = 0; k < face.size(); ++k)
            if (face[k] == a && face[(k + 1) % face.size()] == b) return true;
        return false;
    };
    for (EdgeKey e : edgeSet) {
        const uint32_t id = adjacency.find(e);
        if (id == MeshAdjacency::kNone) continue;
        auto faces = adjacency.edgeFaces(id);
        // A border edge, an edge with three or more faces, and an edge that a single face uses
        // twice are all passed over.
        if (faces.size() != 2 || faces[0] == faces[1]) continue;
        uint32_t f1 = faces[0], f2 = faces[1];
        // The faces come in no assumed order, so they are swapped if the first does not run a to
        // b. Both directions are then tested, which rejects two faces that run the edge the same
        // way; the strip's winding relies on this.
        if (!runs(f1, e.a, e.b)) std::swap(f1, f2);
        if (!runs(f1, e.a, e.b) || !runs(f2, e.b, e.a)) continue;
        beveled.push_back({e, f1, f2});
        isBeveled[id] = 1;
        isBevelVertex[size_t(e.a)] = isBevelVertex[size_t(e.b)] = 1;
    }
    // The range test comes before the vertex is used as an index. A vertex without faces is not
    // marked, otherwise the last step would remove it as an unused bevel vertex.
    for (VertexIndex v : cornerSet)
        if (v >= 0 && size_t(v) < vertexCount && !adjacency.vertexFaces(v).empty()) isBevelVertex[size_t(v)] = 1;
    if (std::find(isBevelVertex.begin(), isBevelVertex.end(), 1) == isBevelVertex.end()) return mesh;

    std::vector<Vec3> positions = original;
    // Appends a point and returns its index. This can move the storage of positions, so old
    // coordinates are read from original, which stays put.
    auto add = [&](Vec3d p) {
        positions.push_back(p.toFloat());
        return VertexIndex(positions.size() - 1);
    };
    // The point slid from v towards q along their edge, shared by every face.
    std::unordered_map<uint64_t, VertexIndex> slid;
    auto slide = [&](VertexIndex v, VertexIndex q) {
        auto [it, isNew] = slid.try_emplace(pairKey(v, q), 0);
        if (isNew) {
            const Vec3d p(original[size_t(v)]), d = Vec3d(original[size_t(q)]) - p;
            const double l = length(d);
            // If q is a bevel vertex too, a point may also slide from its end, so each is held to
            // 0.49 of the length and they cannot cross: on an edge 2 long with width 3 each moves
            // 0.98, leaving 0.04 between them. Otherwise 0.95 keeps the point short of q.
            const double k = isBevelVertex[size_t(q)] ? 0.49 : 0.95;
            // An edge of almost no length gives no direction to divide out, so the new point lies
            // on the old vertex.
            it->second = add(l > 1e-12 ? p + d * (std::min(width, k * l) / l) : p);
        }
        return it->second;
    };

    // Corner replacements, face by face.
    Corners corners;
    corners.start.assign(mesh.faces().cornerCount(), 0);
    corners.count.assign(mesh.faces().cornerCount(), 0);
    FaceList faces;
    faces.reserve(mesh.faceCount() + beveled.size() * size_t(n), mesh.faces().cornerCount() * 2);
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        const size_t m = face.size();
        faces.beginFace();
        for (size_t k = 0; k < m; ++k) {
            const VertexIndex v = face[k];
            if (!isBevelVertex[size_t(v)] || m < 2) {
                faces.pushCorner(v);
                continue;
            }
            const VertexIndex prev = face[(k + m - 1) % m], next = face[(k + 1) % m];
            // cornerEdge(f, k) is the edge leaving corner k, so the edge arriving from prev is
            // found at the corner before, wrapping round at 0.
            const bool in = isBeveled[adjacency.cornerEdge(f, (k + m - 1) % m)];
            const bool out = isBeveled[adjacency.cornerEdge(f, k)];
            const uint32_t c = offsets[f] + uint32_t(k);
            corners.start[c] = uint32_t(corners.points.size());
            if (in && out) {
                const Vec3d p(original[size_t(v)]);
                const Vec3d toPrev = Vec3d(original[size_t(prev)]) - p, toNext = Vec3d(original[size_t(next)]) - p;
                const Vec3d e1 = normalizedOrZero(toPrev), e2 = normalizedOrZero(toNext);
                // s is the sine of the corner angle, and dividing by it puts the point reach away
                // from both edges: at a right angle with width 1 and edges 10 long, s and reach
                // are 1 and the point moves 1 along each edge. The floor of 0.2 bounds the
                // division at nearly straight or folded corners. With 0.49 * s in reach, the move
                // along either edge stays under half the shorter one.
                const double s = std::max(length(cross(e1, e2)), 0.2);
                const double reach = std::min(width, 0.49 * s * std::min(length(toPrev), length(toNext)));
                corners.points.push_back(add(p + (e1 + e2) * (reach / s)));
            } else if (in) {
                // With one beveled edge at the corner, the point slides along the other, unbeveled
                // edge. The face across that edge asks slide for the same pair and gets the same
                // vertex, so no gap opens there.
                corners.points.push_back(slide(v, next));
            } else if (out) {
                corners.points.push_back(slide(v, prev));
            } else {
                // With no beveled edge here the corner is cut off by two points, the one towards
                // prev first, to keep the face's winding. The caps read them in this order too.
                corners.points.push_back(slide(v, prev));
                corners.points.push_back(slide(v, next));
            }
            corners.count[c] = uint8_t(corners.points.size() - corners.start[c]);
            for (uint32_t i = corners.start[c]; i < corners.points.size(); ++i) faces.pushCorner(corners.points[i]);
        }
    }
    // The points that took v's place in face f, or an empty span if f has no corner at v or v is
    // not a bevel vertex. It is valid only once the loop above has filled corners.
    auto replacement = [&](uint32_t f, VertexIndex v) -> std::span<const VertexIndex> {
        const int k = cornerOf(mesh.face(f), v);
        if (k < 0) return {};
        const uint32_t c = offsets[f] + uint32_t(k);
        return {corners.points.data() + corners.start[c], corners.count[c]};
    };

    // Caps, bevel vertices ascending: the fan of faces around v walked counter-clockwise.
    std::vector<uint32_t> fan, walk;
    std::vector<VertexIndex> before, after, cap;
    std::vector<uint8_t> ledTo, visited;
    for (size_t vi = 0; vi < vertexCount; ++vi) {
        if (!isBevelVertex[vi]) continue;
        const auto v = VertexIndex(vi);
        auto around = adjacency.vertexFaces(v);
        fan.assign(around.begin(), around.end());
        before.clear();
        after.clear();
        bool simple = true;
        for (size_t i = 0; i < fan.size() && simple; ++i) {
            Face face = mesh.face(fan[i]);
            const int k = cornerOf(face, v);
            simple = i == 0 || fan[i] != fan[i - 1];  // a face using v twice gets no cap
            // before and after hold v's neighbours in each face of the fan, at the same position
            // as the face has in fan.
            before.push_back(face[(size_t(k) + face.size() - 1) % face.size()]);
            after.push_back(face[(size_t(k) + 1) % face.size()]);
        }
        if (!simple || fan.size() < 2) continue;
        // F leads to the face in which v is followed by F's predecessor of v
        auto leadsTo = [&](size_t i) -> int {
            for (size_t j = 0; j < fan.size(); ++j)
                if (j != i && after[j] == before[i]) return int(j);
            return -1;
        };
        // One cap per fan: a vertex where two cones of faces touch (each closed around it) gets a cap
        // in each, so the mesh stays closed. Open fans start at their first face that no face leads to,
        // the closed fans that remain at their smallest face index.
        ledTo.assign(fan.size(), 0);
        for (size_t i = 0; i < fan.size(); ++i)
            if (int j = leadsTo(i); j >= 0) ledTo[size_t(j)] = 1;
        visited.assign(fan.size(), 0);
        // Walks one fan from start and appends its cap. visited is shared between calls, so each
        // face of the fan goes into one walk only, and the walk ends even if the links loop back
        // to a face other than start.
        auto capFan = [&](size_t start) {
            walk.clear();
            int i = int(start);
            for (; i >= 0 && !visited[size_t(i)]; i = leadsTo(size_t(i))) {
                visited[size_t(i)] = 1;
                walk.push_back(uint32_t(i));
            }
            // The walk came back to its start only if the faces close around v; an open fan ends
            // with i at -1.
            const bool closedFan = i == int(start);
            cap.clear();
            for (uint32_t w : walk) {
                auto points = replacement(fan[w], v);
                // The walk turns counter-clockwise while a face lists its points the other way
                // round, hence the reversal. Neighbouring faces then meet at their shared point,
                // which is added once. At a cube corner in a vertex bevel three faces bring 2 + 1
                // + 1 points, and dropping the last, equal to the first, leaves a triangle.
                for (size_t j = points.size(); j-- > 0;)
                    if (cap.empty() || cap.back() != points[j]) cap.push_back(points[j]);
            }
            if (closedFan && cap.size() > 1 && cap.back() == cap.front()) cap.pop_back();
            std::vector<VertexIndex> sorted = cap;
            std::sort(sorted.begin(), sorted.end());
            // A cap that names a vertex twice, or has fewer than three points, is left out.
            if (cap.size() >= 3 && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
                faces.push_back(Face(cap.data(), cap.size()));
        };
        for (size_t i = 0; i < fan.size(); ++i)
            if (!ledTo[i] && !visited[i]) capFan(i);
        while (true) {
            size_t start = fan.size();
            for (size_t i = 0; i < fan.size(); ++i)
                if (!visited[i] && (start == fan.size() || fan[i] < fan[start])) start = i;
            if (start == fan.size()) break;
            capFan(start);
        }
    }
    // Faces below this index are input faces and caps, which still need the curved points. The
    // strips added next already hold them.
    const size_t capEnd = faces.size();

    // Strips along the beveled edges, ascending, with their curved rows.
    std::sort(beveled.begin(), beveled.end(), [](const Beveled& x, const Beveled& y) { return x.edge < y.edge; });
    std::unordered_map<uint64_t, std::vector<VertexIndex>> rows;  // (first end, last end) -> intermediate points
    std::vector<VertexIndex> rowA, rowB;
    for (const Beveled& b : beveled) {
        // Fills row with n + 1 vertices leading from f1's point at v to f2's. Each of these faces
        // has a beveled edge at v and so a single replacement point, which makes front() the whole
        // answer.
        auto makeRow = [&](VertexIndex v, std::vector<VertexIndex>& row) {
            const auto p1 = replacement(b.f1, v), p2 = replacement(b.f2, v);
            row.clear();
            row.push_back(p1.empty() ? v : p1.front());
            const VertexIndex last = p2.empty() ? v : p2.front();
            if (last == row.front()) {
                // both faces put the end at the same point (a vertex with only these two faces): the row
                // is that one point, and the strip narrows to it
                row.assign(size_t(n) + 1, last);
                return;
            }
            if (n > 1) {
                // two strips meeting along the same row share its points, so the mesh stays closed
                auto same = rows.find(pairKey(row.front(), last));
                auto reversed = rows.find(pairKey(last, row.front()));
                if (same != rows.end()) {
                    row.insert(row.end(), same->second.begin(), same->second.end());
                } else if (reversed != rows.end()) {
                    row.insert(row.end(), reversed->second.rbegin(), reversed->second.rend());
                } else {
                    // The ends are copied before add is called, since add may move positions. With
                    // 2 segments t is 0.5 and the weights are 0.25, 0.5 and 0.25, so ends (1, 0)
                    // and (0, 1) around an old corner at (0, 0) give (0.25, 0.25).
                    const Vec3d a(positions[size_t(row.front())]), x(original[size_t(v)]), c(positions[size_t(last)]);
                    std::vector<VertexIndex> inner;
                    for (int k = 1; k < n; ++k) {
                        const double t = double(k) / n;
                        inner.push_back(add(a * ((1 - t) * (1 - t)) + x * (2 * t * (1 - t)) + c * (t * t)));
                    }
                    // inner must be copied into row before the next line moves it into the table.
                    row.insert(row.end(), inner.begin(), inner.end());
                    if (row.front() != last) rows.try_emplace(pairKey(row.front(), last), std::move(inner));
                }
            }
            row.push_back(last);
        };
        makeRow(b.edge.a, rowA);
        makeRow(b.edge.b, rowB);
        for (size_t k = 0; k < size_t(n); ++k) {
            // The quad runs from b's end to a's along f1's side, against f1's own a to b, so the
            // strip faces the same way as its neighbours.
            const VertexIndex quad[4] = {rowB[k], rowA[k], rowA[k + 1], rowB[k + 1]};
            VertexIndex piece[4];
            size_t m = 0;
            // A corner equal to the one before it is dropped. Where one row has narrowed to a
            // point the quad becomes a triangle, and where both have, fewer than three corners
            // remain and no face is added.
            for (size_t i = 0; i < 4; ++i)
                if (quad[i] != quad[(i + 3) % 4]) piece[m++] = quad[i];
            if (m >= 3) faces.push_back(Face(piece, m));
        }
    }

    // The rows' intermediate points go into every face and cap edge running between a row's two ends.
    FaceList result;
    // With one segment there are no intermediate points, and the faces can be taken as they are.
    if (n > 1 && !rows.empty()) {
        result.reserve(faces.size(), faces.cornerCount() + rows.size() * size_t(n) * 2);
        std::vector<VertexIndex> corners2;
        for (size_t f = 0; f < faces.size(); ++f) {
            Face face = faces[f];
            if (f >= capEnd) {
                result.push_back(face);
                continue;
            }
            corners2.clear();
            bool inserted = false;
            for (size_t k = 0; k < face.size(); ++k) {
                const VertexIndex x = face[k], y = face[(k + 1) % face.size()];
                corners2.push_back(x);
                // A row is stored in one direction only. An edge running the other way takes the
                // points backwards, so that it matches the strip vertex for vertex.
                if (auto it = rows.find(pairKey(x, y)); it != rows.end()) {
                    corners2.insert(corners2.end(), it->second.begin(), it->second.end());
                    inserted = true;
                } else if (auto back = rows.find(pairKey(y, x)); back != rows.end()) {
                    corners2.insert(corners2.end(), back->second.rbegin(), back->second.rend());
                    inserted = true;
                }
            }
            if (inserted) {
                const std::vector<VertexIndex> rotated = fanQualityRotation(Face(corners2.data(), corners2.size()), positions);
                result.push_back(Face(rotated.data(), rotated.size()));
            } else {
                result.push_back(face);
            }
        }
    } else {
        result = std::move(faces);
    }

    // The bevel vertices, which no face uses any more, are removed.
    std::vector<uint8_t> used(positions.size(), 0);
    for (VertexIndex v : result.indices()) used[size_t(v)] = 1;
    std::vector<VertexIndex> remap(positions.size(), -1);
    std::vector<Vec3> kept;
    kept.reserve(positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        // Only unused bevel vertices go; other vertices stay even if no face uses them. If vertex
        // 3 is removed, 0 to 2 keep their numbers and 4 becomes 3. A removed vertex keeps -1 in
        // remap, which no face index reads because used was filled from those same faces.
        if (v < vertexCount && isBevelVertex[v] && !used[v]) continue;
        remap[v] = VertexIndex(kept.size());
        kept.push_back(positions[v]);
    }
    for (VertexIndex& v : result.mutableIndices()) v = remap[size_t(v)];
    return Mesh(std::move(kept), std::move(result), mesh.smoothShading());
}

// The width and the mesh are checked here first, because bevelMesh would answer either with an
// unchanged mesh and the user would get the wrong message.
Refusable<ElementEdit> bevelElements(const Mesh& mesh, const MeshSelection& selection, ElementMode mode, float width,
                                     int64_t segments) {
    if (!std::isfinite(width) || width <= 0) return Refusal{"Bevel width must be bigger than zero."};
    if (!cornersInRange(mesh)) return Refusal{kBrokenMesh};
    // Clamped while still 64 bits wide, so a huge count becomes 16 instead of being cut to some
    // other number by the conversion to int.
    const int n = int(std::clamp<int64_t>(segments, 1, 16));
    Mesh result;
    if (mode == ElementMode::vertex) {
        const std::set<VertexIndex> corners = selection.affectedVertices(mesh);
        if (corners.empty()) return Refusal::emptySelection();
        // No edges are passed, so no strips are built and the segment count would have nothing to
        // round.
        result = bevelMesh(mesh, {}, corners, width, 1);
    } else {
        std::set<EdgeKey> edges;
        if (mode == ElementMode::edge) {
            edges = selection.selectedEdges(mesh);
        } else {
            // The set merges an edge shared by two selected faces, so it is beveled once.
            for (int32_t f : selection.selectedFaces(mesh))
                for (EdgeKey e : mesh.faceEdges(size_t(f))) edges.insert(e);
        }
        if (edges.empty()) return Refusal::emptySelection();
        result = bevelMesh(mesh, edges, {}, width, n);
    }
    // bevelMesh has no failure result, so finding nothing to bevel shows only as a mesh equal to
    // the input.
    if (result == mesh) return Refusal{"Nothing to bevel there. Bevel works on edges shared by two faces."};
    return ElementEdit{std::move(result), MeshSelection{}};
}

}  // namespace glyptane
