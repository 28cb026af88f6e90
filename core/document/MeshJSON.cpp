/*
 * Converts meshes and element selections between their JSON form and the geometry types. Decoding
 * stops at the first problem and returns a JSONDecodeError in place of the result, so a partly
 * read mesh does not reach the caller. The text entry point parses and then hands over to the
 * value decoder, and meshJSON is a thin wrapper round the appending writer. The writers emit one
 * fixed layout, with flat positions and faces as plain arrays, while the mesh reader also accepts
 * positions as triples and faces as objects.
 */
#include "core/document/MeshJSON.h"

#include <cmath>

#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

// Returns the error itself, which callers pass straight back as their Expected result.
JSONDecodeError wrongType(const char* what, const rapidjson::Value& v) {
    return JSONDecodeError{std::string(what) + " must not be " + json::typeName(v)};
}

// A JSON number that is an integer in 32-bit range (an index). 2.0 counts; 2.5 does not.
bool readIndex(const rapidjson::Value& v, VertexIndex& out) {
    if (v.IsInt()) {
        out = v.GetInt();
        return true;
    }
    // Only values stored as doubles get a second chance here. An integer too large for 32 bits,
    // such as 3000000000, is not stored as a double and is refused.
    if (!v.IsDouble()) return false;
    double d = v.GetDouble();
    // The range test has to precede the cast, which would be undefined for a value that does not
    // fit.
    if (d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0) return false;
    out = static_cast<VertexIndex>(d);
    return true;
}

bool readFloat(const rapidjson::Value& v, float& out) {
    if (!v.IsNumber()) return false;
    out = static_cast<float>(v.GetDouble());
    return true;
}

}  // namespace

// A null "positions" or "faces" counts as present and fails as the wrong type, not as missing.
// Face indices are not checked against the number of positions.
Expected<Mesh> decodeMesh(const rapidjson::Value& value) {
    if (!value.IsObject()) return wrongType("A mesh", value);
    auto positionsIt = value.FindMember("positions");
    auto facesIt = value.FindMember("faces");
    if (positionsIt == value.MemberEnd()) return JSONDecodeError{"A mesh needs \"positions\""};
    if (facesIt == value.MemberEnd()) return JSONDecodeError{"A mesh needs \"faces\""};
    const auto& positionsValue = positionsIt->value;
    const auto& facesValue = facesIt->value;
    if (!positionsValue.IsArray()) return wrongType("\"positions\"", positionsValue);
    if (!facesValue.IsArray()) return wrongType("\"faces\"", facesValue);

    std::vector<Vec3> positions;
    auto list = positionsValue.GetArray();
    // The first element selects between triples and a flat list; an empty array takes the flat
    // branch and gives no positions.
    if (!list.Empty() && list[0].IsArray()) {
        positions.reserve(list.Size());
        for (const auto& triple : list) {
            if (!triple.IsArray() || triple.Size() != 3) return JSONDecodeError{"A position must be [x, y, z]"};
            Vec3 p;
            if (!readFloat(triple[0], p.x) || !readFloat(triple[1], p.y) || !readFloat(triple[2], p.z))
                return JSONDecodeError{"A position must hold numbers"};
            positions.push_back(p);
        }
    } else {
        if (list.Size() % 3 != 0) return JSONDecodeError{"Position array length is not a multiple of 3"};
        positions.resize(list.Size() / 3);
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            // Element i belongs to position i / 3, component i % 3: element 7 is the second
            // component of positions[2].
            if (!readFloat(list[i], positions[i / 3][int(i % 3)])) return JSONDecodeError{"Positions must be numbers"};
        }
    }

    FaceList faces;
    // Reserves on the guess of four corners per face, without walking the faces first.
    faces.reserve(facesValue.Size(), facesValue.Size() * 4);
    for (const auto& faceValue : facesValue.GetArray()) {
        const rapidjson::Value* indices = &faceValue;
        if (faceValue.IsObject()) {
            auto it = faceValue.FindMember("indices");
            if (it == faceValue.MemberEnd()) return JSONDecodeError{"A face object needs \"indices\""};
            indices = &it->value;
        }
        if (!indices->IsArray()) return wrongType("A face", *indices);
        // Must precede the corners, which are added to the face opened last.
        faces.beginFace();
        for (const auto& index : indices->GetArray()) {
            VertexIndex v;
            if (!readIndex(index, v)) return JSONDecodeError{"Face indices must be integers"};
            faces.pushCorner(v);
        }
    }

    bool smooth = false;
    if (auto it = value.FindMember("smoothShading"); it != value.MemberEnd() && !it->value.IsNull()) {
        if (!it->value.IsBool()) return wrongType("\"smoothShading\"", it->value);
        smooth = it->value.GetBool();
    }
    return Mesh(std::move(positions), std::move(faces), smooth);
}

// The parsed document lives only for this call, which is enough because decodeMesh copies the
// numbers into the mesh's own vectors.
Expected<Mesh> decodeMeshText(std::string_view text) {
    rapidjson::Document document;
    std::string error;
    if (!json::parse(text, document, &error)) return JSONDecodeError{error};
    return decodeMesh(document);
}

// Appends to whatever out already holds, so a mesh can be written into the middle of a larger
// text. Keys come in alphabetical order; a single triangle starts as
// {"faces":[[0,1,2]],"positions": followed by its nine floats.
void appendMeshJSON(std::string& out, const Mesh& mesh) {
    out.append("{\"faces\":[");
    bool firstFace = true;
    for (Face face : mesh.faces()) {
        if (!firstFace) out.push_back(',');
        firstFace = false;
        out.push_back('[');
        for (size_t k = 0; k < face.size(); ++k) {
            if (k) out.push_back(',');
            json::appendInteger(out, face[k]);
        }
        out.push_back(']');
    }
    out.append("],\"positions\":");
    const auto& positions = mesh.positions();
    // Passes all coordinates as one span, which relies on Vec3 being three packed floats. No
    // brackets are written here, so appendFloatArray has to supply them. An empty mesh passes a
    // null pointer with length 0.
    json::appendFloatArray(
        out, std::span<const float>(positions.empty() ? nullptr : &positions.data()->x, positions.size() * 3));
    out.append(",\"smoothShading\":");
    out.append(mesh.smoothShading() ? "true}" : "false}");
}

std::string meshJSON(const Mesh& mesh) {
    std::string out;
    appendMeshJSON(out, mesh);
    return out;
}

// Each of the three sets may be absent or null and is then empty. Repeated indices collapse in the
// sets.
Expected<MeshSelection> decodeMeshSelection(const rapidjson::Value& value) {
    if (!value.IsObject()) return wrongType("An element selection", value);
    MeshSelection selection;
    // Returns a bare bool, so a value that is not an array and a bad index inside one both end in
    // the same message from the caller.
    auto indexSet = [&](const char* key, auto& out) -> bool {
        auto it = value.FindMember(key);
        if (it == value.MemberEnd() || it->value.IsNull()) return true;
        if (!it->value.IsArray()) return false;
        for (const auto& element : it->value.GetArray()) {
            VertexIndex v;
            if (!readIndex(element, v)) return false;
            out.insert(v);
        }
        return true;
    };
    if (!indexSet("vertices", selection.vertices)) return JSONDecodeError{"\"vertices\" must be integers"};
    if (!indexSet("faces", selection.faces)) return JSONDecodeError{"\"faces\" must be integers"};
    if (auto it = value.FindMember("edges"); it != value.MemberEnd() && !it->value.IsNull()) {
        if (!it->value.IsArray()) return wrongType("\"edges\"", it->value);
        for (const auto& edge : it->value.GetArray()) {
            if (!edge.IsObject()) return wrongType("An edge", edge);
            auto a = edge.FindMember("a");
            auto b = edge.FindMember("b");
            VertexIndex va, vb;
            // The order matters: both keys are confirmed to exist before either iterator is
            // dereferenced.
            if (a == edge.MemberEnd() || b == edge.MemberEnd() || !readIndex(a->value, va) || !readIndex(b->value, vb))
                return JSONDecodeError{"An edge needs integers \"a\" and \"b\""};
            selection.edges.insert(EdgeKey(va, vb));
        }
    }
    return selection;
}

// Writes all three keys even when a set is empty, in alphabetical order. The elements follow the
// order of the sets, so equal selections give the same JSON.
JSONValue meshSelectionJSON(const MeshSelection& selection) {
    JSONValue edges = JSONValue::array();
    for (EdgeKey e : selection.edges) {
        JSONValue edge = JSONValue::object();
        edge.set("a", e.a);
        edge.set("b", e.b);
        edges.push(std::move(edge));
    }
    JSONValue faces = JSONValue::array();
    for (int32_t f : selection.faces) faces.push(f);
    JSONValue vertices = JSONValue::array();
    for (VertexIndex v : selection.vertices) vertices.push(v);
    JSONValue out = JSONValue::object();
    out.set("edges", std::move(edges));
    out.set("faces", std::move(faces));
    out.set("vertices", std::move(vertices));
    return out;
}

}  // namespace glyptane
