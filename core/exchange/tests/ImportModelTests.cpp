// Real models made elsewhere (geometry/tests/models, see its README), read through importFile: each
// gives the right parts, counts and notes, and stands on the plate. Then the decimator on the real scans:
// borders kept exactly, no degenerate or turned triangle, closed parts stay closed, and the same result
// bit for bit natively and in wasm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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
         R"([["import.note.yUp"],["import.note.metres"]])", 154.334f},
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

// A 64-bit FNV-1a hash of 32-bit words, for results that must stay the same bit for bit.
class Fingerprint {
public:
    void mix(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h_ ^= (v >> (8 * i)) & 0xFF;
            h_ *= 1099511628211ULL;
        }
    }
    void mix(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        mix(bits);
    }
    void mix(const Vec3& p) { mix(p.x), mix(p.y), mix(p.z); }
    void mix(std::string_view s) {
        mix(uint32_t(s.size()));
        for (char c : s) mix(uint32_t(uint8_t(c)));
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 1469598103934665603ULL;
};

// Everything an import leaves in the document: each object's name, placement and mesh (positions, faces,
// shading), then the selection; and, apart, the bytes of the document's STL and OBJ exports.
uint64_t documentFingerprint(const Document& document) {
    Fingerprint f;
    for (const SceneObject& o : document.scene().objects) {
        f.mix(o.name);
        f.mix(o.transform.position), f.mix(o.transform.scale);
        f.mix(o.transform.rotation.x), f.mix(o.transform.rotation.y), f.mix(o.transform.rotation.z);
        f.mix(o.transform.rotation.w);
        f.mix(uint32_t(o.mesh.smoothShading()));
        f.mix(uint32_t(o.mesh.vertexCount()));
        for (const Vec3& p : o.mesh.positions()) f.mix(p);
        for (uint32_t offset : o.mesh.faces().offsets()) f.mix(offset);
        for (VertexIndex v : o.mesh.faces().indices()) f.mix(uint32_t(v));
        f.mix(uint32_t(document.selection().objects.count(o.id)));
        f.mix(uint32_t(document.selection().active == o.id));
    }
    return f.value();
}

uint64_t exportFingerprint(Core& core, const char* format) {
    std::string args = "{\"command\":";
    json::appendString(args, std::string("{\"format\":\"") + format + "\"}");
    const CallOutput out = core.call("exportFiles", args + "}");
    EXPECT_NE(out.json.find("\"ok\":true"), std::string::npos) << out.json;
    Fingerprint f;
    for (uint8_t b : out.bytes) f.mix(uint32_t(b));
    return f.value();
}

// A binary STL laid out as exporters write meshes: a 100 x 100 grid of quads, row by row, two triangles
// each, so a corner is mostly one of the previous triangle's or one seen a row before (the form of the
// import benchmark's sphere, with integer-built positions that are the same on every platform).
std::vector<uint8_t> gridSTL() {
    std::vector<std::array<Vec3, 3>> triangles;
    auto at = [](int i, int j) { return Vec3{float(i), float(j), float((i * 7 + j * 3) % 5) * 0.25f}; };
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i) {
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return testing::binarySTL(triangles);
}

// A binary STL whose welder drops triangles: the tetrahedron, with a triangle through a new corner that
// is not finite and one whose new corners weld together in between.
std::vector<uint8_t> skippingSTL() {
    auto corners = testing::tetrahedronCorners();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    corners.insert(corners.begin() + 1, {Vec3{3, 3, 3}, Vec3{0, 0, 0}, Vec3{nan, 1, 1}});
    corners.insert(corners.begin() + 3, {Vec3{7, 7, 7}, Vec3{7, 7, 7.0004f}, Vec3{0, 0, 0}});
    return testing::binarySTL(corners);
}

// The imported document and its exports, pinned bit for bit: a faster reader, welder, preparation or
// hand-over to the document must not change a single position, index, name or placement. The values
// were taken from the import before its speed work, and hold natively and in wasm (no input is built
// with trigonometry, whose last bits differ between the two platforms' libraries).
TEST(ImportRealModels, TheDocumentAndItsExportsStayTheSameBitForBit) {
    struct Case {
        const char* file;
        const char* why;
        const char* args;  // besides the file name
        uint64_t document, stl, obj;
    };
    const Case cases[] = {
        {"grid.stl", "binary, rows of triangles sharing corners", R"("asNewDocument":true)", 0x9834cf97a3ed9671ULL,
         0x6b78aa5021fe5f1bULL, 0x6255e5161cdb2bf6ULL},
        {"skipped.stl", "binary, triangles skipped (not finite, welded onto itself) and their vertices dropped", "",
         0xd94a3952a551f350ULL, 0x5eac713ceef56394ULL, 0x2edf485e2ae05264ULL},
        {"block-remove-unconnected-bad.stl", "ASCII, stray facets in the one part", "", 0xe64095af6b0825a7ULL,
         0x4409d407eb2e9edfULL, 0xb36866a1ce8a8277ULL},
        {"block-nearby-bad.stl", "corners just beyond the weld tolerance", "", 0xd2aa8ce32feaa80cULL,
         0x56ff64e8e1b6ff74ULL, 0x8103bba6af94ad96ULL},
        {"hourglass.stl", "metres to millimetres", R"("asNewDocument":true)", 0xca27e28a4c60e04fULL,
         0x7bed5ebea902fa57ULL, 0x4ec7130caa9c2b60ULL},
        {"teapot.obj", "Y up, open and non-manifold places", "", 0xdb742721d398de4eULL, 0xe359f604013d0a8aULL,
         0x6bca550d4545519fULL},
        {"stanford-bunny.obj", "metres, unused vertices, simplified", R"("simplifyTo":20000)", 0x5bc47e12a4eb09d2ULL,
         0x5f506b5faabe9470ULL, 0x5405ff3babf642d2ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        const std::string file = c.file;
        const auto bytes = file == "grid.stl"      ? gridSTL()
                           : file == "skipped.stl" ? skippingSTL()
                                                   : testing::modelBytes(file);
        std::string args = "{\"fileName\":";
        json::appendString(args, file);
        if (*c.args) args += std::string(",") + c.args;
        Core core;
        const CallOutput result = core.call("importFile", args + "}", bytes);
        ASSERT_NE(result.json.find("\"ok\":true"), std::string::npos) << result.json;
        EXPECT_EQ(documentFingerprint(core.engineDocument()->document), c.document)
            << std::hex << "0x" << documentFingerprint(core.engineDocument()->document);
        EXPECT_EQ(exportFingerprint(core, "stl"), c.stl) << std::hex << "0x" << exportFingerprint(core, "stl");
        EXPECT_EQ(exportFingerprint(core, "obj"), c.obj) << std::hex << "0x" << exportFingerprint(core, "obj");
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

// Output triangles facing away from the input surface: each is compared with the input triangle whose
// centre lies nearest to its own centre (found through a grid of input centres, so this stays linear).
size_t turnedTriangles(const TriangleMesh& in, const TriangleMesh& out) {
    double cell = 0;
    for (const Tri& t : out.triangles)
        for (int k = 0; k < 3; ++k) cell = std::max(cell, length(corner(out, t[k]) - corner(out, t[(k + 1) % 3])));
    auto key = [&](const Vec3d& p) {
        return std::array<int64_t, 3>{int64_t(std::floor(p.x / cell)), int64_t(std::floor(p.y / cell)),
                                      int64_t(std::floor(p.z / cell))};
    };
    std::map<std::array<int64_t, 3>, std::vector<size_t>> grid;
    for (size_t i = 0; i < in.triangles.size(); ++i) grid[key(centroid(in, in.triangles[i]))].push_back(i);
    size_t turned = 0;
    for (const Tri& t : out.triangles) {
        const Vec3d c = centroid(out, t);
        const auto k0 = key(c);
        double best = INFINITY;
        Vec3d nearest;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find({k0[0] + dx, k0[1] + dy, k0[2] + dz});
                    if (it == grid.end()) continue;
                    for (size_t i : it->second) {
                        const double d = length(centroid(in, in.triangles[i]) - c);
                        if (d < best) best = d, nearest = areaNormal(in, in.triangles[i]);
                    }
                }
        if (dot(nearest, areaNormal(out, t)) <= 0) ++turned;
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
        // triangles facing away from the nearest input triangle: none on the clean CAD part; on the scan
        // and the teapot a handful, where noise or a second sheet close by (the lid on the body) make the
        // nearest input triangle a poor reference
        size_t turned;
        uint64_t fingerprint;  // of the result: the same natively and in wasm
    };
    const Case cases[] = {
        {"stanford-bunny.obj", "scan with holes: its borders must come back exactly", 0.1, 3, 0x3fd3b236e583ec94ULL},
        {"fandisk.obj", "closed CAD part: stays closed", 0.2, 0, 0x8b9669edcc84be7aULL},
        {"teapot.obj", "open and non-manifold places stay as they are", 0.25, 6, 0x18439c7629fc5d50ULL},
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
        EXPECT_LE(turnedTriangles(in, out), c.turned);
        EXPECT_EQ(fingerprint(out), c.fingerprint) << std::hex << "0x" << fingerprint(out);
    }
}

}  // namespace
}  // namespace glyptane
