// The scene model: naming, materials, matrices, parent chains and selection sanitising.
#include <gtest/gtest.h>

#include "core/document/Scene.h"
#include "core/document/Selection.h"
#include "core/document/tests/DocumentTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using testing::near;

// Checks the scene model's helper functions against small inputs worked out by hand: free names
// are picked, materials clamped, transforms turned into matrices and back, world matrices composed
// along parent chains, and selections cut down to what a scene holds. Scenes are built directly,
// by resizing the object list and then setting ids, parents and transforms, so no document or
// command is involved. Results that go through rotations or inverses are compared with a
// tolerance, and the rest mostly exactly.
TEST(Naming, FollowsTheRuleForEveryKindOfName) {
    struct Case {
        std::vector<std::string> taken;
        std::string base;
        std::string expected;
    };
    // Cube plus Cube.001 to Cube.999 makes a thousand taken names. The next one must be Cube.1000,
    // so three digits are the least width of a number, not a limit.
    std::vector<std::string> thousand = {"Cube"};
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Cube.%03d", n);
        thousand.push_back(name);
    }
    // A free base comes back trimmed but otherwise unchanged. For a taken one, a "." and digits at
    // the end are cut off and numbers are tried from 001: with Cube and Cube.001 taken, the base
    // Cube.001 gives the stem Cube, .001 is in use, and the answer is Cube.002. Part.7 shows that
    // one digit is enough for a suffix.
    const Case cases[] = {
        {{}, "Cube", "Cube"},
        {{"Cube"}, "Cube", "Cube.001"},
        {{"Cube", "Cube.001"}, "Cube", "Cube.002"},
        {{"Cube", "Cube.001"}, "Cube.001", "Cube.002"},  // duplicating Cube.001: the stem is Cube
        {{"Cube", "Cube.002"}, "Cube", "Cube.001"},      // the first free number
        {{}, "  ", "Object"},
        {{"Object"}, "\n\t ", "Object.001"},
        {{"Part.7"}, "Part.7", "Part.001"},
        {{".5"}, ".5", ".5.001"},  // a leading "." does not start a suffix
        {{"a."}, "a.", "a..001"},  // nothing after the "." is not a number
        {{"A.12b"}, "A.12b", "A.12b.001"},
        {{"Cube"}, " Cube ", "Cube.001"},
        {{"cube"}, "Cube", "Cube"},  // case-sensitive
        {{"Lid"}, "\xC2\xA0Lid\xE3\x80\x80", "Lid.001"},  // no-break space and ideographic space trimmed
        {thousand, "Cube", "Cube.1000"},
    };
    for (const Case& c : cases) {
        std::unordered_set<std::string> taken(c.taken.begin(), c.taken.end());
        EXPECT_EQ(uniqueName(c.base, taken), c.expected) << "base \"" << c.base << "\"";
    }
}

TEST(Naming, SceneRuleLeavesOutTheObjectBeingRenamed) {
    Scene scene;
    scene.objects.resize(2);
    scene.objects[0].name = "Cube";
    scene.objects[1].name = "Lid";
    // The last argument is the index of the object being renamed, whose own name does not count as
    // taken. Object 1 may keep Lid, while object 0 clashes with it.
    EXPECT_EQ(uniqueName(scene, "Lid", 1), "Lid");
    EXPECT_EQ(uniqueName(scene, "Lid", 0), "Lid.001");
}

TEST(MaterialSanitising, ClampsAndReplacesNonFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Infinity in the alpha gives 0 and not 1, so non-finite values are replaced rather than
    // clamped to the nearer end. A roughness that is not a number becomes 0.6, while finite values
    // go to the nearest of 0 and 1.
    Material m{"Odd", {nan, -1, 2, inf}, 3, nan};
    Material expected{"Odd", {0, 0, 1, 0}, 1, 0.6f};
    EXPECT_EQ(sanitized(m), expected);
    Material low{"Low", {0.25f, 0.5f, 0.75f, 1}, -inf, -2};
    Material lowExpected{"Low", {0.25f, 0.5f, 0.75f, 1}, 0, 0};
    EXPECT_EQ(sanitized(low), lowExpected);
    EXPECT_EQ(sanitized(Material::clay()), Material::clay());
}

TEST(TransformMatrix, IsTranslationTimesRotationTimesScale) {
    // For example, the point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and then moved
    // to (1, 4, 3). Another order of the three factors would give another matrix.
    Transform t{{1, 2, 3}, testing::aboutZ(90), {2, 3, 4}};
    Mat4 expected;  // columns: x axis -> +y scaled 2, y axis -> -x scaled 3, z scaled 4
    // Stored column by column, so the translation is in elements 12 to 14.
    expected.m = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    EXPECT_TRUE(near(t.matrix(), expected));
    Transform zero{{0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}};
    EXPECT_EQ(zero.matrix(), Mat4::identity()) << "a quaternion without direction counts as the identity";
}

TEST(TransformFromMatrix, RoundTripsRotationsOfEveryBranch) {
    // Turning a matrix into a quaternion usually divides by its largest component, so each of the
    // four gets its turn here. A half turn has w = 0 and a trace of -1, where a formula based on
    // the trace alone would divide by zero.
    const Quaternion rotations[] = {
        {0, 0, 0, 1},                      // trace branch
        {1, 0, 0, 0},                      // 180 degrees about x
        {0, 1, 0, 0},                      // 180 degrees about y
        {0, 0, 1, 0},                      // 180 degrees about z
        {0.5f, -0.5f, 0.5f, 0.5f},         // a general rotation
        Quaternion{0.9f, 0.1f, 0.3f, 0.05f}.normalized(),
    };
    for (const Quaternion& q : rotations) {
        Transform t{{5, -6, 7}, q, {1.5f, 2, 0.5f}};
        Transform back = transformFromMatrix(t.matrix());
        // Matrices are compared instead of quaternions, because q and -q are the same rotation and
        // either may come back.
        EXPECT_TRUE(near(back.matrix(), t.matrix())) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_TRUE(near(back.scale, t.scale));
        EXPECT_TRUE(near(back.position, t.position));
        // Summed in double, so that float rounding in the sum does not use up the tolerance of
        // 1e-6.
        double length = std::sqrt(double(back.rotation.x) * back.rotation.x + double(back.rotation.y) * back.rotation.y +
                                  double(back.rotation.z) * back.rotation.z + double(back.rotation.w) * back.rotation.w);
        EXPECT_NEAR(length, 1.0, 1e-6);
    }
}

TEST(TransformFromMatrix, OneMirroredAxisGivesANegativeXScaleAndAProperRotation) {
    // A matrix shows that it mirrors, by its negative determinant, but not which axis was flipped.
    // The sign therefore goes to x by convention: scale (2, -3, 4) at 30 degrees returns as (-2,
    // 3, 4) at 210 degrees, which is the same matrix.
    Transform mirrored{{1, 2, 3}, testing::aboutZ(30), {2, -3, 4}};
    const Mat4 m = mirrored.matrix();
    Transform back = transformFromMatrix(m);
    EXPECT_LT(back.scale.x, 0);
    EXPECT_NEAR(back.scale.x, -2, 1e-5);
    EXPECT_NEAR(back.scale.y, 3, 1e-5);
    EXPECT_NEAR(back.scale.z, 4, 1e-5);
    // A determinant near -1 would mean that the mirroring had stayed in the rotation, which a
    // quaternion cannot express.
    EXPECT_GT(rotationMatrix(back.rotation).determinant(), 0.999);
    EXPECT_TRUE(near(back.matrix(), m));
}

TEST(TransformFromMatrix, ADegenerateColumnIsDividedByOne) {
    // The z column has length 0. Dividing by that length would put NaN into the rotation, yet the
    // scale must still report the 0.
    Mat4 flat = Mat4::scaling({2, 3, 0});
    Transform back = transformFromMatrix(flat);
    EXPECT_EQ(back.scale, (Vec3{2, 3, 0}));
    EXPECT_EQ(back.rotation, Quaternion{});
}

// A <- B <- C (C's parent is B, B's parent is A), each moved along one axis.
TEST(WorldMatrix, ComposesParentChainsAndSurvivesALoop) {
    Scene scene;
    scene.objects.resize(3);
    // Starting from 1 gives distinct ids and leaves ObjectID{} unused, which serves below as the
    // id that names no object.
    for (size_t i = 0; i < 3; ++i) scene.objects[i].id = ObjectID{Uuid{{uint8_t(i + 1)}}};
    const ObjectID a = scene.objects[0].id, b = scene.objects[1].id, c = scene.objects[2].id;
    scene.objects[0].transform.position = {1, 0, 0};
    scene.objects[1].transform.position = {0, 10, 0};
    scene.objects[1].transform.scale = {2, 2, 2};
    scene.objects[1].parent = a;
    scene.objects[2].transform.position = {0, 0, 100};
    scene.objects[2].parent = b;
    // C's offset of 100 is doubled by B's scale to 200, then B adds 10 on y and A adds 1 on x.
    EXPECT_EQ(testing::worldPosition(scene, c), (Vec3{1, 10, 200}));
    EXPECT_EQ(scene.worldMatrix(ObjectID{}), Mat4::identity()) << "an id that names no object";

    // damaged input: A's parent is C, closing a loop; the walk stops after three steps
    scene.objects[0].parent = c;
    // world(C) = M(C) M(A) M(B) M(C): the chain C -> B -> A -> C is cut after three parent steps
    Mat4 expected = scene.objects[2].transform.matrix() * scene.objects[0].transform.matrix() *
                    scene.objects[1].transform.matrix() * scene.objects[2].transform.matrix();
    // C's matrix stands at both ends of the product because the walk comes back to its start
    // before it is cut. Without a limit on the steps it would never end.
    EXPECT_TRUE(near(scene.worldMatrix(c), expected));
}

TEST(ReparentKeepingWorld, KeepsTheWorldMatrix) {
    Scene scene;
    scene.objects.resize(2);
    scene.objects[0].id = ObjectID{Uuid{{1}}};
    scene.objects[1].id = ObjectID{Uuid{{2}}};
    // The scale is equal on all axes, so the child's new local matrix has no shear and a position,
    // rotation and scale can hold it. With uneven scales under a rotation that is not generally
    // possible.
    scene.objects[0].transform = Transform{{10, 0, 0}, testing::aboutZ(90), {2, 2, 2}};
    scene.objects[1].transform = Transform{{3, 4, 5}, testing::aboutZ(45), {1, 1, 1}};
    const Mat4 before = scene.worldMatrix(scene.objects[1].id);
    reparentKeepingWorld(scene, 1, scene.objects[0].id);
    EXPECT_EQ(scene.objects[1].parent, scene.objects[0].id);
    EXPECT_TRUE(near(scene.worldMatrix(scene.objects[1].id), before));
    // The new parent doubles sizes, so the child's own scale must halve to keep the same world
    // size.
    EXPECT_TRUE(near(scene.objects[1].transform.scale, Vec3{0.5f, 0.5f, 0.5f}));
    // No parent means the top level, where the local transform has to equal the world transform.
    reparentKeepingWorld(scene, 1, std::nullopt);
    EXPECT_TRUE(near(scene.worldMatrix(scene.objects[1].id), before));
    EXPECT_FALSE(scene.objects[1].parent.has_value());
}

TEST(SelectionSanitising, DropsWhatTheSceneDoesNotHold) {
    Scene scene;
    scene.objects.resize(2);
    scene.objects[0].id = ObjectID{Uuid{{1}}};
    scene.objects[1].id = ObjectID{Uuid{{2}}};
    scene.objects[1].mesh = testing::box();  // 8 vertices, 6 faces
    const ObjectID a = scene.objects[0].id, b = scene.objects[1].id, gone = ObjectID{Uuid{{9}}};
    MeshSelection elements;
    // 8 and 6 are the first indices past the end of the box's vertices and faces, so a check that
    // is off by one would keep them.
    elements.vertices = {0, 7, 8};
    elements.faces = {5, 6};
    elements.edges = {EdgeKey(0, 1), EdgeKey(0, 6)};  // 0-6 is no edge of the box
    MeshSelection kept;
    kept.vertices = {0, 7};
    kept.faces = {5};
    kept.edges = {EdgeKey(0, 1)};

    struct Case {
        Selection in;
        Selection expected;
    };
    // Elements belong to the active object's mesh. In the second row b is active, so the element
    // lists are filtered against the box; in the third the active id is gone, so even indices that
    // would be valid on b are dropped.
    const Case cases[] = {
        {{{a, gone}, std::nullopt, {}}, {{a}, std::nullopt, {}}},
        {{{a}, b, elements}, {{a, b}, b, kept}},          // the active object joins the objects
        {{{a, b}, gone, elements}, {{a, b}, std::nullopt, {}}},  // no active object: no elements
        {{{}, std::nullopt, elements}, {{}, std::nullopt, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitized(c.in, scene), c.expected);
        EXPECT_TRUE(satisfiesInvariant(sanitized(c.in, scene), scene));
    }
    // Shows that the check can fail at all, without which the passes in the loop above would prove
    // little.
    EXPECT_FALSE(satisfiesInvariant(Selection{{a}, b, {}}, scene)) << "active must be a member";
}

}  // namespace
}  // namespace glyptane
