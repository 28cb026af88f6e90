// A long seeded run of random commands at object and element level, with undo, redo, undo groups and
// project saves and reopens in between, checking after every step what must always hold: a refusal
// changes nothing, the selection names only what exists, every mesh is valid, parents form no loop,
// the revision only grows, undo then redo comes back to the same scene, and a saved project reopens
// equal to the document it was saved from.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/document/ProjectFile.h"
#include "core/document/tests/DocumentTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;
using namespace glyptane::command;

// Drives one document with draws from a seeded generator. Each step picks an undo, a save, a group
// or a single command, and randomCommand() takes its ids and indices from the current scene so
// that most commands meet something real. The action then compares the document with copies taken
// beforehand where needed, and check() walks the whole scene. Order matters throughout: the run is
// repeatable only while the draws come in the same sequence, so one more draw anywhere changes
// everything after it. A fatal assertion leaves only the method it is in, so the caller must ask
// for failures between steps.
class Soak {
public:
    explicit Soak(uint32_t seed) : random_(seed) {}

    void step(int n) {
        // Kept for where(), which puts the step number into failure messages.
        step_ = n;
        // The cache keeps every mesh it has seen alive, so it is emptied now and then to bound
        // memory. The only cost is validating the current meshes again.
        if (n % 500 == 0) validated_.clear();
        // Out of 100 draws, 8 undo, 3 save, 5 run a group and the other 84 apply one command.
        const int choice = int(below(100));
        if (choice < 8) return undoRedo();
        if (choice < 11) return saveAndReopen();
        if (choice < 16) return group();
        apply(randomCommand());
    }

    // The last check of a run: the document as it ends saves to a file that reopens equal.
    void finish() {
        // No real step has this number, so a message with "step -1" points to the final save.
        step_ = -1;
        saveAndReopen();
    }

    // Larger than applied plus refused, since commands inside a group are counted here but not
    // there.
    int commands = 0;  // every command issued, on its own or in a group
    // reopened counts only the saves after which the run went on in the reopened document, about
    // half of them.
    int applied = 0, refused = 0, reopened = 0, undone = 0;

private:
    // The test for 0 is needed because n - 1 would wrap round to the largest size_t. The standard
    // leaves the algorithm of these distributions open, so the same seed can give another run with
    // another standard library.
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
    bool coin() { return below(2) == 1; }

    std::string where() const { return "step " + std::to_string(step_); }

    std::optional<ObjectID> anyObject() {
        const auto& objects = document_.scene().objects;
        if (objects.empty()) return std::nullopt;
        return objects[below(objects.size())].id;
    }
    // One to three draws that may repeat, so commands also receive the same id twice. The list is
    // empty only when the scene is.
    IDs someObjects() {
        IDs ids;
        // n is drawn once in the initialiser; drawing it in the condition would roll again on each
        // pass.
        for (size_t i = 0, n = 1 + below(3); i < n; ++i)
            if (auto id = anyObject()) ids.push_back(*id);
        return ids;
    }
    // Initialisers in braces are evaluated from left to right, unlike function arguments, so the
    // three draws have a fixed order.
    Vec3 vector(float range) { return {uniform(-range, range), uniform(-range, range), uniform(-range, range)}; }

    // Picks one to three faces and vertices independently of each other, plus one edge. A mesh
    // without faces gives an empty selection.
    MeshSelection randomElements(const Mesh& mesh) {
        MeshSelection s;
        if (mesh.faceCount() == 0) return s;
        for (size_t i = 0, n = 1 + below(3); i < n; ++i) {
            s.faces.insert(int32_t(below(mesh.faceCount())));
            s.vertices.insert(VertexIndex(below(mesh.vertexCount())));
        }
        // Neighbouring corners of a face always form an edge, so taking the first two gives an
        // edge that exists in the mesh.
        const Face face = mesh.faces()[size_t(*s.faces.begin())];
        s.edges.insert(EdgeKey(face[0], face[1]));
        return s;
    }

    SceneCommand randomCommand() {
        // keep the run quick: when the scene has grown big, the biggest object goes
        size_t faces = 0;
        const SceneObject* biggest = nullptr;
        for (const SceneObject& object : document_.scene().objects) {
            faces += object.mesh.faceCount();
            if (!biggest || object.mesh.faceCount() > biggest->mesh.faceCount()) biggest = &object;
        }
        // More than 12000 faces means that at least one object exists, so biggest is set here.
        if (faces > 12000) return DeleteObjects{{biggest->id}};
        const auto target = anyObject();
        const size_t objects = document_.scene().objects.size();
        // With fewer than two objects only primitives are added, so later cases have something to
        // work on. Kinds 22 and 23 fall through to the delete in the default case and are drawn
        // only above 12 objects, which keeps the scene from growing without end.
        const size_t kind = objects < 2 || !target ? 0 : below(objects > 12 ? 24 : 22) ;
        if (kind == 0 || kind == 1) {
            PrimitiveSpec spec;
            // Relies on the kinds being numbered 0 to 6, so this bound has to follow the enum.
            spec.kind = PrimitiveKind(below(7));
            spec.size = {uniform(2, 40), uniform(2, 40), uniform(2, 40)};
            spec.segments = int64_t(3 + below(10));
            spec.rings = int64_t(2 + below(6));
            return AddPrimitive{spec, coin() ? std::optional(vector(50)) : std::nullopt, std::nullopt, std::nullopt};
        }
        // An empty target forces kind 0, which has returned above, so there is a value here.
        const ObjectID id = *target;
        // These references point into the document's scene. They hold because this method only
        // builds a command and leaves applying it to the caller.
        const SceneObject& object = *document_.scene().find(id);
        const Mesh& mesh = object.mesh;
        switch (kind) {
            case 2: return DuplicateObjects{someObjects(), vector(20)};
            case 3: return RenameObject{id, coin() ? "Part" : "  "};
            case 4: return SetVisibility{someObjects(), coin()};
            // Locks one time in four and unlocks otherwise, so locked objects do not pile up.
            case 5: return SetLocked{someObjects(), below(4) == 0};
            // The parent may be the object itself or one of its descendants; the loop test in
            // check() shows whether such a request did harm.
            case 6: return SetParent{id, coin() ? anyObject() : std::nullopt};
            // Runs from -1 to the number of objects, so both ends are overstepped by one: with 3
            // objects the values are -1 to 3.
            case 7: return Reorder{id, int64_t(below(objects + 2)) - 1};
            case 8: return Translate{someObjects(), vector(30)};
            case 9: {
                const Vec3 axis = vector(1);
                const float angle = uniform(-3.1f, 3.1f), s = std::sin(angle / 2);
                // The axis is not of unit length, hence the normalising. The angle stays below pi,
                // so the cosine is above 0 and the quaternion can never have zero length.
                return Rotate{someObjects(), Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)}.normalized(), vector(10)};
            }
            case 10: return Scale{someObjects(), {uniform(0.2f, 3), uniform(0.2f, 3), uniform(0.2f, 3)}, vector(10)};
            // x reaches down to -5, so about one request in 13 asks for a negative size.
            case 11: return SetDimensions{id, {uniform(-5, 60), uniform(0, 60), uniform(0, 60)}};
            case 12: return ApplyTransform{id};
            case 13: {
                Material material;
                material.baseColor = {uniform(0, 1), uniform(0, 1), uniform(0, 1), 1};
                material.roughness = uniform(0, 1);
                return SetMaterial{someObjects(), material};
            }
            case 14: {
                // Half of the time an object that has modifiers gets one of them changed;
                // otherwise one more is added.
                if (!object.modifiers.empty() && coin()) {
                    const ModifierEntry& entry = object.modifiers[below(object.modifiers.size())];
                    switch (below(4)) {
                        case 0: return SetModifierEnabled{id, entry.id, coin()};
                        case 1: return RemoveModifier{id, entry.id};
                        // The index may equal the number of modifiers, one past the last.
                        case 2: return MoveModifier{id, entry.id, int64_t(below(object.modifiers.size() + 1))};
                        default: return ApplyModifiers{id};
                    }
                }
                Modifier modifier;
                switch (below(4)) {
                    case 0: modifier = MirrorSettings{int(below(3)), coin(), 0.01f}; break;
                    // Each level multiplies the faces, so two levels are tried only on meshes with
                    // fewer than 200.
                    case 1: modifier = SubdivisionSettings{mesh.faceCount() < 200 ? int64_t(1 + below(2)) : 1}; break;
                    case 2: modifier = ArraySettings{int64_t(1 + below(3)), {1.1f, 0, 0}, vector(5), coin()}; break;
                    default: modifier = SolidifySettings{uniform(0.5f, 3), uniform(-1, 1)}; break;
                }
                return AddModifier{id, modifier};
            }
            case 15: return SetSmoothShading{someObjects(), coin()};
            case 16: return JoinObjects{someObjects()};
            case 17: {
                if (mesh.faceCount() > 3000) return Triangulate{id};
                // This can be the target itself, so a boolean of an object with itself is tried as
                // well.
                const auto other = anyObject();
                // booleans are the costly case: only between small meshes
                if (other && document_.scene().find(*other)->mesh.faceCount() < 600 && mesh.faceCount() < 600)
                    return Boolean{BooleanOp(below(3)), id, *other, coin()};
                return FlipNormals{id, std::nullopt};
            }
            case 18: return MoveElements{id, randomElements(mesh), vector(3)};
            case 19: {
                const MeshSelection s = randomElements(mesh);
                switch (below(6)) {
                    case 0: return Extrude{id, s, ElementMode(below(3)), uniform(-4, 4), std::nullopt};
                    case 1: return Inset{id, s.faces, uniform(0.1f, 2), coin()};
                    case 2: return Bevel{id, s, coin() ? ElementMode::edge : ElementMode::vertex, uniform(0.1f, 1), int64_t(1 + below(3))};
                    case 3: return LoopCut{id, *s.edges.begin(), int64_t(1 + below(2))};
                    case 4: return MergeVertices{id, s.vertices, MergeMode(below(3)), uniform(0, 2)};
                    default:
                        // Subdividing is kept to meshes under 2000 faces, for the same reason as
                        // the limit on the whole scene.
                        if (mesh.faceCount() < 2000) return Subdivide{id, coin() ? std::optional(s.faces) : std::nullopt};
                        return RecalculateNormals{id};
                }
            }
            case 20: return DeleteElements{id, randomElements(mesh), ElementMode(below(3))};
            case 21: return TransformElements{id, randomElements(mesh), Mat4::scaling({uniform(0.5f, 2), 1, uniform(0.5f, 2)})};
            default: return DeleteObjects{someObjects()};
        }
    }

    void apply(const SceneCommand& command) {
        // The copies must be taken before the command runs, as they are what a refusal is measured
        // against.
        const Scene before = document_.scene();
        const Selection selection = document_.selection();
        const int64_t revision = document_.revision();
        ++commands;
        auto result = document_.apply(command);
        if (result) {
            ++applied;
            // Strictly greater, so even a command that succeeds and leaves the scene as it was
            // must raise the revision.
            EXPECT_GT(document_.revision(), revision) << where();
        } else {
            ++refused;
            EXPECT_EQ(document_.scene(), before) << where();
            EXPECT_EQ(document_.selection(), selection) << where();
            EXPECT_EQ(document_.revision(), revision) << where();
        }
        check();
    }

    void group() {
        std::vector<SceneCommand> commands;
        // All commands of the group are built from the scene as it is before the group runs. A
        // later one may therefore name an object that an earlier one deletes, which tests groups
        // that fail part of the way.
        for (size_t i = 0, n = 2 + below(2); i < n; ++i) commands.push_back(randomCommand());
        // The local vector hides the counter of the same name, hence this->.
        this->commands += int(commands.size());
        const size_t undoCount = document_.undoStack().size();
        auto result = document_.applyGroup("Group", commands);
        // a group records at most one entry, whatever part of it ran
        EXPECT_LE(document_.undoStack().size(), std::min(undoCount + 1, Document::kMaxUndoEntries)) << where();
        (void)result;
        check();
    }

    void undoRedo() {
        const Scene before = document_.scene();
        // Nothing to undo is a normal outcome, for instance at the start of the run.
        if (!document_.undo()) return;
        ++undone;
        check();
        if (coin()) return;  // leave it undone: the next command drops the redo
        ASSERT_TRUE(document_.redo()) << where();
        EXPECT_EQ(document_.scene(), before) << where() << ": undo then redo";
        check();
    }

    void saveAndReopen() {
        const std::string file = writeProject(document_.scene(), document_.selection(), document_.createdAt(),
                                              document_.createdAt(), std::nullopt);
        auto contents = readProject(file);
        // Fatal, because contents is dereferenced below.
        ASSERT_TRUE(contents.ok()) << where() << ": " << errorText(contents);
        EXPECT_EQ(contents->scene, document_.scene()) << where() << ": the saved project reopens different";
        // The selection read back is sanitised against the scene from the same file before it is
        // compared, while the scenes must match as read.
        EXPECT_EQ(sanitized(contents->selection, contents->scene), document_.selection()) << where();
        if (coin()) {
            // carry on in the reopened document, as after opening the file
            const int64_t revision = document_.revision();
            // Built from the contents of the file and not from the old document, so anything lost
            // in saving would affect the rest of the run.
            Document next = Document::opened(contents->scene, contents->selection, contents->createdAt, std::nullopt);
            // Carries the old number over, so revisions keep growing across the change of
            // document. It was read before the assignment below replaces the old document.
            next.continueRevisionsAfter(revision);
            document_ = std::move(next);
            ++reopened;
            check();
        }
    }

    void check() {
        const Scene& scene = document_.scene();
        ASSERT_TRUE(satisfiesInvariant(document_.selection(), scene)) << where();
        ObjectIDSet ids;
        for (const SceneObject& object : scene.objects) {
            // insert reports false when the id is already in the set.
            ASSERT_TRUE(ids.insert(object.id).second) << where() << ": a repeated id";
            // each mesh is validated once: the cache holds the mesh, so its buffers' addresses stay taken
            const std::pair key{object.mesh.positionBufferIdentity(), object.mesh.faceBufferIdentity()};
            if (!validated_.contains(key)) {
                const auto problems = object.mesh.validate();
                ASSERT_TRUE(problems.empty()) << where() << ": " << object.name << ": " << problems.front();
                // Storing the mesh is what makes the key reliable. If it were freed, a new mesh
                // could get the same addresses and be skipped without validation.
                validated_.emplace(key, object.mesh);
            }
            ASSERT_TRUE(object.transform.isValid()) << where() << ": " << object.name;
        }
        // following parents from any object ends at the top level within as many steps as there are objects
        for (const SceneObject& object : scene.objects) {
            std::optional<ObjectID> at = object.parent;
            size_t steps = 0;
            // A sound chain among n objects has at most n - 1 steps. With two objects in a loop,
            // steps reaches 3 before the walk stops, and the assertion after it fails because 3 is
            // more than 2.
            while (at && steps <= scene.objects.size()) {
                const SceneObject* parent = scene.find(*at);
                ASSERT_NE(parent, nullptr) << where() << ": " << object.name << " has a missing parent";
                at = parent->parent;
                ++steps;
            }
            ASSERT_LE(steps, scene.objects.size()) << where() << ": a parent loop";
        }
        ASSERT_LE(document_.undoStack().size(), Document::kMaxUndoEntries) << where();
    }

    std::mt19937 random_;
    Document document_;
    // Keyed by the addresses of the position and face buffers, so objects that share both are
    // validated once.
    std::map<std::pair<const void*, const void*>, Mesh> validated_;
    int step_ = 0;
};

TEST(Soak, TenThousandRandomCommandsKeepTheDocumentSound) {
    Soak soak(20261215);
    // Bounded by commands and not by steps, since undos and saves issue none. A group can carry
    // the total slightly past 10000.
    for (int n = 0; soak.commands < 10000 && !::testing::Test::HasFatalFailure(); ++n) soak.step(n);
    // Skipped after a fatal failure, when the document may be unsound and a save would only add
    // noise.
    if (!::testing::Test::HasFatalFailure()) soak.finish();
    // the run did real work: most commands applied, some were refused, files were reopened
    EXPECT_GT(soak.applied, 4000);
    // These floors lie well below what the odds give. Some 10000 steps with 3 in 100 saving and
    // half of those carried on make about 150 reopens, so 50 leaves room for a changed sequence of
    // draws.
    EXPECT_GT(soak.refused, 50);
    EXPECT_GT(soak.reopened, 50);
    EXPECT_GT(soak.undone, 200);
    std::printf("soak: %d commands, %d applied, %d refused, %d undone, %d reopened\n", soak.commands, soak.applied,
                soak.refused, soak.undone, soak.reopened);
}

}  // namespace
}  // namespace glyptane
