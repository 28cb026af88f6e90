// Thousands of random commands, valid and invalid, with random undo and redo, on a seeded generator.
// After every step: the selection invariant holds, names are unique and non-empty, parent chains end,
// the revision never goes back, a refused command changed nothing, and undo followed by redo gives back
// an equal scene. Every so often the document also survives a project round trip unchanged.
#include <gtest/gtest.h>

#include <limits>

#include "core/document/ProjectFile.h"
#include "core/document/tests/DocumentTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace command;

// splitmix64: the same sequence in every build (library distributions differ between standard libraries)
struct Random {
    // The whole state is this one number, so a seed fixes the complete sequence of draws.
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above 0, as the remainder by zero is undefined.
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // The shift leaves the top 24 bits, which a float holds exactly, and dividing by 2^24 gives a
    // fraction from 0 to just below 1. A fraction of 0.5 in the range 1 to 30 gives 15.5.
    float in(float lo, float hi) { return lo + (hi - lo) * float(next() >> 40) / float(1 << 24); }
    // v must not be empty. The result refers into v, so it is valid only as long as v is.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }
};

// Draws commands that suit the current scene often enough to succeed, mixed with bad ids, NaN,
// zeros and broken meshes. The sequence depends on the order of the draws, so adding or moving one
// changes the rest of the walk.
class Generator {
public:
    Generator(uint64_t seed) : r_{seed} {}

    SceneCommand command(const Document& document) {
        const Scene& scene = document.scene();
        // Starts from the remembered ids, so commands also name objects that have since been
        // deleted.
        std::vector<ObjectID> pool = known_;
        for (const SceneObject& o : scene.objects) {
            pool.push_back(o.id);
            pool.push_back(o.id);  // existing ids twice as likely
        }
        // The condition groups as (empty or chance) ? random : pick. The empty test comes first
        // because pick can't draw from an empty pool; a random id then stands for an object that
        // doesn't exist.
        auto one = [&] { return pool.empty() || r_.chance(5) ? ObjectID::random() : r_.pick(pool); };
        // One list in twenty is empty. The others hold one to three ids drawn independently, so an
        // id may appear twice.
        auto some = [&] {
            IDs ids;
            int n = r_.chance(5) ? 0 : 1 + r_.below(3);
            for (int i = 0; i < n; ++i) ids.push_back(one());
            return ids;
        };
        // Zero can come up even when the range excludes it, as for the scales of SetTransform.
        // Roughly 94% of numbers are ordinary draws, so about 83% of three-part vectors have
        // neither a NaN nor a forced zero.
        auto number = [&](float lo, float hi) {
            if (r_.chance(3)) return std::numeric_limits<float>::quiet_NaN();
            if (r_.chance(3)) return 0.0f;
            return r_.in(lo, hi);
        };
        // Braces evaluate their parts from left to right, whereas the order of function arguments
        // is left to the compiler. The commands below rely on this too, so one seed gives one walk
        // everywhere.
        auto vec = [&](float lo, float hi) { return Vec3{number(lo, hi), number(lo, hi), number(lo, hi)}; };
        // Usually a modifier that the object really has. An unknown object, an empty stack or one
        // draw in ten gives an id that matches none.
        auto entry = [&](const ObjectID& id) {
            const SceneObject* o = scene.find(id);
            if (!o || o->modifiers.empty() || r_.chance(10)) return randomUuid();
            return o->modifiers[size_t(r_.below(int(o->modifiers.size())))].id;
        };
        auto modifier = [&]() -> Modifier {
            switch (r_.below(4)) {
                case 0: return MirrorSettings{r_.below(3), r_.chance(50), number(0, 1)};
                case 1: return SubdivisionSettings{1};
                case 2: return ArraySettings{r_.below(4), vec(-2, 2), vec(-5, 5), r_.chance(50)};
                default: return SolidifySettings{number(-3, 3), number(-1, 1)};
            }
        };
        // Blank names, names that differ by spaces alone and names that already end in a number,
        // drawn again and again so that they collide.
        const std::vector<std::string> names = {"Cube", " Part.7 ", "Part.7", ".5", "  ", "Lid", "Cube.001"};
        const bool crowded = scene.objects.size() > 10;
        // Up to ten objects the value runs from 2 to 29, which skips the deletes at 0 and 1; above
        // ten it runs from 0 to 29. With 28 and 29 falling to the default, plain deletes rise from
        // 2 in 28 to 4 in 30 and hold the scene's size down.
        switch (r_.below(crowded ? 30 : 28) + (crowded ? 0 : 2)) {
            case 0:
            case 1: return DeleteObjects{some()};
            case 2:
            case 3: {
                PrimitiveSpec spec;
                spec.kind = PrimitiveKind(r_.below(7));
                // One size in ten comes from a range that reaches below zero and may hold NaN.
                // Segments run from -2 to 7 and rings from -2 to 5, so too small counts are tried
                // as well.
                spec.size = r_.chance(90) ? Vec3{r_.in(1, 30), r_.in(1, 30), r_.in(1, 30)} : vec(-5, 30);
                spec.segments = r_.below(10) - 2;
                spec.rings = r_.below(8) - 2;
                std::optional<Vec3> position;
                if (r_.chance(50)) position = vec(-50, 50);
                return AddPrimitive{spec, position, r_.chance(30) ? std::optional(r_.pick(names)) : std::nullopt,
                                    std::nullopt};
            }
            case 4: {
                // The second mesh has one vertex, but its face names index 1, which is out of
                // range.
                Mesh mesh = r_.chance(80) ? testing::box(r_.in(1, 9), 2, 3) : Mesh({{0, 0, 0}}, {{0, 0, 1}});
                return AddMesh{mesh, r_.pick(names), std::nullopt, Material{"M", {2, 0, 0, 1}, 0, 0.5f}};
            }
            case 5: return DuplicateObjects{some(), vec(-20, 20)};
            case 6: return RenameObject{one(), r_.pick(names)};
            case 7: return SetVisibility{some(), r_.chance(50)};
            case 8: return SetLocked{some(), r_.chance(50)};
            case 9:
            // Both ids come from the same pool, so an object may be offered itself or its own
            // descendant as a parent, which would close a loop.
            case 10: return SetParent{one(), r_.chance(80) ? std::optional(one()) : std::nullopt};
            case 11: return Reorder{one(), r_.below(16) - 3};
            case 12: {
                // Joining can gather many meshes into one, so above 3000 vertices in the scene
                // this draw deletes objects instead.
                size_t vertices = 0;
                for (const SceneObject& o : scene.objects) vertices += o.mesh.vertexCount();
                if (vertices > 3000) return DeleteObjects{some()};
                return JoinObjects{some()};
            }
            case 13: {
                // Four independent numbers are rarely of unit length, so this also exercises the
                // normalising in SetTransform.
                Transform t{vec(-50, 50), Quaternion{number(-1, 1), number(-1, 1), number(-1, 1), number(-1, 1)},
                            vec(0.2f, 3)};
                return SetTransform{one(), t};
            }
            case 14:
            case 15: return Translate{some(), vec(-20, 20)};
            case 16: return Rotate{some(), Quaternion{number(-1, 1), number(-1, 1), number(-1, 1), number(-1, 1)},
                                   vec(-20, 20)};
            case 17: return Scale{some(), vec(-2, 2), vec(-20, 20)};
            case 18: return SetDimensions{one(), vec(-5, 40)};
            case 19: return ApplyTransform{one()};
            case 20: return SetMaterial{some(), Material{"Paint", {number(-1, 2), 0.5f, 1, 1}, number(-1, 2), number(-1, 2)}};
            case 21: return SetSmoothShading{some(), r_.chance(50)};
            case 22: {
                ObjectID id = one();
                const SceneObject* o = scene.find(id);
                if (o && o->modifiers.size() >= 2) return RemoveModifier{id, entry(id)};  // stacks stay cheap
                return AddModifier{id, modifier()};
            }
            case 23: {
                // The id is drawn once and shared, so that the modifier entry is looked up on the
                // same object the command names.
                ObjectID id = one();
                switch (r_.below(4)) {
                    case 0: return UpdateModifier{id, entry(id), modifier()};
                    case 1: return SetModifierEnabled{id, entry(id), r_.chance(50)};
                    case 2: return RemoveModifier{id, entry(id)};
                    default: return MoveModifier{id, entry(id), r_.below(5) - 1};
                }
            }
            case 24: {
                ObjectID id = one();
                const SceneObject* o = scene.find(id);
                // Applying modifiers again and again could make a mesh grow without limit, so one
                // above 200 vertices loses a modifier instead.
                if (o && o->mesh.vertexCount() > 200) return RemoveModifier{id, entry(id)};
                return ApplyModifiers{id};
            }
            case 25: {
                // The second mesh has two vertices and a triangle that names a third.
                Mesh mesh = r_.chance(70) ? testing::box(4, 5, 6) : Mesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
                return SetMesh{one(), mesh};
            }
            // The two ids may be equal, which a boolean refuses.
            case 26: return Boolean{BooleanOp(r_.below(3)), one(), one(), r_.chance(50)};
            case 27: return Triangulate{one()};
            default: return DeleteObjects{some()};
        }
    }

    void remember(const Scene& scene) {
        // Keeps the first 64 different ids and ignores later ones, so the pool stays small and the
        // old ids stay in it after their objects are gone.
        for (const SceneObject& o : scene.objects)
            if (known_.size() < 64 && std::find(known_.begin(), known_.end(), o.id) == known_.end())
                known_.push_back(o.id);
    }

    // Returned by reference, so the test's own choices and the generator's draws share one stream
    // and a single seed reproduces the walk.
    Random& random() { return r_; }

private:
    Random r_;
    std::vector<ObjectID> known_;  // ids seen earlier, some of them deleted since
};

// Names unique and non-empty, every parent chain ends (no loops), the edit mode guard holds.
void checkSceneInvariants(const Document& document, int step) {
    const Scene& scene = document.scene();
    std::unordered_set<std::string> names;
    for (const SceneObject& o : scene.objects) {
        EXPECT_FALSE(o.name.empty()) << "step " << step;
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(o.name).second) << "step " << step << ": " << o.name;
        EXPECT_TRUE(o.transform.isValid()) << "step " << step;
    }
    SceneLookup lookup(scene);
    // An object can be its own ancestor only when its parent chain leads back to it.
    for (size_t i = 0; i < scene.objects.size(); ++i)
        EXPECT_FALSE(lookup.isAncestor(i, i)) << "step " << step << ": a parent loop";
    EXPECT_TRUE(satisfiesInvariant(document.selection(), scene)) << "step " << step;
    // Edit mode needs an active object that still exists. The active test comes first so that an
    // empty optional isn't dereferenced.
    if (!document.editMode().isObject()) {
        EXPECT_TRUE(document.selection().active && scene.find(*document.selection().active)) << "step " << step;
    }
}

TEST(DocumentProperties, HoldUnderRandomCommandsUndoAndRedo) {
    // New objects get random ids, so these are seeded as well; otherwise the generator's seed
    // alone wouldn't repeat a run.
    seedRandomIdsForTesting(20260314);
    Generator generator(42);
    Random& r = generator.random();
    Document document;
    document.setUndoMemoryBudget(64 * 1024);  // small enough that the budget pass removes entries
    int64_t revision = document.revision();
    int applied = 0, refused = 0, undone = 0, redone = 0;

    for (int step = 0; step < 4000; ++step) {
        // Full copies, because the comparisons below need the state from before the step after the
        // document has changed.
        const Scene before = document.scene();
        const Selection selectionBefore = document.selection();
        const size_t undoBefore = document.undoStack().size(), redoBefore = document.redoStack().size();
        // Out of 100: 12 undo, 6 redo, 3 change the selection and edit mode, 3 apply a group and
        // 76 apply a single command.
        const int roll = r.below(100);
        if (roll < 12) {
            const bool moved = document.undo();
            // undo must report a move exactly when the stack had an entry.
            EXPECT_EQ(moved, undoBefore > 0);
            if (moved) {
                ++undone;
                // Half of the undos are redone at once and must give back the scene and selection
                // from before the step. The others leave redo entries for later steps to use or
                // clear.
                if (r.chance(50)) {
                    ++redone;
                    EXPECT_TRUE(document.redo());
                    EXPECT_EQ(document.scene(), before) << "step " << step << ": undo then redo";
                    EXPECT_EQ(document.selection(), selectionBefore) << "step " << step;
                }
            }
        } else if (roll < 18) {
            const bool moved = document.redo();
            EXPECT_EQ(moved, redoBefore > 0);
            if (moved) ++redone;
        } else if (roll < 21) {
            Selection selection;
            for (const SceneObject& o : document.scene().objects)
                if (r.chance(40)) selection.objects.insert(o.id);
            // The active object is taken from the selected ones and is sometimes left out. Edit
            // mode may then be requested without an active object, and the check at the end of the
            // step shows whether the guard held.
            if (!selection.objects.empty() && r.chance(80)) selection.active = *selection.objects.begin();
            document.setSelection(selection);
            document.setEditMode(r.chance(50) ? EditMode::edit(ElementMode::face) : EditMode::object());
            EXPECT_EQ(document.revision(), revision) << "selection changes are not scene changes";
        } else if (roll < 24) {
            std::vector<SceneCommand> group;
            // The commands are all drawn from the document as it is before the group, so a later
            // one may name an object that an earlier one deletes.
            for (int k = 0, n = 1 + r.below(3); k < n; ++k) group.push_back(generator.command(document));
            auto result = document.applyGroup("Group", group);
            if (result.ok()) {
                EXPECT_EQ(document.undoStack().back().label, "Group");
            }
        } else {
            SceneCommand command = generator.command(document);
            auto result = document.apply(command);
            if (result.ok()) {
                ++applied;
                // Strictly greater here, while the check shared by all steps allows an equal
                // revision, as a selection change or a refusal leaves it alone.
                EXPECT_GT(document.revision(), revision);
                EXPECT_TRUE(document.redoStack().empty());
                EXPECT_EQ(document.undoStack().back().scene, before) << "step " << step << ": the entry holds the state before";
                for (const ObjectID& id : result->createdObjects) EXPECT_NE(document.scene().find(id), nullptr);
            } else {
                ++refused;
                // A refusal must leave no trace: scene, selection, revision and both history
                // stacks are compared, and the error is the one thing recorded.
                EXPECT_EQ(document.scene(), before) << "step " << step << ": a refused " << commandCaseName(command);
                EXPECT_EQ(document.selection(), selectionBefore);
                EXPECT_EQ(document.revision(), revision);
                EXPECT_EQ(document.undoStack().size(), undoBefore);
                EXPECT_EQ(document.redoStack().size(), redoBefore);
                EXPECT_TRUE(document.lastError().has_value());
            }
        }
        EXPECT_GE(document.revision(), revision) << "step " << step;
        revision = document.revision();
        EXPECT_LE(document.undoStack().size(), Document::kMaxUndoEntries);
        checkSceneInvariants(document, step);
        generator.remember(document.scene());

        // Runs at step 0 and then every 250 steps, 16 times in a full walk.
        if (step % 250 == 0) {
            std::string file = writeProject(document.scene(), document.selection(), document.createdAt(),
                                            document.createdAt(), std::nullopt);
            auto read = readProject(file);
            // An ASSERT, because the next lines dereference the result.
            ASSERT_TRUE(read.ok()) << "step " << step;
            EXPECT_EQ(read->scene, document.scene()) << "step " << step << ": project round trip";
            EXPECT_EQ(read->selection, document.selection()) << "step " << step;
        }
        // Stops at the first bad step, since later steps would build on a broken state and bury
        // the message that matters.
        if (::testing::Test::HasFailure()) break;
    }
    seedRandomIdsForTesting(0);
    // the walk must have exercised both roads and the history
    EXPECT_GT(applied, 1000);
    EXPECT_GT(refused, 500);
    // About 480 of the 4000 steps roll an undo, so this bound leaves ample room for those that
    // meet an empty stack.
    EXPECT_GT(undone, 100);
    EXPECT_GT(redone, 50);
}

}  // namespace
}  // namespace glyptane
