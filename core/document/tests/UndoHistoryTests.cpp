// The undo history: recording, the entry cap, undo and redo, groups and the memory budget.
#include <gtest/gtest.h>

#include "core/document/tests/DocumentTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace command;
using testing::addCube;
using testing::applyOk;
using testing::errorText;

// Labels in stack order, so the newest entry comes last. On the redo stack the entry undone most
// recently is last, and redo takes it first.
std::vector<std::string> labels(const UndoStack& stack) {
    std::vector<std::string> out;
    for (const UndoEntry& e : stack) out.push_back(e.label);
    return out;
}

// A box whose buffers have exactly the capacity they hold: 8 positions, 6 quads.
Mesh exactBox(float size) {
    // The budget tests work out costs from buffer capacity, so both buffers are rebuilt here with
    // a known one. Reserving before filling keeps the vector from growing past 8. One such box
    // costs 16 * 8 = 128 bytes for positions and 24 + 6 * 64 = 408 for faces.
    Mesh box = testing::box(size, size, size);
    std::vector<Vec3> positions;
    positions.reserve(8);
    positions.assign(box.positions().begin(), box.positions().end());
    FaceList faces;
    // Six faces with 24 corners between them, four per quad.
    faces.reserve(6, 24);
    for (Face f : box.faces()) faces.push_back(f);
    return Mesh(std::move(positions), std::move(faces));
}

// Byte estimates follow reserved capacity for positions and the corner count of each face. For the
// pentagon 32 + 8 * 5 = 72, which rounds up to 80; the quad lands on 64 exactly and the triangle
// goes from 56 to 64.
TEST(HistoryAccounting, EstimatesBuffersFromCapacityAndCorners) {
    // a triangle, a quad and a pentagon: 32 + 8n rounded up to 16 gives 64, 64, 80; plus 4 per face
    FaceList faces;
    faces.reserve(3, 12);
    faces.push_back({0, 1, 2});
    faces.push_back({0, 1, 2, 3});
    faces.push_back({0, 1, 2, 3, 4});
    std::vector<Vec3> positions(5);
    // Capacity is twice the size, so the expected 160 bytes tell capacity (10 * 16) from size (5 *
    // 16 = 80). Moving the vector into the mesh keeps its capacity.
    positions.reserve(10);
    Mesh mesh(std::move(positions), std::move(faces));
    EXPECT_EQ(estimatedFaceBytes(mesh), 12 + 64 + 64 + 80);
    EXPECT_EQ(estimatedPositionBytes(mesh), 160) << "16 bytes per position of capacity";
    EXPECT_EQ(estimatedFaceBytes(exactBox(2)), 24 + 6 * 64);
}

// Add Cube plus 200 moves make 201 entries, one more than the cap, so exactly one has to go, from
// the old end.
TEST(UndoHistory, KeepsTheNewest200Entries) {
    Document document;
    ObjectID a = addCube(document);
    for (int i = 0; i < 200; ++i) applyOk(document, Translate{{a}, {1, 0, 0}});
    ASSERT_EQ(document.undoStack().size(), 200u);
    EXPECT_EQ(document.undoStack().front().label, "Move") << "the oldest, Add Cube, is gone";
    EXPECT_EQ(document.undoStack().front().scene.objects.size(), 1u);
    // An entry holds the scene as it was before its command, which is why the oldest move still
    // shows the cube at the origin.
    EXPECT_EQ(document.undoStack().front().scene.objects[0].transform.position, (Vec3{0, 0, 0})) << "before move 1";
    int undone = 0;
    while (document.undo()) ++undone;
    // The loop ends when undo returns false on an empty stack. It stops at the unmoved cube, not
    // at an empty scene, because the entry that led back there was dropped.
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(document.scene().objects.size(), 1u);
    EXPECT_EQ(document.scene().objects[0].transform.position, (Vec3{0, 0, 0}));
}

// Undo and redo count as changes of their own: the revision never returns to an earlier number,
// even when the scene does.
TEST(UndoHistory, UndoAndRedoMoveEntriesAndOnlyRaiseTheRevision) {
    Document document;
    EXPECT_FALSE(document.undo());
    EXPECT_FALSE(document.redo());
    ObjectID a = addCube(document);
    applyOk(document, RenameObject{a, "Lid"});
    applyOk(document, Translate{{a}, {5, 0, 0}});
    const Scene afterAll = document.scene();
    const int64_t revision = document.revision();
    // Three commands give 3, so the refused undo and redo on the new document counted nothing.
    EXPECT_EQ(revision, 3);

    EXPECT_TRUE(document.undo());
    EXPECT_TRUE(document.undo());
    // Move was undone first and lies at the bottom; Rename, undone last, is the next to be redone.
    EXPECT_EQ(labels(document.redoStack()), (std::vector<std::string>{"Move", "Rename"}));
    EXPECT_EQ(document.scene().objects[0].name, "Cube");
    EXPECT_TRUE(document.redo());
    EXPECT_EQ(labels(document.undoStack()), (std::vector<std::string>{"Add Cube", "Rename"}));
    // Two undos and one redo, one step each.
    EXPECT_EQ(document.revision(), revision + 3);
    EXPECT_TRUE(document.redo());
    EXPECT_EQ(document.scene(), afterAll);

    // Puts an entry back on the redo stack, so that the next command has something to empty.
    EXPECT_TRUE(document.undo());
    applyOk(document, SetLocked{{a}, true});
    EXPECT_TRUE(document.redoStack().empty()) << "a new command empties the redo stack";
    EXPECT_FALSE(document.redo());
}

// The selection is part of an undo entry, the edit mode is not. Undo brings back both objects, the
// active one and its selected face, while the mode stays at object.
TEST(UndoHistory, RestoresTheSelectionAndLeavesEditModeWhenTheObjectGoes) {
    Document document;
    ObjectID a = addCube(document);
    ObjectID b = addCube(document);
    MeshSelection top;
    top.faces = {1};
    document.setSelection(Selection{{a, b}, a, top});
    document.setEditMode(EditMode::edit(ElementMode::face));
    applyOk(document, DeleteObjects{{a}});
    EXPECT_EQ(document.editMode(), EditMode::object()) << "the edited object is gone";
    // The deleted cube leaves the selected set, its active role is not handed to the other cube,
    // and the element selection goes with it.
    EXPECT_EQ(document.selection(), (Selection{{b}, std::nullopt, {}}));
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(document.selection(), (Selection{{a, b}, a, top}));
    EXPECT_EQ(document.editMode(), EditMode::object());
}

// A refused command reports its failure twice, as the result of apply and as lastError. The next
// command that succeeds clears lastError.
TEST(UndoHistory, FailuresRecordNothingAndSetTheLastError) {
    Document document;
    ObjectID a = addCube(document);
    auto refused = document.apply(RenameObject{a, ""});
    EXPECT_FALSE(refused.ok());
    ASSERT_TRUE(document.lastError().has_value());
    EXPECT_EQ(errorText(Failure(*document.lastError())), "command.invalidParameter: Names can't be empty.");
    // The one entry is Add Cube.
    EXPECT_EQ(document.undoStack().size(), 1u);
    applyOk(document, RenameObject{a, "Lid"});
    EXPECT_FALSE(document.lastError().has_value());
}

// The preview revision rises when an override is set and when overrides are dropped: 1 after
// setting, 2 after the first move, still 2 after the second.
TEST(UndoHistory, CommandsDropPreviewOverrides) {
    Document document;
    ObjectID a = addCube(document);
    document.setPreviewTransform(a, Transform{{1, 2, 3}, {}, {1, 1, 1}});
    EXPECT_EQ(document.previewRevision(), 1);
    applyOk(document, Translate{{a}, {1, 0, 0}});
    EXPECT_TRUE(document.previewTransforms().empty());
    EXPECT_EQ(document.previewRevision(), 2);
    applyOk(document, Translate{{a}, {1, 0, 0}});
    EXPECT_EQ(document.previewRevision(), 2) << "nothing to drop, nothing counted";
}

// A group becomes one undo step however many commands it holds, so a single undo takes back both
// moves.
TEST(UndoGroups, RecordOneEntryWithTheGroupLabel) {
    Document document;
    ObjectID a = addCube(document);
    const Scene before = document.scene();
    const std::vector<SceneCommand> moves = {Translate{{a}, {1, 0, 0}}, Translate{{a}, {0, 2, 0}}};
    auto created = document.applyGroup("Nudge", moves);
    ASSERT_TRUE(created.ok());
    // The result lists the created objects, and moves create none.
    EXPECT_TRUE(created->empty());
    EXPECT_EQ(labels(document.undoStack()), (std::vector<std::string>{"Add Cube", "Nudge"}));
    EXPECT_EQ(document.scene().objects[0].transform.position, (Vec3{1, 2, 0}));
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(document.scene(), before);

    // nested groups take the outer label; a group without a successful command records nothing
    document.beginGroup("Outer");
    // Nudge was undone above and the next command clears it from redo, so only Add Cube lies below
    // the entry made here.
    document.beginGroup("Inner");
    applyOk(document, Translate{{a}, {1, 0, 0}});
    document.endGroup();
    // Closing the inner group records nothing by itself; this move still joins the outer entry.
    applyOk(document, Translate{{a}, {1, 0, 0}});
    document.endGroup();
    EXPECT_EQ(labels(document.undoStack()), (std::vector<std::string>{"Add Cube", "Outer"}));
    document.beginGroup("Nothing");
    EXPECT_FALSE(document.apply(RenameObject{a, ""}).ok());
    document.endGroup();
    EXPECT_EQ(document.undoStack().size(), 2u);
}

// There is no rollback: the commands before the failing one stay in the scene and are recorded
// under the group label, and those after it are skipped.
TEST(UndoGroups, AFailingCommandEndsTheGroupKeepingWhatCameBefore) {
    Document document;
    ObjectID a = addCube(document);
    const std::vector<SceneCommand> commands = {
        AddPrimitive{PrimitiveSpec{}, std::nullopt, "Lid", std::nullopt},
        Translate{{a}, {0, 0, std::numeric_limits<float>::infinity()}},
        Translate{{a}, {5, 0, 0}},
    };
    auto result = document.applyGroup("Build", commands);
    EXPECT_EQ(errorText(result), "command.invalidParameter: That distance isn't a valid number.");
    EXPECT_EQ(document.scene().objects.size(), 2u) << "the first command stays applied";
    EXPECT_EQ(document.scene().objects[0].transform.position, (Vec3{0, 0, 0})) << "the third never ran";
    EXPECT_EQ(labels(document.undoStack()), (std::vector<std::string>{"Add Cube", "Build"}));
    applyOk(document, Translate{{a}, {1, 0, 0}});
    EXPECT_EQ(document.undoStack().back().label, "Move") << "the group is closed";
    // The first undo removes the single move, the second the whole Build entry with its lid.
    EXPECT_TRUE(document.undo());
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(document.scene().objects.size(), 1u);
}

TEST(UndoGroups, AStaleRevisionChangesNothing) {
    Document document;
    ObjectID a = addCube(document);
    const std::vector<SceneCommand> moves = {Translate{{a}, {1, 0, 0}}};
    // The third argument is the revision the caller worked from. One that differs from the current
    // revision refuses the group before any command runs.
    auto stale = document.applyGroup("Fix for Printing", moves, document.revision() - 1);
    EXPECT_EQ(errorText(stale), "engine.changedMeanwhile");
    EXPECT_EQ(document.undoStack().size(), 1u);
    EXPECT_TRUE(document.applyGroup("Fix for Printing", moves, document.revision()).ok());
    // An empty group succeeds without an entry, so the count below is Add Cube plus one fix.
    EXPECT_TRUE(document.applyGroup("Empty", {}).ok());
    EXPECT_EQ(document.undoStack().size(), 2u);
}

// Entries that hold mesh data of their own are dropped oldest first until the budget is met or one
// undo entry is left. Redo entries are not dropped, so the total may stay above the budget.
TEST(UndoBudget, ABudgetOfOneByteKeepsOnlyTheNewestEntryAndAllRedoEntries) {
    Document document;
    // After the three edits and one undo, the undo entries hold an empty scene, the 10 mm box and
    // the 11 mm box; the 12 mm box is current and the 13 mm box waits in redo.
    auto ids = applyOk(document, AddMesh{exactBox(10), "Box", std::nullopt, std::nullopt});
    for (float size : {11.0f, 12.0f, 13.0f}) applyOk(document, SetMesh{ids[0], exactBox(size)});
    EXPECT_TRUE(document.undo());
    ASSERT_EQ(document.undoStack().size(), 3u);
    ASSERT_EQ(document.redoStack().size(), 1u);
    // an empty scene costs nothing; a snapshot of one box with buffers of its own 512 + 16 * 8 + (4 * 6 + 6 * 64)
    EXPECT_EQ(document.undoHistoryBytes(), 3 * 1048) << "boxes of 10 and 11 mm in undo entries, 13 mm in redo";
    document.setUndoMemoryBudget(1);
    EXPECT_EQ(labels(document.undoStack()), (std::vector<std::string>{"Edit Mesh"}));
    EXPECT_EQ(document.redoStack().size(), 1u);
    EXPECT_EQ(document.undoHistoryBytes(), 2 * 1048) << "the newest undo entry and the redo entry";
    EXPECT_EQ(document.scene().objects[0].mesh, exactBox(12));
    EXPECT_TRUE(document.undo());
    // The entries for the 10 mm box and the empty scene are gone, so one step is all that remains.
    EXPECT_FALSE(document.undo());
}

TEST(UndoBudget, EntriesWithoutMeshDataGoOnlyWhenThatBringsTheTotalWithinBudget) {
    struct Case {
        int64_t budget;
        size_t entriesLeft;
        int64_t bytes;
    };
    // Add Cube (an empty scene: 0 bytes), then three moves sharing the cube's buffers (512 bytes each); a budget
    // below the newest entry's cost can never be met by removing entries without mesh data, so none go
    const Case cases[] = {{1536, 4, 1536}, {1535, 2, 1024}, {1100, 2, 1024}, {1000, 1, 512}, {1, 4, 1536}};
    // With 1535, dropping Add Cube frees 0 bytes and dropping the first move frees 512, which
    // leaves 1024 in two entries. With 1000 a second move must go, leaving 512.
    for (const Case& c : cases) {
        Document document;
        ObjectID a = addCube(document);
        for (int i = 0; i < 3; ++i) applyOk(document, Translate{{a}, {1, 0, 0}});
        ASSERT_EQ(document.undoHistoryBytes(), 1536);
        document.setUndoMemoryBudget(c.budget);
        EXPECT_EQ(document.undoStack().size(), c.entriesLeft) << c.budget;
        EXPECT_EQ(document.undoHistoryBytes(), c.bytes) << c.budget;
    }
}

// A value that isn't positive is ignored and keeps the budget in force, here the default of 256 *
// 1024 * 1024 bytes.
TEST(UndoBudget, ZeroOrNegativeBudgetsChangeNothing) {
    Document document;
    EXPECT_EQ(document.undoMemoryBudget(), 268435456);
    document.setUndoMemoryBudget(0);
    document.setUndoMemoryBudget(-5);
    EXPECT_EQ(document.undoMemoryBudget(), 268435456);
    document.setUndoMemoryBudget(1000);
    EXPECT_EQ(document.undoMemoryBudget(), 1000);
}

// An entry pays for mesh buffers only when the current scene doesn't hold them too. The rename and
// the move therefore cost the flat 512 each, 2072 bytes in all with the old box.
TEST(UndoBudget, SharedBuffersAreCountedOnce) {
    Document document;
    auto ids = applyOk(document, AddMesh{exactBox(10), "Box", std::nullopt, std::nullopt});
    applyOk(document, SetMesh{ids[0], exactBox(11)});       // the 10 mm box now lives only in the history
    applyOk(document, Translate{{ids[0]}, {1, 0, 0}});      // shares the current buffers
    applyOk(document, RenameObject{ids[0], "Other"});       // likewise
    // entries: empty scene (0), the 10 mm box (1048), two snapshots of the current mesh (512 each)
    EXPECT_EQ(document.undoHistoryBytes(), 1048 + 2 * 512);
}

}  // namespace
}  // namespace glyptane
