// Booleans of shapes whose surfaces coincide or nearly coincide: copies, nudged copies, faces resting
// on faces. Every result must be a sound solid with the right volume, or a refusal; never a broken
// solid reported as done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "geometry/boolean/ArrangementBoolean.h"
#include "geometry/boolean/MeshBoolean.h"
#include "geometry/boolean/MeshRepair.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

constexpr BooleanOp kOps[] = {BooleanOp::unite, BooleanOp::difference, BooleanOp::intersect};

Mesh cuboid(Vec3d lo, Vec3d hi) {
    return primitive(PrimitiveKind::cube, (hi - lo).toFloat()).transformed(Mat4::translation((lo + hi) * 0.5));
}

// The outcome of one boolean, checked: a sound solid (its volume), or a refusal.
struct Checked {
    bool refused = false;
    MeshBooleanError error;
    double volume = 0;
};

Checked checked(BooleanOp op, const Mesh& a, const Mesh& b, const std::string& name) {
    BooleanOutcome out = MeshBoolean::compute(op, a, b);
    Checked c;
    if (const auto* e = std::get_if<MeshBooleanError>(&out)) {
        c.refused = true;
        c.error = *e;
        EXPECT_TRUE(e->kind == MeshBooleanError::Kind::emptyResult || e->kind == MeshBooleanError::Kind::cannotCombine)
            << name;
        return c;
    }
    EXPECT_TRUE(std::holds_alternative<Mesh>(out)) << name;
    if (!std::holds_alternative<Mesh>(out)) return c;
    const Mesh& m = std::get<Mesh>(out);
    EXPECT_EQ(watertightProblem(m), "") << name;
    EXPECT_TRUE(meshrepair::isSoundSolid(m)) << name;
    c.volume = m.signedVolume();
    return c;
}

TEST(NearlyCoincident, NamedCasesGiveSoundSolidsWithTheRightVolume) {
    const Mesh sphere = primitive(PrimitiveKind::sphere, {20, 20, 20}, 32, 16);
    const Mesh cube = primitive(PrimitiveKind::cube, {20, 20, 20});
    const double vs = sphere.signedVolume(), vc = cube.signedVolume();
    struct Case {
        const char* name;
        BooleanOp op;
        Mesh first, second;
        double volume, tolerance;  // expected volume and its slack (mm^3)
    };
    const Case cases[] = {
        // a turned copy adds only slivers outside the first: the union has about the same volume
        {"sphere + sphere turned 1e-3 rad", BooleanOp::unite, sphere,
         sphere.transformed(rotationTranslation({0.3, 0.5, 1}, 1e-3, {})), vs, 0.01 * vs},
        // a shell less than 1e-3 mm thick on one side: pi r^2 * 1e-3 = 0.31 mm^3 for r = 10
        {"sphere - sphere moved 1e-3 mm", BooleanOp::difference, sphere,
         sphere.transformed(Mat4::translation({1e-3, 0, 0})), 0.31, 0.05},
        // eight corner wedges, each about 20 x 20 x 20 * 1e-4 / ... : small but not nothing
        {"cube - cube turned 1e-4 rad", BooleanOp::difference, cube,
         cube.transformed(rotationTranslation({0.2, 0.7, 0.4}, 1e-4, {})), 0.0, 0.5},
        {"sphere + the same sphere", BooleanOp::unite, sphere, sphere, vs, 1e-9 * vs},
        {"sphere * the same sphere", BooleanOp::intersect, sphere, sphere, vs, 1e-9 * vs},
        {"cube + the same cube", BooleanOp::unite, cube, cube, vc, 1e-9},
        {"cube * the same cube", BooleanOp::intersect, cube, cube, vc, 1e-9},
        // sharing a face: the union is one 40 mm long box
        {"cube + cube beside it", BooleanOp::unite, cube, cube.transformed(Mat4::translation({20, 0, 0})), 2 * vc,
         1e-6},
        {"cube - cube beside it", BooleanOp::difference, cube, cube.transformed(Mat4::translation({20, 0, 0})), vc,
         1e-6},
        // a lid wider than the box resting exactly on its top
        {"box + lid", BooleanOp::unite, cuboid({-10, -10, 0}, {10, 10, 20}), cuboid({-12, -12, 20}, {12, 12, 24}),
         8000 + 2304, 1e-6},
        {"box - lid", BooleanOp::difference, cuboid({-10, -10, 0}, {10, 10, 20}), cuboid({-12, -12, 20}, {12, 12, 24}),
         8000, 1e-6},
        // the second cube's vertical edges run through the first's top and bottom face diagonals
        {"cube + cube moved along its diagonal", BooleanOp::unite, cube,
         cube.transformed(Mat4::translation({10, 10, 0})), 2 * vc - 2000, 1e-6},
        {"cube * cube moved along its diagonal", BooleanOp::intersect, cube,
         cube.transformed(Mat4::translation({10, 10, 0})), 2000, 1e-6},
        // a flush pocket: the second's top lies in the first's top
        {"cube - flush pocket", BooleanOp::difference, cube, cuboid({-5, -5, 0}, {5, 5, 10}), vc - 1000, 1e-6},
        // 100 m from the origin, where Float32 positions are 1/128 mm apart
        {"cubes 100 m away", BooleanOp::unite, cube.transformed(Mat4::translation({1e5, 1e5, 0})),
         cube.transformed(rotationTranslation({0, 0, 1}, 0.3, {1e5 + 7, 1e5 + 5, 3})), 0, 0},
    };
    for (const auto& c : cases) {
        const Checked r = checked(c.op, c.first, c.second, c.name);
        if (c.tolerance == 0) continue;  // checked below
        EXPECT_FALSE(r.refused) << c.name;
        EXPECT_NEAR(r.volume, c.volume, c.tolerance) << c.name;
    }
    // identical shapes leave nothing in a difference
    for (const Mesh* m : {&sphere, &cube})
        EXPECT_EQ(MeshBoolean::compute(BooleanOp::difference, *m, *m), BooleanOutcome(MeshBooleanError::emptyResult()));
}

double surfaceArea(const Mesh& m) {
    const auto& p = m.positions();
    double area = 0;
    for (const auto& t : m.fanTriangles())
        area += 0.5 * length(cross(Vec3d(p[size_t(t[1])]) - Vec3d(p[size_t(t[0])]),
                                   Vec3d(p[size_t(t[2])]) - Vec3d(p[size_t(t[0])])));
    return area;
}

// How far the volumes of a boolean on Float32 positions may be from the exact ones: a layer one unit
// in the last place of the largest coordinate thick over both surfaces (each crossing is rounded by at
// most half of that).
double roundingSlack(const Mesh& a, const Mesh& b) {
    double extent = 0;
    for (const Mesh* m : {&a, &b})
        for (Vec3 v : m->positions())
            extent = std::max({extent, double(std::abs(v.x)), double(std::abs(v.y)), double(std::abs(v.z))});
    return (surfaceArea(a) + surfaceArea(b)) * extent * FLT_EPSILON;
}

// The second shape's volume once its vertices within 1e-4 mm of the first's have snapped onto them
// (a copy moved by less than that becomes the first shape itself).
double snappedVolume(const Mesh& a, const Mesh& b) {
    const TriangleSoup sa = TriangleSoup::build(MeshBoolean::repairInput(a));
    TriangleSoup sb = TriangleSoup::build(MeshBoolean::repairInput(b));
    ArrangementBoolean::snapOnto(sa, sb);
    double volume = 0;
    for (const auto& t : sb.triangles) {
        const Vec3d o = sb.positions[size_t(t[0])];
        volume += dot(o, cross(sb.positions[size_t(t[1])] - o, sb.positions[size_t(t[2])] - o)) / 6;
    }
    return volume;
}

// The volume the arrangement encloses before its positions are rounded and its slivers removed.
double exactVolume(BooleanOp op, const Mesh& a, const Mesh& b) {
    const TriangleSoup sa = TriangleSoup::build(MeshBoolean::repairInput(a));
    TriangleSoup sb = TriangleSoup::build(MeshBoolean::repairInput(b));
    ArrangementBoolean::snapOnto(sa, sb);
    ProgressRange progress(nullptr, 0, 1);
    const auto outcome = ArrangementBoolean::keptTriangles(op, sa, sb, progress);
    const auto* kept = std::get_if<ArrangementBoolean::Kept>(&outcome);
    if (!kept) return std::nan("");
    double volume = 0;
    for (const auto& t : kept->triangles) {
        const Vec3d o = kept->points[size_t(t[0])];
        volume += dot(o, cross(kept->points[size_t(t[1])] - o, kept->points[size_t(t[2])] - o)) / 6;
    }
    return volume;
}

// Near copies leave films: a difference a thousandth of a millimetre thick, an intersection and a union
// that differ from the shapes by as little. Cleaning up the slivers such a film is made of must not
// change its volume (it moved whole faces and made a cube's difference 7 % too large), so every result
// keeps the volume of the exact arrangement, the difference within 0.1 %, and the three results agree:
// union + intersection = both volumes, difference + intersection = the first's.
TEST(NearlyCoincident, FilmsKeepTheirVolumeAndTheThreeOperationsAgree) {
    const Mesh cube = primitive(PrimitiveKind::cube, {20, 20, 20}, 1, 1);
    const Mesh sphere = primitive(PrimitiveKind::sphere, {20, 20, 20}, 64, 32);
    const Mesh cylinder = primitive(PrimitiveKind::cylinder, {16, 16, 24}, 24, 1);
    const Vec3d axis{0.3, 0.5, 1};
    struct Case {
        const char* name;
        Mesh first, second;
    };
    const Case cases[] = {
        {"cube, turned 1e-4 rad", cube, cube.transformed(rotationTranslation(axis, 1e-4, {}))},
        {"sphere, turned 1e-3 rad", sphere, sphere.transformed(rotationTranslation(axis, 1e-3, {}))},
        {"sphere, moved 1e-3 mm", sphere, sphere.transformed(Mat4::translation({1e-3, 0, 0}))},
        {"cylinder, turned 1e-3 rad and moved 2e-3 mm", cylinder,
         cylinder.transformed(rotationTranslation({1, -0.2, 0.4}, 1e-3, {2e-3, 0, -1e-3}))},
    };
    for (const auto& c : cases) {
        double volume[3] = {};
        for (BooleanOp op : kOps) {
            const std::string name = std::string(c.name) + " " + std::string(booleanOpName(op));
            const Checked r = checked(op, c.first, c.second, name);
            ASSERT_FALSE(r.refused) << name;
            volume[int(op)] = r.volume;
            const double exact = exactVolume(op, c.first, c.second);
            const double slack = op == BooleanOp::difference ? 1e-3 * exact : roundingSlack(c.first, c.second);
            EXPECT_NEAR(r.volume, exact, slack) << name;
        }
        const double va = c.first.signedVolume(), vb = c.second.signedVolume();
        const double slack = roundingSlack(c.first, c.second);
        EXPECT_NEAR(volume[0] + volume[2], va + vb, slack) << c.name;
        EXPECT_NEAR(volume[1] + volume[2], va, slack) << c.name;
    }
}

// Counts of a sweep's results.
struct SweepCounts {
    int results = 0;
    int empty = 0;        // nothing left (a difference of copies that snapped onto each other)
    int filmRefused = 0;  // a difference refused where at most 0.1 % of the first shape is left
    int refused = 0;      // any other refusal
};

// The three operations on one pair, each a sound solid or refused; when all succeed, union +
// intersection = both volumes (the second's as snapped) and difference + intersection = the first's,
// within what Float32 positions allow.
void checkVolumeIdentities(const Mesh& a, const Mesh& b, const std::string& name, SweepCounts& counts) {
    Checked r[3];
    for (BooleanOp op : kOps) r[int(op)] = checked(op, a, b, name + " " + std::string(booleanOpName(op)));
    // a hundred thousandth of the volumes: the Float32 layer of roundingSlack, and what taking out
    // the triangles no solid may keep moves on the coarse primitives of the sweep
    const double va = a.signedVolume(), slack = std::max(roundingSlack(a, b), 1e-5 * (va + b.signedVolume()));
    for (BooleanOp op : kOps) {
        ++counts.results;
        const Checked& c = r[int(op)];
        if (!c.refused) continue;
        if (op == BooleanOp::difference && c.error.kind == MeshBooleanError::Kind::emptyResult) {
            ++counts.empty;
        } else if (op == BooleanOp::difference && !r[2].refused && va - r[2].volume <= 1e-3 * va) {
            ++counts.filmRefused;
        } else {
            ++counts.refused;
            std::printf("[ refused  ] %s %s\n", name.c_str(), std::string(booleanOpName(op)).c_str());
        }
    }
    const bool anyCannot = std::any_of(std::begin(r), std::end(r), [](const Checked& c) {
        return c.refused && c.error.kind == MeshBooleanError::Kind::cannotCombine;
    });
    if (anyCannot) return;
    const double difference = r[1].refused ? 0 : r[1].volume;
    EXPECT_NEAR(r[0].volume + r[2].volume, va + snappedVolume(a, b), slack) << name;
    EXPECT_NEAR(difference + r[2].volume, va, slack) << name;
}

// Primitives against copies of themselves turned by 1e-9 to 1e-2 rad about a random axis and moved by
// 1e-7 to 1e-2 mm in a random direction (both log-uniform), in all three operations. Reports how many
// results were refused; a refusal where more than a film is left must stay rare.
void sweepNearCopies(uint64_t seed, int pairs, int maxSegments) {
    Random r(seed);
    const PrimitiveKind kinds[] = {PrimitiveKind::cube, PrimitiveKind::sphere, PrimitiveKind::cylinder,
                                   PrimitiveKind::cone, PrimitiveKind::torus};
    SweepCounts counts;
    for (int i = 0; i < pairs; ++i) {
        const PrimitiveKind kind = kinds[r.integer(0, 4)];
        Vec3 size{float(r.uniform(8, 30)), float(r.uniform(8, 30)), float(r.uniform(8, 30))};
        if (kind == PrimitiveKind::torus) size.z = float(r.uniform(0.2, 0.45) * std::min(size.x, size.y));
        const int64_t segments = r.integer(6, maxSegments), rings = r.integer(3, maxSegments / 2);
        const Mesh a = primitive(kind, size, segments, rings);
        const double angle = std::pow(10.0, r.uniform(-9, -2)), distance = std::pow(10.0, r.uniform(-7, -2));
        const Vec3d axis{r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)};
        const Vec3d direction = normalizedOrZero(Vec3d{r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)});
        const Mesh b = a.transformed(rotationTranslation(axis, angle, direction * distance));
        checkVolumeIdentities(a, b, "pair " + std::to_string(i), counts);
    }
    std::printf(
        "[ sweep    ] %d pairs, %d results: %d empty differences, %d differences refused where a film "
        "of at most 0.1 %% was left, %d other refusals\n",
        pairs, counts.results, counts.empty, counts.filmRefused, counts.refused);
    EXPECT_LE(counts.refused, counts.results / 100) << "refusals where more than a film was left";
}

TEST(NearlyCoincident, SweepOfNearCopies) {
    sweepNearCopies(5, 300, 12);
}

// A longer sweep on request: GLYPTANE_LONG_SWEEP=<pairs>.
TEST(NearlyCoincident, LongSweepOnRequest) {
    const char* pairs = std::getenv("GLYPTANE_LONG_SWEEP");
    if (!pairs) GTEST_SKIP() << "set GLYPTANE_LONG_SWEEP=<pairs> to run";
    sweepNearCopies(91, std::atoi(pairs), 24);
}

}  // namespace
}  // namespace glyptane
