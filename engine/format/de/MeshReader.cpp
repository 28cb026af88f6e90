/*
 * Turns JSON mesh records into Mesh values in two stages. A shared first stage checks types and
 * shape and copies positions and face indices as written, with no look at whether the indices make
 * sense. The two public readers then apply their own policy to that raw data: the project reader
 * drops bad faces and carries on, while the evaluated reader rejects the whole mesh. Both zero
 * non-finite positions first and narrow the indices only after the range check.
 */
#include "engine/format/de/MeshReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/format/json/JsonReader.h"

namespace glyptane::engine {

namespace {

// Faces exactly as written: indices may still be out of range (int64 so nothing wraps).
struct RawFaces {
    // Face f covers indices[offsets[f]] up to, but not including, indices[offsets[f + 1]]. The
    // leading 0 means there is one entry more than there are faces: a triangle and a quad give 0,
    // 3, 7.
    std::vector<uint32_t> offsets{0};
    std::vector<int64_t> indices;
};

struct RawMesh {
    std::vector<Vec3> positions;
    RawFaces faces;
    bool smooth = false;
};

// Fails only on wrong types or shape. Face length, index range and repeats are left to the
// callers, which treat them differently.
Result<RawMesh> readRaw(const rapidjson::Value& value, bool allowTriples) {
    if (!value.IsObject()) return Failure{"a mesh must be an object"};
    const auto* positions = json::member(value, "positions");
    const auto* faces = json::member(value, "faces");
    if (!positions || !positions->IsArray()) return Failure{"a mesh needs a \"positions\" list"};
    if (!faces || !faces->IsArray()) return Failure{"a mesh needs a \"faces\" list"};

    RawMesh mesh;
    const auto list = positions->GetArray();
    // The first element decides the form for the whole list, and a later element of the other form
    // is an error. An empty list counts as flat and gives a mesh without vertices.
    const bool triples = !list.Empty() && list[0].IsArray();
    if (triples) {
        if (!allowTriples) return Failure{"\"positions\" must be a flat list of numbers"};
        mesh.positions.resize(list.Size());
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            const auto& triple = list[i];
            if (!triple.IsArray()) return Failure{"\"positions\" mixes numbers and [x, y, z] triples"};
            if (triple.Size() != 3) return Failure{"a position triple must hold three numbers"};
            for (int k = 0; k < 3; ++k)
                if (!json::readFloat(triple[k], mesh.positions[i][k])) return Failure{"positions must be numbers"};
        }
    } else {
        if (list.Size() % 3 != 0) return Failure{"invalid mesh"};
        mesh.positions.resize(list.Size() / 3);
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            if (list[i].IsArray()) return Failure{"\"positions\" mixes numbers and [x, y, z] triples"};
            // Element i belongs to vertex i / 3, component i % 3: element 7 is the y of vertex 2.
            if (!json::readFloat(list[i], mesh.positions[i / 3][int(i % 3)])) return Failure{"positions must be numbers"};
        }
    }

    mesh.faces.offsets.reserve(faces->Size() + 1);
    // Four corners per face is only a guess to save reallocations; larger faces still fit.
    mesh.faces.indices.reserve(size_t(faces->Size()) * 4);
    for (const auto& face : faces->GetArray()) {
        const rapidjson::Value* indices = &face;
        if (face.IsObject()) {
            indices = json::member(face, "indices");
            if (!indices) return Failure{"a face object needs \"indices\""};
        }
        if (!indices->IsArray()) return Failure{"a face must be a list of vertex indices"};
        for (const auto& index : indices->GetArray()) {
            int64_t v = 0;
            if (!json::readInteger(index, v)) return Failure{"face indices must be whole numbers"};
            mesh.faces.indices.push_back(v);
        }
        mesh.faces.offsets.push_back(uint32_t(mesh.faces.indices.size()));
    }

    // An explicit null counts as absent and leaves smooth at false.
    if (const auto* smooth = json::member(value, "smoothShading"); smooth && !smooth->IsNull()) {
        if (!smooth->IsBool()) return Failure{"\"smoothShading\" must be true or false"};
        mesh.smooth = smooth->GetBool();
    }
    return mesh;
}

void zeroNonFinite(std::vector<Vec3>& positions) {
    for (Vec3& p : positions)
        if (!isFinite(p)) p = Vec3{};
}

}  // namespace

Result<Mesh> readProjectMesh(const rapidjson::Value& value) {
    auto raw = readRaw(value, true);
    if (!raw) return Failure{raw.message()};
    zeroNonFinite(raw->positions);
    const auto vertexCount = int64_t(raw->positions.size());
    FaceList faces;
    // An upper bound, since faces may be dropped below.
    faces.reserve(raw->faces.offsets.size() - 1, raw->faces.indices.size());
    std::vector<int64_t> sorted;
    for (size_t f = 0; f + 1 < raw->faces.offsets.size(); ++f) {
        const int64_t* first = raw->faces.indices.data() + raw->faces.offsets[f];
        const int64_t* last = raw->faces.indices.data() + raw->faces.offsets[f + 1];
        if (last - first < 3) continue;
        if (std::any_of(first, last, [&](int64_t v) { return v < 0 || v >= vertexCount; })) continue;
        // Repeats are looked for in a sorted copy, where equal indices become neighbours: 4, 7, 4
        // sorts to 4, 4, 7. The original keeps its corner order, which the face needs.
        sorted.assign(first, last);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
        faces.beginFace();
        // The cast to the narrower index type loses nothing, as each index was checked against the
        // vertex count above.
        for (const int64_t* p = first; p != last; ++p) faces.pushCorner(VertexIndex(*p));
    }
    return Mesh(std::move(raw->positions), std::move(faces), raw->smooth);
}

Result<Mesh> readEvaluatedMesh(std::string_view text) {
    rapidjson::Document document;
    std::string error;
    if (!json::parse(text, document, &error)) return Failure{error};
    auto raw = readRaw(document, false);
    if (!raw) return Failure{raw.message()};
    zeroNonFinite(raw->positions);
    const auto vertexCount = int64_t(raw->positions.size());
    // All checks run before any face is built, so one bad face rejects the mesh. Repeated indices
    // are not checked here, and such a face is kept, unlike in readProjectMesh.
    for (size_t f = 0; f + 1 < raw->faces.offsets.size(); ++f)
        if (raw->faces.offsets[f + 1] - raw->faces.offsets[f] < 3) return Failure{"invalid mesh"};
    for (int64_t v : raw->faces.indices)
        if (v < 0 || v >= vertexCount) return Failure{"invalid mesh"};
    FaceList faces;
    faces.reserve(raw->faces.offsets.size() - 1, raw->faces.indices.size());
    for (size_t f = 0; f + 1 < raw->faces.offsets.size(); ++f) {
        faces.beginFace();
        for (uint32_t k = raw->faces.offsets[f]; k < raw->faces.offsets[f + 1]; ++k)
            faces.pushCorner(VertexIndex(raw->faces.indices[k]));
    }
    return Mesh(std::move(raw->positions), std::move(faces), raw->smooth);
}

}  // namespace glyptane::engine
