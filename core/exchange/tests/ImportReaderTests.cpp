// The import limits, the STL and OBJ readers, and loading and preparing files (EngineImport) on small
// built files; the real models are read in ImportModelTests.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "core/exchange/EngineImport.h"
#include "core/exchange/ImportLimits.h"
#include "core/exchange/OBJReader.h"
#include "core/exchange/STLReader.h"
#include "core/exchange/tests/ImportTestUtil.h"
#include "core/interface/Failure.h"

namespace glyptane {
namespace {

using testing::binarySTL;
using testing::bytesOf;
using testing::tetrahedronCorners;

constexpr int64_t GiB = 1073741824;

template <class T>
ErrorKeyArgs errorOf(const Expected<T>& result) {
    EXPECT_FALSE(result.ok());
    return result.ok() ? ErrorKeyArgs{} : mapFailure(result.failure());
}

::testing::AssertionResult hasError(const ErrorKeyArgs& error, const std::string& key,
                                    const std::vector<std::string>& args) {
    if (error.key == key && error.args == args) return ::testing::AssertionSuccess();
    auto out = ::testing::AssertionFailure() << "got " << error.key << " [";
    for (const std::string& a : error.args) out << a << ",";
    return out << "]";
}

Expected<EngineImport::Loaded> load(const std::string& name, const std::vector<uint8_t>& bytes,
                                    const ImportLimits& limits = ImportLimits::compute(4 * GiB, 2 * GiB)) {
    return EngineImport::load(name, bytes, limits);
}

// --- limits ---

TEST(ImportLimits, ClassesAndAvailableMemory) {
    struct Case {
        double physicalGiB;
        int64_t available;
        MemoryClass memoryClass;
        int64_t maxFileBytes, maxTriangles, simplifyCeiling;
    };
    const Case cases[] = {
        {4, 2 * GiB, MemoryClass::compact, 262144000, 1500000, 4000000},
        {4.5, 0, MemoryClass::compact, 262144000, 1500000, 4000000},
        {6, 0, MemoryClass::standard, 419430400, 2500000, 6000000},
        {8.5, 0, MemoryClass::large, 629145600, 4000000, 10000000},
        {16, 0, MemoryClass::xlarge, 1073741824, 6000000, 16000000},
        // 100 MB to spend: maxTriangles would be 88,888, raised to the direct-import size; the ceiling
        // is 100 MB x 0.6 / 100
        {16, 100000000, MemoryClass::xlarge, 1073741824, 500000, 600000},
        {16, 4 * GiB, MemoryClass::xlarge, 1073741824, 3817748, 16000000},
        {-1, -5, MemoryClass::compact, 262144000, 1500000, 4000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.physicalGiB);
        const ImportLimits limits = ImportLimits::compute(int64_t(c.physicalGiB * double(GiB)), c.available);
        EXPECT_EQ(limits.memoryClass, c.memoryClass);
        EXPECT_EQ(limits.maxFileBytes, c.maxFileBytes);
        EXPECT_EQ(limits.maxTriangles, c.maxTriangles);
        EXPECT_EQ(limits.simplifyCeiling, c.simplifyCeiling);
        EXPECT_EQ(limits.warnTriangles, 500000);
        EXPECT_EQ(limits.simplifyTarget, 250000);
    }
}

TEST(ImportLimits, VerdictsAndOfferedTargets) {
    const ImportLimits limits = ImportLimits::compute(4 * GiB, 2 * GiB);
    EXPECT_EQ(limits.verdict(500000), ImportVerdict::importDirectly);
    EXPECT_EQ(limits.verdict(600000), ImportVerdict::ask);
    EXPECT_EQ(limits.offeredTarget(600000), 250000);
    EXPECT_EQ(limits.verdict(1500001), ImportVerdict::simplifyOnly);
    EXPECT_EQ(limits.verdict(4000000), ImportVerdict::simplifyOnly);
    EXPECT_EQ(limits.verdict(4000001), ImportVerdict::refuse);
    EXPECT_EQ(limits.offeredTarget(6), 4);
    EXPECT_EQ(limits.offeredTarget(7), 4);
    EXPECT_EQ(limits.offeredTarget(9), 4);
    EXPECT_EQ(limits.offeredTarget(100), 50);
}

// --- STL ---

TEST(STLReader, BinaryWhenTheSizeFitsEvenWithASolidHeader) {
    const auto bytes = binarySTL(tetrahedronCorners(), "solid but binary");
    EXPECT_TRUE(STLReader::isBinary(bytes));
    EXPECT_EQ(STLReader::estimateTriangles(bytes), 4);
    auto mesh = STLReader::read(bytes);
    ASSERT_TRUE(mesh.ok());
    EXPECT_EQ(mesh->positions.size(), 4u);
    EXPECT_EQ(mesh->triangles.size(), 4u);
    // a trailing byte makes it ASCII (the header says "solid"), which has no vertex lines
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(STLReader::isBinary(longer));
    EXPECT_TRUE(hasError(errorOf(STLReader::read(longer)), "stl.noTriangles", {}));
    // without "solid", extra bytes after the records are ignored
    auto padded = binarySTL(tetrahedronCorners(), "binary");
    padded.resize(padded.size() + 7, 0xAB);
    auto read = STLReader::read(padded);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->triangles.size(), 4u);
}

TEST(STLReader, BrokenFiles) {
    const auto full = binarySTL(tetrahedronCorners());
    std::vector<uint8_t> truncated(full.begin(), full.end() - 10);
    std::vector<uint8_t> noTriangles = binarySTL({});
    std::vector<uint8_t> tiny(83, 'x');
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* key;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"truncated", truncated, "stl.truncated", {"284", "274"}},
        {"header says 0", noTriangles, "stl.noTriangles", {}},
        {"83 bytes", tiny, "stl.tooShort", {}},
        {"empty", {}, "stl.tooShort", {}},
        {"ascii, bad vertex line",
         bytesOf("solid x\n facet\n  vertex 1 2 3\n  vertex 1 2\n"),
         "stl.malformedASCII",
         {"4"}},
        {"ascii, word after number",
         bytesOf("solid x\r\nvertex 1 2 3\r\nVERTEX 1 2 3abc\r\n"),
         "stl.malformedASCII",
         {"3"}},
        {"ascii, two vertices", bytesOf("solid x\nvertex 1 2 3\nvertex 3 4 5\nendsolid\n"), "stl.noTriangles", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(hasError(errorOf(STLReader::read(c.bytes)), c.key, c.args));
    }
}

TEST(STLReader, ASCIIReadsOnlyVertexLinesAndWelds) {
    // two triangles sharing an edge, written with odd spacing, case and signs; "vertexes" and "outer
    // loop" lines are not vertex lines; 10.0004 is within a micrometre of 10 and welds to it
    const auto bytes = bytesOf(
        "solid square\n"
        "\tfacet normal 0 0 1\n  outer loop\n"
        "   vertex 0 0 0\n\tVertex\t1e1 +0 0\nvertex 10 10 0\n"
        "  endloop\nendfacet\n"
        "vertexes 9 9 9\n"
        "facet normal 0 0 1\n"
        "vertex 0 0 0\nvertex 10.0004 10.0 0.0\nvertex -0.0 10 -0\n"
        "endsolid square");
    EXPECT_FALSE(STLReader::isBinary(bytes));
    EXPECT_EQ(STLReader::estimateTriangles(bytes), 2);
    auto mesh = STLReader::read(bytes);
    ASSERT_TRUE(mesh.ok());
    EXPECT_EQ(mesh->positions, (std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {-0.f, 10, -0.f}}));
    EXPECT_EQ(mesh->triangles, (std::vector<std::array<VertexIndex, 3>>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(STLReader, TheWelderSkipsUnusableTriangles) {
    const float inf = std::numeric_limits<float>::infinity();
    STLReader::Welder welder(4);
    welder.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    welder.addTriangle({0, 0, 0}, {1, 0, 0}, {0.0004f, 0, 0});  // two corners within a micrometre: skipped
    welder.addTriangle({5, 5, 5}, {1, 0, 0}, {inf, 1, 0});      // not finite: skipped, 5,5,5 never added
    welder.addTriangle({0, 0, 0}, {2e9f, 0, 0}, {0, 1, 0});     // too far out: skipped
    welder.addTriangle({1, 0, 0}, {1.0004f, 1, 0}, {0, 1, 0});
    const TriangleMesh mesh = welder.finish();
    EXPECT_EQ(mesh.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.0004f, 1, 0}}));
    EXPECT_EQ(mesh.triangles, (std::vector<std::array<VertexIndex, 3>>{{0, 1, 2}, {1, 3, 2}}));
}

// The welder works in batches with a cache of recent corners in front of its table; whatever the order
// of the corners, it must give exactly what welding one corner after another gives. The soup spans many
// batches and draws its corners from more points than the cache holds, so corners are found in the
// cache, in the table, as copies of a new corner earlier in the same batch, and by key alone (a corner
// a tenth of a micrometre off, and -0 against 0, have other float bits but the same key).
TEST(STLReader, TheWelderMatchesAOneByOneWeld) {
    uint32_t state = 12345;
    auto next = [&](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::vector<Vec3> points;
    for (int i = 0; i < 40000; ++i)
        points.push_back({float(int(next(100000)) - 50000) / 1000, float(int(next(2000))) / 1000, float(i % 7)});
    points.push_back({0.f, 1, 2});
    points.push_back({-0.f, 1, 2});
    std::vector<std::array<Vec3, 3>> soup;
    for (int t = 0; t < 30000; ++t) {
        std::array<Vec3, 3> tri;
        // mostly near the previous triangle, as files are; sometimes anywhere
        const uint32_t base = t % 3 == 0 ? next(uint32_t(points.size())) : uint32_t(t * 13 % points.size());
        for (Vec3& p : tri) p = points[(base + next(40)) % points.size()];
        if (t % 11 == 0) tri[1].x += 0.0001f;  // same key as without the nudge
        if (t % 97 == 0) tri[2] = tri[0];      // welds onto itself: skipped
        if (t % 101 == 0) tri[1].z = std::numeric_limits<float>::quiet_NaN();
        soup.push_back(tri);
    }

    STLReader::Welder welder(1000);  // too small a guess: the table grows on the way
    for (const auto& t : soup) welder.addTriangle(t[0], t[1], t[2]);
    const TriangleMesh welded = welder.finish();

    // the same weld, one corner after another with an ordered map
    TriangleMesh expected;
    std::map<std::array<int64_t, 3>, VertexIndex> index;
    std::vector<std::array<int64_t, 3>> keys;
    for (const auto& t : soup) {
        bool usable = true;
        for (const Vec3& p : t)
            for (float c : {p.x, p.y, p.z}) usable = usable && std::isfinite(c) && std::abs(c) < 1e9f;
        if (!usable) continue;
        std::array<VertexIndex, 3> out;
        for (int k = 0; k < 3; ++k) {
            const std::array<int64_t, 3> key{std::llround(double(t[k].x) * 1000), std::llround(double(t[k].y) * 1000),
                                             std::llround(double(t[k].z) * 1000)};
            auto [it, added] = index.emplace(key, VertexIndex(expected.positions.size()));
            if (added) expected.positions.push_back(t[k]);
            out[k] = it->second;
        }
        if (out[0] != out[1] && out[1] != out[2] && out[0] != out[2]) expected.triangles.push_back(out);
    }
    // a skipped triangle's new vertices are dropped and the rest renumbered by first use
    std::vector<VertexIndex> number(expected.positions.size(), -1);
    std::vector<Vec3> used;
    for (auto& t : expected.triangles)
        for (VertexIndex& v : t) {
            if (number[size_t(v)] < 0) {
                number[size_t(v)] = VertexIndex(used.size());
                used.push_back(expected.positions[size_t(v)]);
            }
            v = number[size_t(v)];
        }
    expected.positions = std::move(used);

    ASSERT_GT(expected.triangles.size(), 25000u);
    EXPECT_LT(expected.positions.size(), 40000u);  // corners did meet
    EXPECT_EQ(welded.triangles, expected.triangles);
    EXPECT_TRUE(std::equal(welded.positions.begin(), welded.positions.end(), expected.positions.begin(),
                           expected.positions.end(), [](Vec3 a, Vec3 b) {
                               return std::memcmp(&a, &b, sizeof a) == 0;  // bit for bit: -0 is not 0
                           }));
}

// --- OBJ ---

TEST(OBJReader, IndicesRepeatsAndNegativeReferences) {
    const auto bytes = bytesOf(
        "# comment\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
        "f 1 2 2 3\n"  // the repeated 2 is skipped: one triangle 1 2 3
        "v 5 0 0\nv 6 0 0\nv 6 1 0\n"
        "f -3 -2 -1\n"        // the last three vertices read so far: 4 5 6
        "f 1/7/1 2//3 3/9\n"  // texture and normal indices are ignored
        "f 1 2 3 1\n"         // a closing repeat of the first corner is skipped too
        "vn 0 0 1\nvt 0 0\n");
    auto parts = OBJReader::read(bytes);
    ASSERT_TRUE(parts.ok());
    ASSERT_EQ(parts->size(), 1u);
    const Mesh& mesh = (*parts)[0].mesh;
    EXPECT_EQ(mesh.positions(), (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}}));
    EXPECT_EQ(mesh.faces(), (FaceList{{0, 1, 2}, {3, 4, 5}, {0, 1, 2}, {0, 1, 2}}));
    EXPECT_TRUE(mesh.validate().empty());
}

TEST(OBJReader, PartsNamesAndSmoothing) {
    const auto bytes = bytesOf(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
        "f 1 2 3\n"
        "o  Lid part \n"
        "s 1\n"
        "f 5 4 3 2\n"  // vertices renumbered by first use within the part
        "g empty\n"
        "g Body\ns off\nf 1 2 5\n"
        "o Odd\ns 1\nf 1 2 1 3 2 4\n");  // visits 1 and 2 twice: only fan triangles with distinct corners
    auto parts = OBJReader::read(bytes);
    ASSERT_TRUE(parts.ok());
    ASSERT_EQ(parts->size(), 5u);
    const std::vector<OBJReader::Part>& p = *parts;
    EXPECT_EQ(p[0].name, "");
    EXPECT_FALSE(p[0].mesh.smoothShading());
    EXPECT_EQ(p[1].name, "Lid part");
    EXPECT_TRUE(p[1].mesh.smoothShading());
    EXPECT_EQ(p[1].mesh.positions(), (std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}));
    EXPECT_EQ(p[1].mesh.faces(), (FaceList{{0, 1, 2, 3}}));
    EXPECT_EQ(p[2].name, "empty");
    EXPECT_EQ(p[2].mesh.faceCount(), 0u);
    EXPECT_EQ(p[3].name, "Body");
    EXPECT_FALSE(p[3].mesh.smoothShading());
    // fan of 1 2 1 3 2 4: (1 2 1) (1 1 3) dropped, (1 3 2) (1 2 4) kept, renumbered 1 3 2 4 -> 0 1 2 3
    EXPECT_EQ(p[4].mesh.faces(), (FaceList{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_TRUE(p[4].mesh.validate().empty());
}

TEST(OBJReader, BrokenFiles) {
    struct Case {
        const char* text;
        const char* key;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"v 0 0 0\nv 1 0\n", "obj.badVertex", {"2"}},
        {"v 0 0 nan\n", "obj.badVertex", {"1"}},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", "obj.badIndex", {"4"}},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n", "obj.badIndex", {"4"}},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\n\nf -4 1 2\n", "obj.badIndex", {"5"}},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 x\n", "obj.badIndex", {"4"}},
        {"# nothing\no Part\n", "obj.noGeometry", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(hasError(errorOf(OBJReader::read(bytesOf(c.text))), c.key, c.args));
    }
}

// --- loading: limits, readers and errors as "import.*" keys ---

TEST(EngineImportLoad, RefusalsComeBeforeAnyParsing) {
    const auto tetra = binarySTL(tetrahedronCorners());
    EXPECT_TRUE(hasError(errorOf(load("model.ply", tetra)), "import.unsupported", {"model.ply"}));
    EXPECT_TRUE(hasError(errorOf(load("noextension", tetra)), "import.unsupported", {"noextension"}));
    EXPECT_TRUE(load("UPPER.STL", tetra).ok());

    // an 83-byte file that does not begin with "solid"
    EXPECT_TRUE(hasError(errorOf(load("x.stl", std::vector<uint8_t>(83, 'x'))), "import.unreadable", {"x.stl"}));

    ImportLimits small = ImportLimits::compute(4 * GiB, 2 * GiB);
    small.maxFileBytes = 283;
    EXPECT_TRUE(hasError(errorOf(load("big.stl", tetra, small)), "import.fileTooLarge", {"big.stl", "284", "283"}));

    // the header announces 5,000,000 triangles: refused by the estimate, before the (short) body is read
    auto huge = tetra;
    const uint32_t n = 5000000;
    std::memcpy(huge.data() + 80, &n, 4);
    EXPECT_TRUE(
        hasError(errorOf(load("huge.stl", huge)), "import.tooManyTriangles", {"huge.stl", "5000000", "4000000"}));

    EXPECT_TRUE(hasError(errorOf(load("points.obj", bytesOf("v 0 0 0\nv 1 0 0\n"))), "import.empty", {"points.obj"}));
    EXPECT_TRUE(hasError(errorOf(load("flat.obj", bytesOf("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 1\n"))), "import.empty",
                         {"flat.obj"}));
    EXPECT_TRUE(hasError(errorOf(load("bad.obj", bytesOf("v 0 0 0\nf 1 2 3\n"))), "import.unreadable", {"bad.obj"}));
}

TEST(EngineImportLoad, ACancelledJobStopsTheImport) {
    ImportJob job;
    job.cancel();
    auto loaded = EngineImport::load("t.stl", binarySTL(tetrahedronCorners()), ImportLimits::compute(0, 0), &job);
    EXPECT_TRUE(hasError(errorOf(loaded), "import.cancelled", {}));

    // cancelled while the decimator runs
    ImportJob during;
    auto obj = EngineImport::load("sphere.obj", testing::modelBytes("spot.obj"), ImportLimits::compute(0, 0), &during);
    ASSERT_TRUE(obj.ok());
    during.cancel();
    EngineImport::Options options;
    options.simplifyTo = 100;
    EXPECT_TRUE(
        hasError(errorOf(EngineImport::prepare(std::move(obj).value(), options, &during)), "import.cancelled", {}));
}

// A cube exported Y up: its top face (the +Y side) must come in on the +Z side.
TEST(EngineImportLoad, AYUpOBJCubeComesInZUp) {
    const auto bytes = bytesOf(
        "o Cube\n"
        "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
        "f 4 3 2 1\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
    auto loaded = load("cube.obj", bytes);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->notes, std::vector<std::string>{"import.note.yUp"});
    const Mesh& mesh = loaded->parts.at(0).mesh;
    // face 3 4 8 7 lies at y = +1 in the file and faces +Y
    EXPECT_EQ(mesh.faceNormal(4), (Vec3{0, 0, 1}));
    EXPECT_EQ(mesh.positions()[1], (Vec3{1, 1, 1}));   // file vertex 3 (1, 1, -1), first used second
    EXPECT_EQ(mesh.positions()[6], (Vec3{1, -1, 1}));  // file vertex 7 (1, 1, 1)
    EXPECT_GT(mesh.signedVolume(), 0);
}

// --- preparation ---

EngineImport::Prepared prepared(const std::string& name, const std::vector<uint8_t>& bytes,
                                std::optional<int64_t> simplifyTo = std::nullopt) {
    auto loaded = load(name, bytes);
    EXPECT_TRUE(loaded.ok());
    EngineImport::Options options;
    options.simplifyTo = simplifyTo;
    auto out = EngineImport::prepare(std::move(loaded).value(), options);
    EXPECT_TRUE(out.ok());
    return std::move(out).value();
}

TEST(EngineImportPrepare, MetresBecomeMillimetresAndOneUnitStays) {
    std::vector<std::array<Vec3, 3>> small = tetrahedronCorners(0.05f);
    const auto metres = prepared("small.stl", binarySTL(small));
    ASSERT_EQ(metres.parts.size(), 1u);
    EXPECT_EQ(metres.notes, (std::vector<EngineImport::Note>{{"import.note.metres"}}));
    EXPECT_FLOAT_EQ(metres.parts[0].mesh.bounds().size().x, 50.f);
    const auto unit = prepared("unit.stl", binarySTL(tetrahedronCorners(1.0f)));
    EXPECT_TRUE(unit.notes.empty());
    EXPECT_FLOAT_EQ(unit.parts[0].mesh.bounds().size().x, 1.f);
}

TEST(EngineImportPrepare, PartsAreCentredAndTheGroupStandsOnThePlate) {
    // two boxes: one at x 10..12, y 0..2, z 5..7, the other at x 20..22, y 0..4, z 6..8
    const auto bytes = bytesOf(
        "v 10 5 0\nv 12 5 0\nv 12 7 -2\nv 10 7 -2\n"
        "f 1 2 3 4\n"
        "o  \n"
        "v 20 6 0\nv 22 6 0\nv 22 8 -4\n"
        "f 5 6 7\n");
    const auto prep = prepared("Two Parts.obj", bytes);
    ASSERT_EQ(prep.parts.size(), 2u);
    EXPECT_EQ(prep.notes, (std::vector<EngineImport::Note>{{"import.note.yUp"}}));
    // after turning Y up: part one spans x 10..12, y 0..2, z 5..7; part two x 20..22, y 0..4, z 6..8;
    // the group's centre is (16, 2) and its lowest z 5
    EXPECT_EQ(prep.parts[0].position, (Vec3{-5, -1, 1}));
    EXPECT_EQ(prep.parts[1].position, (Vec3{5, 0, 2}));
    EXPECT_EQ(prep.parts[0].mesh.bounds().center(), (Vec3{0, 0, 0}));
    EXPECT_EQ(prep.parts[1].mesh.bounds().center(), (Vec3{0, 0, 0}));
    EXPECT_EQ(prep.parts[0].name, "Two Parts");  // no part name: the file name without its extension
    EXPECT_EQ(prep.parts[1].name, "Two Parts");  // a blank name counts as none

    auto loaded = load(" .stl", binarySTL(tetrahedronCorners()));
    ASSERT_TRUE(loaded.ok());
    EngineImport::Options options;
    options.defaultName = "Imported";
    auto named = EngineImport::prepare(std::move(loaded).value(), options);
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named->parts[0].name, "Imported");
}

TEST(EngineImportPrepare, SimplificationSharesTheTargetBetweenParts) {
    // spot (5,856 triangles) read twice as two parts of one file: each gets half of the target
    auto spot = testing::modelBytes("spot.obj");
    std::string text(spot.begin(), spot.end());
    // the second part's faces use the same vertices (the vertex list is shared by the whole file)
    std::string twice = "o First\n" + text + "\no Second\n";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, 2, "f ") == 0) twice += text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    const auto prep = prepared("spots.obj", bytesOf(twice), 1000);
    ASSERT_EQ(prep.parts.size(), 2u);
    EXPECT_EQ(prep.notes, (std::vector<EngineImport::Note>{{"import.note.yUp"}, {"import.note.simplified", "11712"}}));
    EXPECT_EQ(prep.simplifiedFrom, 11712);
    for (const auto& part : prep.parts) {
        EXPECT_LE(part.mesh.triangleCount(), 500u);
        EXPECT_GE(part.mesh.triangleCount(), 450u);
        EXPECT_TRUE(part.mesh.validate().empty());
    }
    EXPECT_EQ(prep.parts[0].mesh, prep.parts[1].mesh);  // the same input decimates the same way

    // a target at or above the count leaves the model alone
    const auto kept = prepared("spot.obj", spot, 5856);
    EXPECT_EQ(kept.notes, (std::vector<EngineImport::Note>{{"import.note.yUp"}}));
    EXPECT_FALSE(kept.simplifiedFrom.has_value());
    EXPECT_EQ(kept.parts[0].mesh.faceCount(), 5856u);
}

}  // namespace
}  // namespace glyptane
