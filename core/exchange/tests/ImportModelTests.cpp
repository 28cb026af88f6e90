// Real models made elsewhere (geometry/tests/models, see its README), read through importFile: each
// gives the right parts, counts and notes, and stands on the plate. Then the decimator on the real scans:
// borders kept exactly, no degenerate or turned triangle, closed parts stay closed, and the same result
// bit for bit natively and in wasm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/engine/EngineDocument.h"
#include "core/exchange/EngineImport.h"
#include "core/exchange/OBJReader.h"
#include "core/exchange/tests/ImportTestUtil.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"
#include "geometry/MeshDecimator.h"

namespace glyptane {
namespace {

using Tri = std::array<VertexIndex, 3>;

std::string importArgs(const std::string& fileName) {
    std::string args = "{\"fileName\":";
    json::appendString(args, fileName);
    return args + "}";
}

// Every model of the folder, with what it exercises and what it must give.
TEST(ImportRealModels, EachFileGivesItsPartsCountsAndNotes) {
    struct Case {
        const char* file;
        const char* why;
        size_t triangles, vertices;
        const char* notes;  // the notes JSON
        float height;       // of the imported model, in mm
    };
    const Case cases[] = {
        {"block-basic.stl", "ASCII STL, a closed block (3.937 units)", 12, 8, "[]", 3.937f},
        {"block-binary.stl", "binary STL whose header does not begin with \"solid\"", 12, 8, "[]", 3.937f},
        {"block-fill-holes-bad.stl", "a facet missing: an open block still imports", 11, 8, "[]", 3.937f},
        {"block-nearby-bad.stl", "corners off by more than the weld tolerance stay apart", 12, 9, "[]", 3.937f},
        {"block-normal-directions-bad.stl", "wrongly wound facets import as they are", 12, 8, "[]", 3.937f},
        {"block-remove-unconnected-bad.stl", "stray facets beside the block stay in the one part", 25, 19, "[]",
         24.937f},
        {"conveyor.stl", "larger ASCII part in millimetres", 799, 430, "[]", 400.f},
        {"hourglass.stl", "ASCII part 0.07 units tall: taken as metres", 2146, 1075,
         R"([["import.note.metres"]])", 70.f},
        {"cow.obj", "mid-sized OBJ scan, Y up", 5804, 2903, R"([["import.note.yUp"]])", 6.397f},
        {"fandisk.obj", "CAD mesh with sharp features", 12946, 6475, R"([["import.note.yUp"]])", 5.245f},
        {"spot.obj", "f v/vt/vn tokens", 5856, 2930, R"([["import.note.yUp"]])", 1.69f},
        {"teapot.obj", "open edges and non-manifold places", 6320, 3644, R"([["import.note.yUp"]])", 3.15f},
        {"stanford-bunny.obj", "scan in metres with unused vertices and holes", 69451, 34834,
         R"([["import.note.yUp"],["import.note.metres"]])", 154.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        Core core;
        const auto bytes = testing::modelBytes(c.file);
        const CallOutput verdict = core.call("importVerdict", importArgs(c.file), bytes);
        EXPECT_NE(verdict.json.find("\"triangles\":" + std::to_string(c.triangles) + ","), std::string::npos)
            << verdict.json;
        EXPECT_NE(verdict.json.find("\"verdict\":\"importDirectly\""), std::string::npos);

        const CallOutput result = core.call("importFile", importArgs(c.file), bytes);
        ASSERT_NE(result.json.find("\"ok\":true"), std::string::npos) << result.json;
        EXPECT_NE(result.json.find(std::string("\"notes\":") + c.notes), std::string::npos) << result.json;
        const Scene& scene = core.engineDocument()->document.scene();
        ASSERT_EQ(scene.objects.size(), 1u);
        const SceneObject& object = scene.objects[0];
        EXPECT_EQ(object.mesh.triangleCount(), c.triangles);
        EXPECT_EQ(object.mesh.vertexCount(), c.vertices);
        EXPECT_TRUE(object.mesh.validate().empty());
        const BoundingBox box = object.mesh.bounds();
        EXPECT_NEAR(box.size().z, c.height, c.height * 2e-3);
        EXPECT_FLOAT_EQ(object.transform.position.z + box.min.z, 0.f);  // standing on the plate
        EXPECT_EQ(object.name, std::string(c.file).substr(0, std::string(c.file).rfind('.')));
    }
}

// --- decimation of the real scans ---

TriangleMesh readOBJ(const char* file) { return testing::plainOBJTriangles(testing::modelBytes(file)); }

std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> borderEdges(const TriangleMesh& m) {
    std::map<EdgeKey, int> uses;
    for (const Tri& t : m.triangles)
        for (int k = 0; k < 3; ++k) ++uses[EdgeKey(t[k], t[(k + 1) % 3])];
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> out;
    for (auto [e, n] : uses) {
        if (n != 1) continue;
        const Vec3 a = m.positions[e.a], b = m.positions[e.b];
        std::array<float, 3> pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
        ++out[pa < pb ? std::pair(pa, pb) : std::pair(pb, pa)];
    }
    return out;
}

size_t nonManifoldEdges(const TriangleMesh& m) {
    std::map<EdgeKey, int> uses;
    for (const Tri& t : m.triangles)
        for (int k = 0; k < 3; ++k) ++uses[EdgeKey(t[k], t[(k + 1) % 3])];
    size_t n = 0;
    for (auto [e, count] : uses) n += count > 2;
    return n;
}

Vec3d corner(const TriangleMesh& m, VertexIndex v) { return Vec3d(m.positions[size_t(v)]); }
Vec3d areaNormal(const TriangleMesh& m, const Tri& t) {
    return cross(corner(m, t[1]) - corner(m, t[0]), corner(m, t[2]) - corner(m, t[0])) * 0.5;
}
Vec3d centroid(const TriangleMesh& m, const Tri& t) {
    return (corner(m, t[0]) + corner(m, t[1]) + corner(m, t[2])) / 3.0;
}

// For each output triangle, the input surface's area-weighted normal over the input triangles whose
// centres lie within the output triangle's reach (its longest edge) of its centre; the output triangle
// must face the same way. A grid of input centres keeps this linear.
size_t turnedTriangles(const TriangleMesh& in, const TriangleMesh& out) {
    double reach = 0;
    for (const Tri& t : out.triangles)
        for (int k = 0; k < 3; ++k) reach = std::max(reach, length(corner(out, t[k]) - corner(out, t[(k + 1) % 3])));
    const double cell = reach;
    auto key = [&](const Vec3d& p) {
        return std::array<int64_t, 3>{int64_t(std::floor(p.x / cell)), int64_t(std::floor(p.y / cell)),
                                      int64_t(std::floor(p.z / cell))};
    };
    std::map<std::array<int64_t, 3>, std::vector<size_t>> grid;
    for (size_t i = 0; i < in.triangles.size(); ++i) grid[key(centroid(in, in.triangles[i]))].push_back(i);
    size_t turned = 0;
    for (const Tri& t : out.triangles) {
        const Vec3d c = centroid(out, t);
        double r = 0;
        for (int k = 0; k < 3; ++k) r = std::max(r, length(corner(out, t[k]) - corner(out, t[(k + 1) % 3])));
        const auto k0 = key(c);
        Vec3d local;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find({k0[0] + dx, k0[1] + dy, k0[2] + dz});
                    if (it == grid.end()) continue;
                    for (size_t i : it->second)
                        if (length(centroid(in, in.triangles[i]) - c) <= r) local += areaNormal(in, in.triangles[i]);
                }
        if (dot(local, areaNormal(out, t)) <= 0) ++turned;
    }
    return turned;
}

uint64_t fingerprint(const TriangleMesh& m) {
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ULL;
        }
    };
    for (Vec3 p : m.positions)
        for (float f : {p.x, p.y, p.z}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            mix(bits);
        }
    for (const Tri& t : m.triangles)
        for (VertexIndex v : t) mix(uint32_t(v));
    return h;
}

TEST(DecimateRealModels, KeepsBordersAndClosednessWithoutTurnedOrDegenerateTriangles) {
    struct Case {
        const char* file;
        const char* why;
        double fraction;
        uint64_t fingerprint;  // of the result: the same natively and in wasm
    };
    const Case cases[] = {
        {"stanford-bunny.obj", "scan with holes: its borders must come back exactly", 0.1, 0x0ULL},
        {"fandisk.obj", "closed CAD part: stays closed", 0.2, 0x0ULL},
        {"teapot.obj", "open and non-manifold places stay as they are", 0.25, 0x0ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        const TriangleMesh in = readOBJ(c.file);
        const auto target = int64_t(double(in.triangles.size()) * c.fraction);
        auto decimated = MeshDecimator::decimate(in.positions, in.triangles, target);
        ASSERT_TRUE(decimated.has_value());
        const TriangleMesh& out = *decimated;
        EXPECT_LE(int64_t(out.triangles.size()), target);
        EXPECT_GE(int64_t(out.triangles.size()), target * 9 / 10);
        EXPECT_EQ(borderEdges(out), borderEdges(in));
        EXPECT_LE(nonManifoldEdges(out), nonManifoldEdges(in));
        for (const Tri& t : out.triangles) {
            ASSERT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
            ASSERT_GT(length(areaNormal(out, t)), 0.0);
        }
        EXPECT_EQ(turnedTriangles(in, out), 0u);
        EXPECT_EQ(fingerprint(out), c.fingerprint) << std::hex << "0x" << fingerprint(out);
    }
}

}  // namespace
}  // namespace glyptane
