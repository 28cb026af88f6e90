// The mesh budget's counting: the sizes it gives before anything is built must never be below what the
// modifiers really build (or memory could run out past a check that passed), must be exact where the
// header says so, and the evaluator must leave out what would pass the budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/MeshBudget.h"
#include "geometry/ModifierEvaluator.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

ModifierEntry entry(Modifier modifier, bool enabled = true) {
    return ModifierEntry{Uuid{}, modifier, enabled};
}

Mesh primitive(PrimitiveKind kind, int64_t segments = 12, int64_t rings = 6) {
    PrimitiveSpec shape;
    shape.kind = kind;
    shape.segments = segments;
    shape.rings = rings;
    return buildPrimitive(shape);
}

// An open grid of n x n quads in the xy plane (boundary edges: 4n).
Mesh grid(int n) {
    std::vector<Vec3> positions;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) positions.push_back({float(x), float(y), 0});
    FaceList faces;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const VertexIndex a = y * (n + 1) + x;
            faces.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return Mesh(std::move(positions), std::move(faces));
}

TEST(MeshBudget, CountsAreUpperBoundsOfWhatTheModifiersBuildAndExactWhereTheyClaimToBe) {
    struct Base {
        std::string name;
        Mesh mesh;
    };
    const Base bases[] = {
        {"cube", testing::box()},
        {"sphere", primitive(PrimitiveKind::sphere)},
        {"torus", primitive(PrimitiveKind::torus)},
        {"open grid", grid(3)},
        {"lone triangle", Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})},
    };
    struct Stack {
        std::string name;
        std::vector<ModifierEntry> entries;
        bool exactFaces;  // faces and corners exactly as counted (boundaries counted)
    };
    const Stack stacks[] = {
        {"mirror welded", {entry(MirrorSettings{0, true, 0.01f})}, false},
        {"mirror apart", {entry(MirrorSettings{1, false, 0.01f})}, true},
        {"subdivision 1", {entry(SubdivisionSettings{1})}, true},
        {"subdivision 3", {entry(SubdivisionSettings{3})}, true},
        {"levels beyond 3 count as 3", {entry(SubdivisionSettings{9})}, true},
        {"array 7", {entry(ArraySettings{7, {1.1f, 0, 0}, {0, 0, 0}, true})}, true},
        {"solidify", {entry(SolidifySettings{2, -1})}, true},
        {"solidify of nothing", {entry(SolidifySettings{0, -1})}, true},
        {"disabled entries are left out",
         {entry(SubdivisionSettings{3}, false), entry(ArraySettings{3, {}, {5, 0, 0}, false})},
         true},
        {"subdivided then thickened", {entry(SubdivisionSettings{2}), entry(SolidifySettings{1, 0})}, true},
        {"everything",
         {entry(MirrorSettings{2, false, 0}), entry(SubdivisionSettings{1}),
          entry(ArraySettings{3, {1.1f, 0, 0}, {}, true}), entry(SolidifySettings{1.5f, 1})},
         true},
    };
    for (const Base& base : bases) {
        for (const Stack& stack : stacks) {
            SCOPED_TRACE(base.name + ", " + stack.name);
            const Mesh evaluated = evaluateModifiers(base.mesh, stack.entries);
            const MeshSize built = MeshSize::counted(evaluated);
            for (const MeshSize& estimate :
                 {evaluatedSize(base.mesh, stack.entries), countedEvaluatedSize(base.mesh, stack.entries)}) {
                EXPECT_GE(estimate.vertices, built.vertices);
                EXPECT_GE(estimate.faces, built.faces);
                EXPECT_GE(estimate.corners, built.corners);
                EXPECT_GE(estimate.triangles(), int64_t(evaluated.triangleCount()));
                EXPECT_GE(estimate.boundaryEdges, built.boundaryEdges);
            }
            if (stack.exactFaces) {
                const MeshSize counted = countedEvaluatedSize(base.mesh, stack.entries);
                EXPECT_EQ(counted.faces, built.faces);
                EXPECT_EQ(counted.corners, built.corners);
            }
        }
    }
}

TEST(MeshBudget, ALargeStackIsCountedWithoutBuildingItAndSaturatesInsteadOfOverflowing) {
    // 250 copies of 250 copies of ... of a sphere, subdivided three times: far beyond any memory
    const Mesh sphere = primitive(PrimitiveKind::sphere, 64, 32);
    std::vector<ModifierEntry> stack;
    for (int i = 0; i < 12; ++i) stack.push_back(entry(ArraySettings{250, {1.1f, 0, 0}, {}, true}));
    stack.push_back(entry(SubdivisionSettings{3}));
    const MeshSize size = evaluatedSize(sphere, stack);
    EXPECT_FALSE(size.fits());
    EXPECT_GT(size.triangles(), int64_t(1) << 60);
    EXPECT_GT(size.vertices, int64_t(1) << 60);
}

TEST(MeshBudget, TheEvaluatorLeavesOutAnEntryWhoseOutputWouldPassTheBudget) {
    // a 40,000-triangle torus: 250 copies would be 10,000,000 triangles, 200 copies exactly the budget
    const Mesh torus = primitive(PrimitiveKind::torus, 200, 100);
    ASSERT_EQ(torus.triangleCount(), 40000u);
    EXPECT_FALSE(evaluatedSize(torus, std::vector{entry(ArraySettings{250, {}, {50, 0, 0}, false})}).fits());
    EXPECT_TRUE(evaluatedSize(torus, std::vector{entry(ArraySettings{200, {}, {50, 0, 0}, false})}).fits());
    // solidify of the closed torus doubles it (no rims): 100 copies thickened come to the budget exactly
    EXPECT_TRUE(evaluatedSize(
                    torus, std::vector{entry(ArraySettings{100, {}, {50, 0, 0}, false}), entry(SolidifySettings{1, 0})})
                    .fits());
    EXPECT_FALSE(evaluatedSize(torus, std::vector{entry(ArraySettings{101, {}, {50, 0, 0}, false}),
                                                  entry(SolidifySettings{1, 0})})
                     .fits());

    // the array too large is skipped; the mirror after it still applies
    const std::vector stack{entry(ArraySettings{250, {}, {50, 0, 0}, false}), entry(MirrorSettings{0, false, 0})};
    const Mesh evaluated = evaluateModifiers(torus, stack);
    EXPECT_EQ(evaluated, applyMirror(torus, MirrorSettings{0, false, 0}));
}

}  // namespace
}  // namespace glyptane
