// The dab and stroke rules on small hand-built surfaces (identity world matrix unless stated).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/mesh/tests/TestMeshes.h"
#include "engine/stroke/SculptState.h"

namespace glyptane::engine {
namespace {

using testing::gridIndex;
using testing::gridMesh;

constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A 20 x 20 mm plate of 40 x 40 quads (0.5 mm apart) at z = 0; vertex (i, j) sits at
// (0.5 i - 10, 0.5 j - 10, 0).
constexpr int kN = 40;
Mesh plate() { return gridMesh(kN, 0.5f); }
uint32_t at(float x, float y) { return uint32_t(gridIndex(kN, int(std::lround((x + 10) * 2)), int(std::lround((y + 10) * 2)))); }

BrushSettings brush(BrushKind kind, float strength, bool mirrorX, float radius = 4) {
    BrushSettings b;
    b.kind = kind;
    b.strength = strength;
    b.mirror = {mirrorX, false, false};
    b.radius = radius;
    return b;
}

std::vector<Vec3> afterOneDab(const Mesh& mesh, Vec3 point, const BrushSettings& b, float strength) {
    SculptState state(mesh, kIdentity);
    state.beginStroke();
    state.dab(point, strength, b);
    return state.mesh().positions();
}

TEST(Dab, MirrorsAcrossXUnlessTheCentreLiesOnThePlane) {
    const BrushSettings mirrored = brush(BrushKind::draw, 0.5f, true);
    const BrushSettings single = brush(BrushKind::draw, 0.5f, false);

    // x = 3: a second centre at x = -3 deforms the other side the same way
    const auto p = afterOneDab(plate(), {3, 0, 0}, mirrored, 0.5f);
    EXPECT_FLOAT_EQ(p[at(3, 0)].z, 0.2f);  // w = 1: s r 0.1 = 0.5 x 4 x 0.1
    EXPECT_FLOAT_EQ(p[at(-3, 0)].z, 0.2f);
    // the origin is 3 mm from both centres: (1 - 9/16)^2 x 0.2 from the first; the second centre gathers
    // after the first moved it, so it sees it a little farther away
    const float first = 0.19140625f * 0.2f;
    const float q = 1 - (9 + first * first) / 16;
    EXPECT_NEAR(p[at(0, 0)].z, first + q * q * 0.2f, 1e-6f);
    // where only one centre reaches (|x| >= 1) the two sides are mirror images
    for (float x = 1; x <= 10; x += 0.5f)
        for (float y = -10; y <= 10; y += 0.5f) ASSERT_EQ(p[at(x, y)].z, p[at(-x, y)].z) << x << "," << y;

    // x = 0.001 with r = 4: the copy is 0.002 away, within 0.01 r, so the dab is not doubled
    EXPECT_EQ(afterOneDab(plate(), {0.001f, 0, 0}, mirrored, 0.5f), afterOneDab(plate(), {0.001f, 0, 0}, single, 0.5f));
    // x = 0.03: 0.06 apart, more than 0.04, so it is
    EXPECT_NE(afterOneDab(plate(), {0.03f, 0, 0}, mirrored, 0.5f), afterOneDab(plate(), {0.03f, 0, 0}, single, 0.5f));
}

TEST(Dab, StrengthSignPushesDrawAndInflateInwardsAndDoesNotMatterForSmoothAndFlatten) {
    struct Case {
        BrushKind kind;
        float strength;
        float centreZ;
    };
    const Case cases[] = {{BrushKind::draw, 0.5f, 0.2f},
                          {BrushKind::draw, -0.5f, -0.2f},
                          {BrushKind::inflate, 0.5f, 0.2f},
                          {BrushKind::inflate, -0.5f, -0.2f}};
    for (const Case& c : cases) {
        const auto p = afterOneDab(plate(), {0, 0, 0}, brush(c.kind, c.strength, false), c.strength);
        EXPECT_FLOAT_EQ(p[at(0, 0)].z, c.centreZ) << int(c.kind) << " " << c.strength;
        EXPECT_EQ(p[at(5, 0)], plate().positions()[at(5, 0)]);  // outside the radius
    }

    // a plate with a checkerboard of bumps
    std::vector<Vec3> bumpy = plate().positions();
    for (size_t v = 0; v < bumpy.size(); ++v) bumpy[v].z = (v % 2) ? 0.3f : -0.1f;
    const Mesh rough = plate().withPositions(bumpy);
    for (BrushKind kind : {BrushKind::smooth, BrushKind::flatten}) {
        const auto plus = afterOneDab(rough, {0.2f, 0.1f, 0}, brush(kind, 0.7f, false), 0.7f);
        const auto minus = afterOneDab(rough, {0.2f, 0.1f, 0}, brush(kind, -0.7f, false), -0.7f);
        EXPECT_EQ(plus, minus) << int(kind);
        EXPECT_NE(plus, bumpy) << int(kind);
    }
}

TEST(Dab, FlattenMovesOntoTheWeightedMeanPlaneAndLeavesPointsOnItAlone) {
    // a tilted plate z = 0.25 x with one bump: the plane through the weighted centroid along the area
    // normal is close to the tilt; at full strength the vertex under the centre (w = 1) lands on it
    std::vector<Vec3> positions = plate().positions();
    for (Vec3& p : positions) p.z = 0.25f * p.x;
    positions[at(0, 0)].z = 1.0f;
    const Vec3 centre = positions[at(0, 0)];  // on the bump's tip, so its weight is 1
    SculptState state(plate().withPositions(positions), kIdentity);
    state.beginStroke();
    state.dab(centre, 1, brush(BrushKind::flatten, 1, false));
    // recompute the plane the dab used: every vertex within r with its weight (normals from before)
    SculptState before(plate().withPositions(positions), kIdentity);
    Vec3d normalSum, pointSum;
    double weightSum = 0;
    for (uint32_t v = 0; v < positions.size(); ++v) {
        const float d2 = dot(positions[v] - centre, positions[v] - centre);
        if (!(d2 < 16)) continue;
        const float q = 1 - d2 / 16;
        normalSum += Vec3d(before.mesh().vertexNormals()[v]) * double(q * q);
        pointSum += Vec3d(positions[v]) * double(q * q);
        weightSum += q * q;
    }
    const Vec3d N = normalizedOrZero(normalSum);
    const Vec3d C = pointSum / weightSum;
    EXPECT_NEAR(dot(Vec3d(state.mesh().positions()[at(0, 0)]) - C, N), 0, 1e-5);

    // a flat plate is its own mean plane: nothing moves, so the stroke has nothing to give back
    SculptState flat(plate(), kIdentity);
    flat.beginStroke();
    flat.dab({1, 1, 0}, 1, brush(BrushKind::flatten, 1, true));
    EXPECT_EQ(flat.mesh().positions(), plate().positions());
    EXPECT_EQ(flat.recordedCount(), 0u);
    EXPECT_FALSE(flat.endStroke().has_value());
}

// One dab written out from the rules over every vertex, with no hierarchy, no scratch lists and the
// normals of the whole mesh recomputed afterwards, for comparing the engine's dab with bit for bit.
struct PlainSculpt {
    Mesh mesh;
    std::vector<Vec3> p, faceNormals, normals;
    std::vector<uint8_t> onTriangle;

    explicit PlainSculpt(const Mesh& m) : mesh(m), p(m.positions()), onTriangle(m.vertexCount(), 0) {
        for (size_t f = 0; f < mesh.faceCount(); ++f)
            if (mesh.face(f).size() >= 3)
                for (VertexIndex v : mesh.face(f)) onTriangle[size_t(v)] = 1;
        renewNormals();
    }
    void renewNormals() {
        faceNormals.assign(mesh.faceCount(), {});
        std::vector<Vec3d> sums(p.size());
        for (size_t f = 0; f < mesh.faceCount(); ++f) {
            faceNormals[f] = newellNormal(p.data(), mesh.face(f));
            for (VertexIndex v : mesh.face(f)) sums[size_t(v)] += Vec3d(faceNormals[f]);
        }
        normals.resize(p.size());
        for (size_t v = 0; v < p.size(); ++v) normals[v] = normalizedSum(sums[v]);
    }
    void centre(BrushKind kind, Vec3 c, float r, float s) {
        std::vector<uint32_t> near;
        for (uint32_t v = 0; v < p.size(); ++v)
            if (onTriangle[v] && dot(p[v] - c, p[v] - c) < r * r) near.push_back(v);
        Vec3d normalSum, pointSum;
        double weightSum = 0;
        std::vector<float> w(near.size());
        for (size_t i = 0; i < near.size(); ++i) {
            const float q = 1.0f - dot(p[near[i]] - c, p[near[i]] - c) / (r * r);
            w[i] = q * q;
            normalSum += Vec3d(normals[near[i]]) * double(w[i]);
            pointSum += Vec3d(p[near[i]]) * double(w[i]);
            weightSum += w[i];
        }
        if (!(weightSum > 0)) return;
        const Vec3 N = length(normalSum) > 1e-6 ? (normalSum / length(normalSum)).toFloat() : Vec3{0, 0, 1};
        const Vec3 C = (pointSum / weightSum).toFloat();
        std::vector<Vec3> moved(near.size());
        for (size_t i = 0; i < near.size(); ++i) {
            const Vec3 at = p[near[i]];
            switch (kind) {
                case BrushKind::draw: moved[i] = at + N * (w[i] * s * r * 0.1f); break;
                case BrushKind::inflate: moved[i] = at + normals[near[i]] * (w[i] * s * r * 0.1f); break;
                case BrushKind::smooth: {
                    std::vector<uint32_t> around;
                    for (size_t f = 0; f < mesh.faceCount(); ++f) {
                        const Face face = mesh.face(f);
                        for (size_t k = 0; k < face.size(); ++k) {
                            if (uint32_t(face[k]) != near[i]) continue;
                            around.push_back(uint32_t(face[(k + 1) % face.size()]));
                            around.push_back(uint32_t(face[(k + face.size() - 1) % face.size()]));
                        }
                    }
                    std::sort(around.begin(), around.end());
                    around.erase(std::unique(around.begin(), around.end()), around.end());
                    std::erase(around, near[i]);
                    Vec3d sum;
                    for (uint32_t u : around) sum += Vec3d(p[u]);
                    moved[i] = around.empty()
                                   ? at
                                   : at + ((sum / double(around.size())).toFloat() - at) * (w[i] * std::fabs(s));
                    break;
                }
                case BrushKind::flatten: moved[i] = at - N * (w[i] * std::fabs(s) * dot(at - C, N)); break;
            }
        }
        for (size_t i = 0; i < near.size(); ++i) p[near[i]] = moved[i];
    }
    void dab(const BrushSettings& b, Vec3 c, float strength) {
        const float s = std::clamp(strength, -1.0f, 1.0f);
        std::vector<Vec3> centres{c};
        for (int axis = 0; axis < 3; ++axis) {
            if (!b.mirror[size_t(axis)]) continue;
            for (size_t i = 0, n = centres.size(); i < n; ++i) {
                Vec3 copy = centres[i];
                copy[axis] = -copy[axis];
                if (length(copy - centres[i]) > 0.01f * b.radius) centres.push_back(copy);
            }
        }
        for (Vec3 each : centres) centre(b.kind, each, b.radius, s);
        renewNormals();
    }
};

// Strokes of every kind, mirrored and not, on a sphere and a plate: after every dab the positions and
// normals equal those of the rules applied to every vertex, to the last bit. The dabs are strong, so
// vertices leave the hierarchy's boxes between refits and the widened queries must still find them.
TEST(Dab, EqualsTheRulesAppliedToEveryVertex) {
    struct Case {
        Mesh mesh;
        BrushKind kind;
        std::array<bool, 3> mirror;
        float radius, strength;
    };
    const Mesh sphere = testing::sphereMesh(10, 48, 24);
    const Case cases[] = {
        {sphere, BrushKind::draw, {true, false, false}, 3, 1},
        {sphere, BrushKind::draw, {false, false, false}, 4, -0.8f},
        {sphere, BrushKind::inflate, {true, true, false}, 2.5f, 0.9f},
        {sphere, BrushKind::smooth, {true, false, true}, 3, 1},
        {sphere, BrushKind::flatten, {false, false, false}, 5, 1},
        {plate(), BrushKind::draw, {true, true, true}, 3, 1},
        {plate(), BrushKind::flatten, {true, false, false}, 2, -1},
    };
    testing::Random random{17};
    for (const Case& c : cases) {
        SculptState state(c.mesh, kIdentity);
        PlainSculpt plain(c.mesh);
        BrushSettings b = brush(c.kind, c.strength, false, c.radius);
        b.mirror = c.mirror;
        state.beginStroke();
        for (int i = 0; i < 24; ++i) {
            // a vertex of the surface as it is now, nudged off it, so that centres sit near moved vertices
            const Vec3 on = plain.p[random.next() % plain.p.size()];
            const Vec3 point =
                on + Vec3{random.uniform(-0.5f, 0.5f), random.uniform(-0.5f, 0.5f), random.uniform(-0.5f, 0.5f)};
            state.dab(point, c.strength, b);
            plain.dab(b, point, c.strength);
            ASSERT_EQ(state.mesh().positions(), plain.p) << int(c.kind) << " dab " << i;
            ASSERT_EQ(state.mesh().faceNormals(), plain.faceNormals) << int(c.kind) << " dab " << i;
            ASSERT_EQ(state.mesh().vertexNormals(), plain.normals) << int(c.kind) << " dab " << i;
        }
    }
}

TEST(Stroke, SlowDragsPlaceNoDabsUntilAStepIsCovered) {
    SculptState state(plate(), kIdentity);
    const BrushSettings b = brush(BrushKind::draw, 0.5f, false);  // radius 4: a step is 1 mm
    state.beginStroke();
    const std::pair<Vec3, uint32_t> steps[] = {
        {{0, 0, 0}, 1},      // the first step places one dab where it hit
        {{0.5f, 0, 0}, 1},   // 0.5 mm from the last dab
        {{0.9f, 0, 0}, 1},   // 0.9 mm: still short of a step
        {{1.2f, 0, 0}, 2},   // a dab at x = 1, which becomes the last dab point
        {{2.1f, 0, 0}, 3},   // 1.1 mm from x = 1: one more, at x = 2
        {{2.1f, 4.3f, 0}, 7} // 4.3 mm away: four dabs along the way
    };
    for (const auto& [point, dabs] : steps) {
        state.strokeStep(point, 1, b);
        EXPECT_EQ(state.dabCount(), dabs) << point.x << "," << point.y;
    }
}

TEST(Stroke, AStepAcrossAHugeDistancePlacesABoundedNumberOfDabs) {
    // a mesh read from a file may span 1e18 mm: one pointer move across it once asked for 2.5e17 dabs
    // and held the page for good (found by fuzzing the engine's mesh reader)
    const BrushSettings b = brush(BrushKind::draw, 0.5f, false);  // a step is 1 mm
    const std::pair<Vec3, uint64_t> cases[] = {
        {{4096, 0, 0}, SculptState::kMaxDabsPerStep},     // exactly the most, 1 mm apart
        {{2.5e17f, 0, 0}, SculptState::kMaxDabsPerStep},  // spread out evenly instead
        {{3e38f, 0, 0}, 0},                               // a length beyond the float range: no dabs
        {{std::numeric_limits<float>::infinity(), 0, 0}, 0},
    };
    for (const auto& [point, dabs] : cases) {
        SculptState state(plate(), kIdentity);
        state.beginStroke();
        state.strokeStep({0, 0, 0}, 1, b);
        state.strokeStep(point, 1, b);
        EXPECT_EQ(state.dabCount(), 1 + dabs) << point.x;
    }
}

TEST(Stroke, PressureScalesStrengthAndZeroPressureChangesNothing) {
    SculptState state(plate(), kIdentity);
    state.beginStroke();
    state.strokeStep({0, 0, 0}, 0.5f, brush(BrushKind::draw, 0.5f, false));
    EXPECT_FLOAT_EQ(state.mesh().positions()[at(0, 0)].z, 0.1f);
    state.cancelStroke();

    state.beginStroke();
    state.strokeStep({0, 0, 0}, 0, brush(BrushKind::draw, 1, false));
    EXPECT_EQ(state.dabCount(), 1u);
    EXPECT_FALSE(state.endStroke().has_value());
}

TEST(Stroke, CancelRestoresEveryTouchedVertexIncludingMirroredOnes) {
    SculptState state(plate(), kIdentity);
    const SculptMesh original(plate());
    state.beginStroke();
    const BrushSettings b = brush(BrushKind::inflate, 1, true);
    state.strokeStep({3, 0, 0}, 1, b);
    state.strokeStep({3, 5, 0}, 1, b);
    ASSERT_NE(state.mesh().positions()[at(-3, 0)], original.positions()[at(-3, 0)]);
    ASSERT_GT(state.recordedCount(), 100u);
    (void)state.takeChanges();
    state.cancelStroke();
    EXPECT_EQ(state.mesh().positions(), original.positions());
    EXPECT_EQ(state.mesh().vertexNormals(), original.vertexNormals());
    EXPECT_EQ(state.phase(), SculptState::StrokePhase::none);
    // the restored vertices are handed to the renderer again
    EXPECT_TRUE(state.hasChanges());
    EXPECT_FALSE(state.endStroke().has_value());
}

TEST(Stroke, EndGivesTheMeshOnceWithFacesAndShadingAsTheyWere) {
    const Mesh flatShaded = gridMesh(4, 1, false);
    SculptState state(flatShaded, kIdentity);
    state.beginStroke();
    state.strokeStep({0, 0, 0}, 1, brush(BrushKind::draw, 1, false, 1.5f));
    auto mesh = state.endStroke();
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->faces(), flatShaded.faces());
    EXPECT_FALSE(mesh->smoothShading());
    EXPECT_FLOAT_EQ(mesh->positions()[size_t(gridIndex(4, 2, 2))].z, 0.15f);
    EXPECT_FALSE(state.endStroke().has_value());
}

TEST(Stroke, AStretchedObjectDividesTheRadiusByItsMeanScale) {
    // scale (2, 1, 1): mean axis length 4/3, so a 4 mm brush reaches 3 object units; along y (unscaled)
    // a vertex 2.5 away moves and one 3.5 away does not
    const Matrix4 stretched{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SculptState state(plate(), stretched);
    EXPECT_FLOAT_EQ(state.scaleFactor(), 4.0f / 3.0f);
    state.beginStroke();
    state.dab({0, 0, 0}, 1, brush(BrushKind::draw, 1, false));
    EXPECT_GT(state.mesh().positions()[at(0, 2.5f)].z, 0);
    EXPECT_EQ(state.mesh().positions()[at(0, 3.5f)].z, 0);
    EXPECT_FLOAT_EQ(state.mesh().positions()[at(0, 0)].z, 0.1f * 4.0f / (4.0f / 3.0f));
}

TEST(Stroke, ChangesNameEveryVertexWhosePositionOrNormalChanged) {
    SculptState state(gridMesh(4, 1), kIdentity);
    state.beginStroke();
    state.dab({0, 0, 0}, 1, brush(BrushKind::draw, 1, false, 1.2f));  // moves the centre and its 4 neighbours
    const auto changes = state.takeChanges();
    // every vertex of the faces around the moved ones: the 3 x 3 block plus the ring around it, minus corners
    EXPECT_EQ(changes.vertices.size(), 21u);
    EXPECT_EQ(changes.faces.size(), 12u);
    EXPECT_FALSE(state.hasChanges());
}

// Mirrored dabs whose two centres overlap near the plane, taken after one dab and after two: the changes
// name every vertex whose position or normal changed and every face whose normal changed, each once, and
// only vertices of the named faces.
TEST(Stroke, ChangesOfMirroredDabsNameEveryChangeOnce) {
    const Mesh sphere = testing::sphereMesh(10, 48, 24);
    SculptState state(sphere, kIdentity);
    BrushSettings b = brush(BrushKind::draw, 1, true, 3);
    state.beginStroke();
    // the dabs between two takes, 1, 0.5, 0.5, 2, 4 and 7 mm from the plane x = 0: the two copies of the
    // first four overlap (radius 3)
    const std::vector<std::vector<Vec3>> takes = {
        {{1, 2, 9.7f}}, {{0.5f, 3, 9.4f}, {-0.5f, 2.5f, 9.5f}}, {{2, -2, 9.5f}}, {{4, -1, 9}, {7, 7, 0}}};
    for (size_t i = 0; i < takes.size(); ++i) {
        const std::vector<Vec3> positions = state.mesh().positions(), normals = state.mesh().vertexNormals();
        const std::vector<Vec3> faceNormals = state.mesh().faceNormals();
        for (Vec3 point : takes[i]) state.dab(point, 1, b);
        const auto changes = state.takeChanges();
        std::vector<int> vertexSeen(positions.size(), 0), faceSeen(faceNormals.size(), 0);
        for (uint32_t f : changes.faces) {
            ASSERT_EQ(++faceSeen[f], 1) << "face " << f << " named twice in take " << i;
            for (VertexIndex v : state.mesh().face(f)) vertexSeen[size_t(v)] |= 2;  // around a named face
        }
        for (uint32_t v : changes.vertices) {
            ASSERT_EQ(vertexSeen[v] & 1, 0) << "vertex " << v << " named twice in take " << i;
            ASSERT_EQ(vertexSeen[v], 2) << "vertex " << v << " is on no named face";
            vertexSeen[v] |= 1;
        }
        size_t moved = 0;
        for (size_t v = 0; v < positions.size(); ++v) {
            const bool changed =
                state.mesh().positions()[v] != positions[v] || state.mesh().vertexNormals()[v] != normals[v];
            moved += state.mesh().positions()[v] != positions[v];
            ASSERT_TRUE(!changed || (vertexSeen[v] & 1)) << "vertex " << v << " changed unnamed in take " << i;
        }
        for (size_t f = 0; f < faceNormals.size(); ++f)
            ASSERT_TRUE(state.mesh().faceNormals()[f] == faceNormals[f] || faceSeen[f] == 1) << "face " << f;
        EXPECT_GT(moved, 0u) << i;
    }
}

}  // namespace
}  // namespace glyptane::engine
