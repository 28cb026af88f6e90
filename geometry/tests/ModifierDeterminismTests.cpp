// Evaluating a modifier stack is deterministic: the same input gives the same output bit for bit, and the
// native and wasm builds agree (topology exactly; positions exactly natively, and to a millionth of their
// size in wasm, whose libm may round sine and cosine differently in the last bit).
//
// The expected output is committed in geometry/tests/models/modifier-stack.txt. To rewrite it after an
// intended change of the modifiers, run the native test program with GLYPTANE_WRITE_GOLDEN=1 from the
// repository root, and review the difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "geometry/ModifierEvaluator.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

const char* kGoldenPath = "geometry/tests/models/modifier-stack.txt";

// The right half of a 40 x 20 x 20 box (the cube primitive moved so that its left face lies on x = 0),
// turned 30 degrees about x, under mirror (x, merge), subdivision 2, array 2 and solidify 1.5 centred.
Mesh evaluateFixedStack() {
    Mat4 move = Mat4::translation({10, 0, 0});
    Mat4 turn;
    const double angle = std::numbers::pi / 6;
    turn(1, 1) = std::cos(angle);
    turn(1, 2) = -std::sin(angle);
    turn(2, 1) = std::sin(angle);
    turn(2, 2) = std::cos(angle);
    const Mesh half = buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1}).transformed(turn * move);
    const ModifierEntry stack[] = {
        {Uuid{}, MirrorSettings{0, true, 0.01f}, true},
        {Uuid{}, SubdivisionSettings{2}, true},
        {Uuid{}, ArraySettings{2, {1.1f, 0, 0}, {0, 0, 0}, true}, true},
        {Uuid{}, SolidifySettings{1.5f, 0}, true},
    };
    return evaluateModifiers(half, stack);
}

// "smooth 0|1", then "v x y z" per vertex (9 significant digits: floats read back exactly), then
// "f i j k ..." per face.
[[maybe_unused]] std::string meshText(const Mesh& mesh) {
    std::string text = "smooth " + std::to_string(int(mesh.smoothShading())) + "\n";
    char line[96];
    for (Vec3 p : mesh.positions()) {
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
        text += line;
    }
    for (Face face : mesh.faces()) {
        text += "f";
        for (VertexIndex v : face) text += " " + std::to_string(v);
        text += "\n";
    }
    return text;
}

bool readMesh(const std::string& path, Mesh& mesh) {
    std::ifstream file(path);
    if (!file) return false;
    std::vector<Vec3> positions;
    FaceList faces;
    bool smooth = false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "smooth") {
            int flag = 0;
            fields >> flag;
            smooth = flag != 0;
        } else if (tag == "v") {
            std::string x, y, z;
            fields >> x >> y >> z;
            positions.push_back({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                                 std::strtof(z.c_str(), nullptr)});
        } else if (tag == "f") {
            faces.beginFace();
            VertexIndex v = 0;
            while (fields >> v) faces.pushCorner(v);
        } else {
            return false;
        }
    }
    mesh = Mesh(std::move(positions), std::move(faces), smooth);
    return true;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ModifierDeterminism, EvaluatingTwiceGivesIdenticalBits) {
    const Mesh first = evaluateFixedStack();
    const Mesh second = evaluateFixedStack();
    ASSERT_EQ(first.faces(), second.faces());
    ASSERT_EQ(first.vertexCount(), second.vertexCount());
    for (size_t i = 0; i < first.vertexCount(); ++i)
        for (int a = 0; a < 3; ++a)
            ASSERT_TRUE(sameBits(first.positions()[i][a], second.positions()[i][a])) << "vertex " << i;
}

TEST(ModifierDeterminism, MatchesTheCommittedResult) {
    const Mesh result = evaluateFixedStack();
    // mirror welds the cut: 12 vertices and 10 faces; two levels give 162 and 160; two copies; two shells
    ASSERT_EQ(result.vertexCount(), 648u);
    ASSERT_EQ(result.faceCount(), 640u);
    EXPECT_TRUE(testing::isClosedAndOriented(result));

#if !defined(__wasi__)
    if (std::getenv("GLYPTANE_WRITE_GOLDEN")) {
        std::ofstream out(kGoldenPath);
        out << "# The fixed modifier stack of ModifierDeterminismTests, evaluated natively.\n" << meshText(result);
        ASSERT_TRUE(out.good()) << kGoldenPath;
        GTEST_SKIP() << "wrote " << kGoldenPath;
    }
#endif
    Mesh golden;
    ASSERT_TRUE(readMesh(kGoldenPath, golden)) << "cannot read " << kGoldenPath;
    EXPECT_EQ(result.smoothShading(), golden.smoothShading());
    ASSERT_EQ(result.faces(), golden.faces());
    ASSERT_EQ(result.vertexCount(), golden.vertexCount());
    size_t differing = 0;
    for (size_t i = 0; i < result.vertexCount(); ++i) {
        for (int a = 0; a < 3; ++a) {
            const float got = result.positions()[i][a], want = golden.positions()[i][a];
#if defined(__wasi__)
            EXPECT_LE(std::fabs(got - want), 1e-6f * std::max(1.0f, std::fabs(want))) << "vertex " << i << " axis " << a;
#else
            EXPECT_TRUE(sameBits(got, want)) << "vertex " << i << " axis " << a << ": " << got << " vs " << want;
#endif
            differing += !sameBits(got, want);
        }
    }
    if (differing) std::printf("%zu coordinates differ from the native result in their last bits\n", differing);
}

}  // namespace
}  // namespace glyptane
