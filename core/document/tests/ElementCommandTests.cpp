// The element-level scene commands through the document: the mesh they leave, the element selection
// (newSelection), their undo labels and refusals, and a seeded run of random element edits on the
// primitives checking the mesh invariants and that undo and redo restore the exact meshes.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/document/tests/DocumentTestUtil.h"
#include "geometry/MeshTopology.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace command;
using testing::addCube;
using testing::applyOk;
using testing::errorText;
using testing::hasNoDegenerateFace;
using testing::isClosedAndOriented;
using testing::object;
using testing::refusal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MeshSelection faceSelection(std::set<int32_t> faces) {
    MeshSelection s;
    s.faces = std::move(faces);
    return s;
}

// The document with one 20 mm cube selected and its element selection set to `elements`.
struct Editing {
    Document document;
    ObjectID cube = addCube(document);

    explicit Editing(MeshSelection elements = {}) {
        Selection selection = document.selection();
        selection.elements = std::move(elements);
        document.setSelection(selection);
    }
    const Mesh& mesh() const { return object(document, cube).mesh; }
};

TEST(ElementCommands, LabelsMeshesAndTheSelectionEachLeaves) {
    const MeshSelection top = faceSelection({1});
    MeshSelection edge;
    edge.edges = {{4, 5}};
    struct Case {
        std::function<SceneCommand(const ObjectID&)> command;
        const char* label;
        size_t vertices, faces;
        std::optional<MeshSelection> selection;  // nullopt: the element selection stays as it was
    };
    MeshSelection loop;
    loop.edges = {{8, 9}, {8, 11}, {9, 10}, {10, 11}};
    const Mat4 lift = Mat4::translation({0, 0, 1});
    const Case cases[] = {
        {[&](const ObjectID& id) { return SceneCommand{MoveElements{id, top, {0, 0, 1}}}; }, "Move", 8, 6, std::nullopt},
        {[&](const ObjectID& id) { return SceneCommand{TransformElements{id, top, lift}}; }, "Transform", 8, 6, std::nullopt},
        {[&](const ObjectID& id) { return SceneCommand{Extrude{id, top, ElementMode::face, 10, std::nullopt}}; }, "Extrude",
         12, 10, top},
        {[&](const ObjectID& id) { return SceneCommand{Inset{id, {1}, 2, false}}; }, "Inset", 12, 10, top},
        {[&](const ObjectID& id) { return SceneCommand{Bevel{id, edge, ElementMode::edge, 1, 1}}; }, "Bevel", 10, 7,
         MeshSelection{}},
        {[&](const ObjectID& id) { return SceneCommand{LoopCut{id, {0, 4}, 1}}; }, "Loop Cut", 12, 10, loop},
        {[&](const ObjectID& id) { return SceneCommand{Subdivide{id, std::set<int32_t>{1}}}; }, "Subdivide", 13, 9,
         faceSelection({1, 6, 7, 8})},
        {[&](const ObjectID& id) { return SceneCommand{Subdivide{id, std::nullopt}}; }, "Subdivide", 26, 24,
         MeshSelection{}},
        {[&](const ObjectID& id) { return SceneCommand{DeleteElements{id, top, ElementMode::face}}; }, "Delete", 8, 5,
         MeshSelection{}},
        {[&](const ObjectID& id) { return SceneCommand{MergeVertices{id, {4, 5}, MergeMode::atCenter, 0}}; }, "Merge",
         7, 6, MeshSelection{}},
        {[&](const ObjectID& id) { return SceneCommand{FlipNormals{id, std::nullopt}}; }, "Flip Normals", 8, 6,
         std::nullopt},
        {[&](const ObjectID& id) { return SceneCommand{RecalculateNormals{id}}; }, "Recalculate Normals", 8, 6,
         std::nullopt},
        {[&](const ObjectID& id) { return SceneCommand{Triangulate{id}}; }, "Triangulate", 8, 12, MeshSelection{}},
    };
    MeshSelection before;
    before.vertices = {0};
    for (const Case& c : cases) {
        Editing editing(before);
        const Mesh original = editing.mesh();
        auto result = editing.document.apply(c.command(editing.cube));
        ASSERT_TRUE(result.ok()) << c.label << ": " << errorText(result);
        EXPECT_EQ(result->newSelection, c.selection) << c.label;
        EXPECT_EQ(editing.document.selection().elements, c.selection.value_or(before)) << c.label;
        EXPECT_EQ(editing.document.undoStack().back().label, c.label);
        EXPECT_EQ(editing.mesh().vertexCount(), c.vertices) << c.label;
        EXPECT_EQ(editing.mesh().faceCount(), c.faces) << c.label;
        ASSERT_TRUE(editing.document.undo());
        EXPECT_EQ(editing.mesh(), original) << c.label;
        EXPECT_EQ(editing.document.selection().elements, before) << c.label;
    }
}

TEST(ElementCommands, SelectedEdgesAreCheckedAgainstTheMeshUnlessAlreadyKnown) {
    // the cube's edge 4-5 exists, 0-6 (a face diagonal) and 3-99 do not; an edge already stored stays
    // without a look-up, one the caller found is trusted, and every other one is still looked up
    Editing editing;
    Selection selection = editing.document.selection();
    selection.elements.edges = {{4, 5}, {0, 6}, {3, 99}};
    editing.document.setSelection(selection);
    EXPECT_EQ(editing.document.selection().elements.edges, (std::set<EdgeKey>{{4, 5}}));
    selection.elements.edges = {{4, 5}, {0, 6}, {5, 6}};
    editing.document.setSelection(selection, EdgeKey(5, 6));
    EXPECT_EQ(editing.document.selection().elements.edges, (std::set<EdgeKey>{{4, 5}, {5, 6}}));
    EXPECT_TRUE(satisfiesInvariant(editing.document.selection(), editing.document.scene()));
}

TEST(ElementCommands, RefusalsChangeNothing) {
    Editing editing(faceSelection({1}));
    Document& d = editing.document;
    const ObjectID id = editing.cube, missing = ObjectID::random();
    const MeshSelection top = faceSelection({1}), none;
    const std::string badSelection = "command.invalidSelection";
    EXPECT_EQ(refusal(d, MoveElements{id, top, {kNaN, 0, 0}}), "command.invalidParameter: That distance isn't a valid number.");
    EXPECT_EQ(refusal(d, MoveElements{missing, top, {kNaN, 0, 0}}),
              "command.invalidParameter: That distance isn't a valid number.");
    EXPECT_EQ(refusal(d, MoveElements{missing, top, {1, 0, 0}}), "command.objectNotFound");
    EXPECT_EQ(refusal(d, MoveElements{id, none, {1, 0, 0}}), badSelection);
    EXPECT_EQ(refusal(d, TransformElements{id, faceSelection({9}), Mat4{}}), badSelection);
    EXPECT_EQ(refusal(d, Extrude{id, top, ElementMode::face, kNaN, std::nullopt}),
              "command.invalidParameter: That distance isn't a valid number.");
    EXPECT_EQ(refusal(d, Extrude{id, none, ElementMode::edge, 1, std::nullopt}), badSelection);
    EXPECT_EQ(refusal(d, Inset{id, {1}, -1, false}), "command.invalidParameter: Inset thickness must be bigger than zero.");
    EXPECT_EQ(refusal(d, Inset{id, {}, 1, false}), badSelection);
    EXPECT_EQ(refusal(d, Bevel{id, top, ElementMode::face, kNaN, 1}),
              "command.invalidParameter: Bevel width must be bigger than zero.");
    EXPECT_EQ(refusal(d, Bevel{id, none, ElementMode::vertex, 1, 1}), badSelection);
    EXPECT_EQ(refusal(d, LoopCut{id, {0, 4}, 0}), "command.invalidParameter: Add at least one cut.");
    EXPECT_EQ(refusal(d, LoopCut{id, {0, 6}, 1}),
              "command.invalidParameter: Loop cuts need a ring of four-sided faces. Try another edge.");
    EXPECT_EQ(refusal(d, DeleteElements{id, none, ElementMode::face}), badSelection);
    EXPECT_EQ(refusal(d, MergeVertices{id, {1}, MergeMode::atFirst, 0}),
              "command.invalidParameter: Select two or more vertices to merge.");
    EXPECT_EQ(refusal(d, MergeVertices{id, {1, 2}, MergeMode::byDistance, -1}),
              "command.invalidParameter: Merge distance can't be negative.");
    EXPECT_EQ(refusal(d, Triangulate{missing}), "command.objectNotFound");

    // a plane's edges have one face each: nothing to bevel
    auto plane = applyOk(d, AddPrimitive{defaultPrimitiveSpec(PrimitiveKind::plane), std::nullopt, std::nullopt, std::nullopt});
    MeshSelection edge;
    edge.edges = {{0, 1}};
    EXPECT_EQ(refusal(d, Bevel{plane[0], edge, ElementMode::edge, 1, 1}),
              "command.invalidParameter: Nothing to bevel there. Bevel works on edges shared by two faces.");
}

// --- the random run ---

// Every undirected edge used by exactly two faces.
bool isClosed(const Mesh& mesh) { return MeshTopology(mesh).isClosed(); }

// No vertex starts two border edges of the face set (the border of every region is a simple loop), so
// extruding or insetting the set as regions keeps a closed mesh closed.
bool hasSimpleBorder(const Mesh& mesh, const std::set<int32_t>& faces) {
    std::map<EdgeKey, int> uses;
    for (int32_t f : faces)
        for (EdgeKey e : mesh.faceEdges(size_t(f))) ++uses[e];
    std::map<VertexIndex, int> starts;
    for (int32_t f : faces) {
        Face face = mesh.face(size_t(f));
        for (size_t k = 0; k < face.size(); ++k)
            if (uses[EdgeKey(face[k], face[(k + 1) % face.size()])] == 1 && ++starts[face[k]] > 1) return false;
    }
    return true;
}

// No face whose area is (nearly) nothing for its size: half its Newell normal's length against its
// perimeter squared, so that the tiny faces of repeated bevels and insets still count as having area.
bool hasNoFlatFace(const Mesh& mesh) {
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        double perimeter = 0;
        for (size_t k = 0; k < face.size(); ++k)
            perimeter += length(Vec3d(mesh.positions()[size_t(face[(k + 1) % face.size()])]) - Vec3d(mesh.positions()[size_t(face[k])]));
        if (length(mesh.faceNewellNormal(f)) / 2 <= 1e-6 * perimeter * perimeter) return false;
    }
    return true;
}

// Random edits on the primitives, each checked against the mesh it started from: an edit that keeps a
// closed (and consistently wound) mesh so must leave it so, faces keep their area while nothing has
// moved or merged, every result is a valid mesh, and undo and redo restore the exact meshes.
TEST(ElementCommands, RandomEditsKeepMeshesSoundAndUndoRestoresThemExactly) {
    std::mt19937 random(20261215);
    // drawn by hand from the engine (whose sequence is fixed), not through the library's distributions,
    // which differ between standard libraries: both builds run the same edits
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(double(random()) / 4294967296.0); };
    auto below = [&](size_t n) { return size_t(random() % uint32_t(n)); };
    const PrimitiveSpec shapes[] = {
        {PrimitiveKind::cube, {20, 20, 20}, 1, 1},     {PrimitiveKind::sphere, {20, 20, 20}, 10, 6},
        {PrimitiveKind::cylinder, {20, 20, 30}, 8, 1}, {PrimitiveKind::torus, {40, 40, 10}, 10, 6},
        {PrimitiveKind::cone, {20, 20, 20}, 7, 1},
    };
    int applied = 0, closedChecks = 0, refused = 0;
    for (int round = 0; round < 50; ++round) {
        Document document;
        const PrimitiveSpec& spec = shapes[size_t(round) % std::size(shapes)];
        const ObjectID id = applyOk(document, AddPrimitive{spec, std::nullopt, std::nullopt, std::nullopt})[0];
        // A reversed face starts its corners at its old last corner, and its fan triangulation with them:
        // a face with a point inserted into a straight edge can then fan from inside that straight run.
        bool reversedFaces = false;
        // Moves can fold a face so that its pieces after a split have no area; merges can fold faces onto
        // each other so that two faces share a diagonal, which their fan triangles then both use.
        bool unfolded = true, merged = false;
        for (int step = 0; step < 10; ++step) {
            const Mesh before = object(document, id).mesh;
            const MeshTopology topology(before);
            if (before.faceCount() == 0 || topology.edges.empty()) break;  // everything deleted: nothing to pick
            // what the mesh is now, which decides what the edit must keep
            const bool wasOriented = isClosedAndOriented(before), wasClosed = wasOriented || isClosed(before);
            const bool hadArea = hasNoFlatFace(before);
            MeshSelection selection;
            for (size_t i = 0, n = 1 + below(3); i < n; ++i) selection.faces.insert(int32_t(below(before.faceCount())));
            MeshSelection edges;
            for (size_t i = 0, n = 1 + below(3); i < n; ++i) edges.edges.insert(topology.edges[below(topology.edges.size())]);
            MeshSelection vertices;
            for (size_t i = 0, n = 1 + below(3); i < n; ++i) vertices.vertices.insert(VertexIndex(below(before.vertexCount())));
            const float sign = below(2) ? 1.0f : -1.0f;

            SceneCommand command;
            bool keepsClosed = true, keepsOriented = true, keepsArea = true;
            bool followsWinding = false;  // builds from the faces' winding, so a closed mesh only stays closed if it is oriented
            switch (below(12)) {
                case 0: command = MoveElements{id, vertices, {uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)}}; keepsArea = false; break;
                case 1: command = TransformElements{id, selection, Mat4::scaling({uniform(0.5f, 2), 1, uniform(0.5f, 2)})}; keepsArea = false; break;
                case 2: {
                    const auto mode = ElementMode(below(3));
                    const MeshSelection& chosen = mode == ElementMode::face ? selection : mode == ElementMode::edge ? edges : vertices;
                    command = Extrude{id, chosen, mode, sign * uniform(1, 5), std::nullopt};
                    keepsClosed = mode == ElementMode::face && hasSimpleBorder(before, selection.selectedFaces(before));
                    keepsOriented = keepsClosed;
                    keepsArea = mode == ElementMode::face;
                    followsWinding = true;
                    break;
                }
                case 3: {
                    const bool individual = below(2);
                    command = Inset{id, selection.faces, uniform(0.2f, 2), individual};
                    keepsClosed = keepsOriented = individual || hasSimpleBorder(before, selection.faces);
                    followsWinding = true;
                    break;
                }
                case 4: command = Bevel{id, below(2) ? edges : selection, below(2) ? ElementMode::edge : ElementMode::face, uniform(0.1f, 1), int64_t(1 + below(4))};
                    followsWinding = true;
                    break;
                case 5: command = Bevel{id, vertices, ElementMode::vertex, uniform(0.1f, 1), 1}; followsWinding = true; break;
                case 6: command = LoopCut{id, *edges.edges.begin(), int64_t(1 + below(3))}; break;
                case 7: command = Subdivide{id, below(2) ? std::optional(selection.faces) : std::nullopt}; break;
                case 8: command = DeleteElements{id, selection, ElementMode(below(3))}; keepsClosed = keepsOriented = false; break;
                case 9:
                    command = MergeVertices{id, vertices.vertices, below(2) ? MergeMode::atCenter : MergeMode::byDistance, uniform(0, 2)};
                    keepsClosed = keepsOriented = keepsArea = false;
                    break;
                case 10:
                    command = FlipNormals{id, below(2) ? std::optional(selection.faces) : std::nullopt};
                    keepsOriented = !std::get<FlipNormals>(command).faces;
                    break;
                default:
                    command = below(2) ? SceneCommand{RecalculateNormals{id}} : SceneCommand{Triangulate{id}};
                    keepsArea = !reversedFaces;
                    if (std::holds_alternative<Triangulate>(command)) keepsClosed = keepsOriented = !merged;
                    break;
            }
            const Scene sceneBefore = document.scene();
            auto result = document.apply(command);
            if (!result) {
                ++refused;
                EXPECT_EQ(document.scene(), sceneBefore);
                continue;
            }
            ++applied;
            reversedFaces = reversedFaces || std::holds_alternative<FlipNormals>(command) ||
                            std::holds_alternative<RecalculateNormals>(command);
            merged = merged || std::holds_alternative<MergeVertices>(command);
            unfolded = unfolded && keepsArea;
            const Mesh after = object(document, id).mesh;
            const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step) + " (" +
                                     document.undoStack().back().label + ")";
            ASSERT_TRUE(after.validate().empty()) << what;
            const bool recalculated = std::holds_alternative<RecalculateNormals>(command);
            if (((wasOriented || (recalculated && wasClosed)) && keepsOriented)) {
                ++closedChecks;
                EXPECT_TRUE(isClosedAndOriented(after)) << what;
                if (hadArea && unfolded) {
                    EXPECT_TRUE(hasNoFlatFace(after)) << what;
                }
            } else if (wasClosed && keepsClosed && !followsWinding) {
                ++closedChecks;
                EXPECT_TRUE(isClosed(after)) << what;
            }
            ASSERT_TRUE(document.undo());
            ASSERT_EQ(object(document, id).mesh, before) << what;
            ASSERT_TRUE(document.redo());
            ASSERT_EQ(object(document, id).mesh, after) << what;
        }
    }
    EXPECT_GT(applied, 200);
    EXPECT_GT(closedChecks, 100);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace glyptane
