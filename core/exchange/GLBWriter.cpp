/*
 * Encodes flattened meshes as one binary glTF string, going over the meshes first for sizes and
 * last for data. The first pass fixes each mesh's counts, bounds and byte offsets, the JSON is
 * written from those figures, and the last pass stores floats and indices at the same offsets. The
 * JSON thus describes data that does not exist yet, so both passes must agree on counts, order and
 * item sizes. Accessor and buffer view numbers are not stored anywhere: mesh m owns 3m for
 * positions, 3m + 1 for normals and 3m + 2 for indices.
 */
#include "core/exchange/GLBWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/exchange/ByteOutput.h"
#include "core/exchange/ExportError.h"
#include "core/exchange/ExportNumber.h"
#include "core/exchange/ExportText.h"

namespace glyptane {

namespace {

// The buffer view targets of glTF: the first marks vertex attributes, the second triangle indices.
constexpr uint32_t kArrayBuffer = 34962;
constexpr uint32_t kElementArrayBuffer = 34963;

// The finite test has to come first: std::clamp hands a NaN back unchanged and would turn infinity
// into 1, while here both become 0.
float unitClamped(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Positions in metres; a coordinate that is not finite is written as 0, as STL does, so that the data
// and the accessor bounds stay valid numbers.
float metres(float mm) { return std::isfinite(mm) ? float(double(mm) * 0.001) : 0.0f; }
// Each coordinate is judged alone, so (infinity, 2000, 0) mm becomes (0, 2, 0) m.
Vec3 metres(Vec3 p) { return {metres(p.x), metres(p.y), metres(p.z)}; }

// The vertex data of one mesh as the file stores it.
struct MeshLayout {
    // Vertices as stored, not as held by the FlatMesh: a flat mesh counts three per triangle.
    size_t vertexCount = 0;
    size_t indexCount = 0;
    Vec3 min, max;
    // Byte offsets from the start of the buffer, not of the file. They stay multiples of 4 because
    // the items take 12 or 4 bytes.
    size_t positionOffset = 0, normalOffset = 0, indexOffset = 0;
};

void appendUnsigned(std::string& out, uint64_t v) {
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

void appendNumbers(std::string& out, std::initializer_list<float> values) {
    out += '[';
    bool first = true;
    for (float v : values) {
        if (!first) out += ',';
        first = false;
        appendGLTFNumber(out, v);
    }
    out += ']';
}

void appendBufferView(std::string& out, size_t length, size_t offset, uint32_t target) {
    out += "{\"buffer\":0,\"byteLength\":";
    appendUnsigned(out, length);
    out += ",\"byteOffset\":";
    appendUnsigned(out, offset);
    out += ",\"target\":";
    appendUnsigned(out, target);
    out += '}';
}

// Returns the place after the 12 bytes written, so a caller can walk through a block by assigning
// the result back.
char* storeVector(char* at, Vec3 v) {
    bytes::storeFloat(at, v.x);
    bytes::storeFloat(at + 4, v.y);
    bytes::storeFloat(at + 8, v.z);
    return at + 12;
}

}  // namespace

float GLBWriter::linearFromSRGB(float c) {
    // Clamping first keeps the base of pow positive. An input of 0.5 takes the second branch and
    // gives about 0.214.
    const double v = unitClamped(c);
    return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

void GLBWriter::appendJSONString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = exportText::next(text, i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (exportText::isControl(c)) {
                    // Two digits are enough because the control characters end at U+009F; U+001B
                    // gives 1 and B.
                    out += "\\u00";
                    out += kHex[(c >> 4) & 15];
                    out += kHex[c & 15];
                } else {
                    // From start to i lies the whole UTF-8 sequence, copied as it is instead of
                    // being encoded anew.
                    out.append(text.substr(start, i - start));
                }
        }
    }
    out += '"';
}

Expected<std::string> GLBWriter::write(std::span<const FlatMesh> meshes) {
    const MaterialUse use = distinctMaterials(meshes);

    // layout and bounds first, so the JSON can be written before the data
    std::vector<MeshLayout> layouts(meshes.size());
    uint64_t bufferLength = 0;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const FlatMesh& mesh = meshes[m];
        MeshLayout& layout = layouts[m];
        layout.indexCount = mesh.triangles.size() * 3;
        layout.vertexCount = mesh.smooth ? mesh.positions.size() : layout.indexCount;
        BoundingBox box;
        // The bounds use the same metres conversion and the same vertices as the data pass, so
        // they match the stored floats exactly. In a flat mesh a position no triangle uses is not
        // stored and must not widen the box.
        if (mesh.smooth) {
            for (Vec3 p : mesh.positions) box.include(metres(p));
        } else {
            for (const Triangle& t : mesh.triangles)
                for (uint32_t v : t) box.include(metres(mesh.positions[v]));
        }
        layout.min = box.min;
        layout.max = box.max;
        // Two flat triangles as the first mesh give 6 vertices and 6 indices: positions at 0,
        // normals at 72, indices at 144, and the next mesh starts at 168.
        layout.positionOffset = size_t(bufferLength);
        layout.normalOffset = layout.positionOffset + layout.vertexCount * 12;
        layout.indexOffset = layout.normalOffset + layout.vertexCount * 12;
        bufferLength = layout.indexOffset + layout.indexCount * 4;
    }

    std::string json = "{\"asset\":{\"generator\":\"Glyptane\",\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[";
    for (size_t m = 0; m < meshes.size(); ++m) {
        if (m) json += ',';
        appendUnsigned(json, m);
    }
    json += "]}],\"nodes\":[";
    for (size_t m = 0; m < meshes.size(); ++m) {
        json += m ? ",{\"mesh\":" : "{\"mesh\":";
        appendUnsigned(json, m);
        json += ",\"name\":";
        appendJSONString(json, meshes[m].name);
        json += '}';
    }
    json += "],\"meshes\":[";
    for (size_t m = 0; m < meshes.size(); ++m) {
        json += m ? ",{\"name\":" : "{\"name\":";
        appendJSONString(json, meshes[m].name);
        json += ",\"primitives\":[{\"attributes\":{\"NORMAL\":";
        appendUnsigned(json, 3 * m + 1);
        json += ",\"POSITION\":";
        appendUnsigned(json, 3 * m);
        json += "},\"indices\":";
        appendUnsigned(json, 3 * m + 2);
        json += ",\"material\":";
        appendUnsigned(json, use.meshMaterial[m]);
        // Mode 4 is the triangle list of glTF.
        json += ",\"mode\":4}]}";
    }
    json += "],\"materials\":[";
    for (size_t i = 0; i < use.materials.size(); ++i) {
        const Material& material = use.materials[i];
        const ColorRGBA& c = material.baseColor;
        json += i ? ",{\"name\":" : "{\"name\":";
        appendJSONString(json, material.name.empty() ? std::string_view("Material") : std::string_view(material.name));
        json += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":";
        // Alpha is clamped but not converted, since the sRGB curve applies to the colour channels
        // only.
        appendNumbers(json, {linearFromSRGB(c.r), linearFromSRGB(c.g), linearFromSRGB(c.b), unitClamped(c.a)});
        json += ",\"metallicFactor\":";
        appendGLTFNumber(json, unitClamped(material.metallic));
        json += ",\"roughnessFactor\":";
        appendGLTFNumber(json, unitClamped(material.roughness));
        json += '}';
        // Without this entry glTF's default mode is opaque, and viewers ignore the alpha factor.
        if (c.a < 1) json += ",\"alphaMode\":\"BLEND\"";
        json += '}';
    }
    json += "],\"accessors\":[";
    for (size_t m = 0; m < meshes.size(); ++m) {
        const MeshLayout& layout = layouts[m];
        json += m ? ",{\"bufferView\":" : "{\"bufferView\":";
        appendUnsigned(json, 3 * m);
        // In glTF 5126 means 32-bit float and 5125, used for the indices below, unsigned 32-bit
        // integer.
        json += ",\"componentType\":5126,\"count\":";
        appendUnsigned(json, layout.vertexCount);
        json += ",\"type\":\"VEC3\",\"min\":";
        appendNumbers(json, {layout.min.x, layout.min.y, layout.min.z});
        json += ",\"max\":";
        appendNumbers(json, {layout.max.x, layout.max.y, layout.max.z});
        // Bounds are required by glTF for positions only, so the other two accessors go without.
        json += "},{\"bufferView\":";
        appendUnsigned(json, 3 * m + 1);
        json += ",\"componentType\":5126,\"count\":";
        appendUnsigned(json, layout.vertexCount);
        json += ",\"type\":\"VEC3\"},{\"bufferView\":";
        appendUnsigned(json, 3 * m + 2);
        json += ",\"componentType\":5125,\"count\":";
        appendUnsigned(json, layout.indexCount);
        json += ",\"type\":\"SCALAR\"}";
    }
    json += "],\"bufferViews\":[";
    for (size_t m = 0; m < meshes.size(); ++m) {
        const MeshLayout& layout = layouts[m];
        if (m) json += ',';
        appendBufferView(json, layout.vertexCount * 12, layout.positionOffset, kArrayBuffer);
        json += ',';
        appendBufferView(json, layout.vertexCount * 12, layout.normalOffset, kArrayBuffer);
        json += ',';
        appendBufferView(json, layout.indexCount * 4, layout.indexOffset, kElementArrayBuffer);
    }
    json += ']';
    // A glTF buffer must hold at least one byte, so an empty one is left out here and its chunk
    // below.
    if (bufferLength > 0) {
        json += ",\"buffers\":[{\"byteLength\":";
        appendUnsigned(json, bufferLength);
        json += "}]";
    }
    json += '}';

    // Rounds up to the next multiple of 4: 101 becomes 104, and 104 stays.
    const uint64_t jsonPadded = (json.size() + 3) / 4 * 4;
    const uint64_t binPadded = (bufferLength + 3) / 4 * 4;
    const uint64_t total = 12 + 8 + jsonPadded + (bufferLength > 0 ? 8 + binPadded : 0);
    // Checked before the allocation; the narrowing of the lengths to 32 bits further down relies
    // on it.
    if (total > std::numeric_limits<uint32_t>::max())
        return ExportError::writeFailed("A GLB file can hold at most 4 GiB");

    // The zero fill already is the padding of the BIN chunk; only the JSON chunk needs its blanks
    // written.
    std::string out(size_t(total), '\0');
    char* at = out.data();
    bytes::store32(at, 0x46546C67);  // "glTF"
    bytes::store32(at + 4, 2);
    bytes::store32(at + 8, uint32_t(total));
    // A chunk length counts the padding but not the chunk's own 8-byte head.
    bytes::store32(at + 12, uint32_t(jsonPadded));
    bytes::store32(at + 16, 0x4E4F534A);  // "JSON"
    std::memcpy(at + 20, json.data(), json.size());
    std::memset(at + 20 + json.size(), ' ', size_t(jsonPadded - json.size()));
    if (bufferLength == 0) return out;

    // Skips the 12-byte header, the JSON chunk's 8-byte head and its padded text.
    at += 20 + jsonPadded;
    bytes::store32(at, uint32_t(binPadded));
    bytes::store32(at + 4, 0x004E4942);  // "BIN"
    char* data = at + 8;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const FlatMesh& mesh = meshes[m];
        const MeshLayout& layout = layouts[m];
        char* positions = data + layout.positionOffset;
        char* normals = data + layout.normalOffset;
        char* indices = data + layout.indexOffset;
        if (mesh.smooth) {
            for (size_t v = 0; v < mesh.positions.size(); ++v) {
                positions = storeVector(positions, metres(mesh.positions[v]));
                // Read by position index, so a smooth mesh must bring as many normals as
                // positions.
                normals = storeVector(normals, normalizedOrZero(Vec3d(mesh.normals[v])).toFloat());
            }
            for (const Triangle& t : mesh.triangles)
                for (uint32_t v : t) {
                    // Indices need no offset, because each mesh has its own position accessor
                    // counting from 0.
                    bytes::store32(indices, v);
                    indices += 4;
                }
        } else {
            // Vertices are stored in triangle order, so the index is a running count: the second
            // triangle gets 3, 4 and 5.
            uint32_t next = 0;
            for (const Triangle& t : mesh.triangles) {
                const Vec3 normal = triangleNormal(mesh, t);
                for (uint32_t v : t) {
                    positions = storeVector(positions, metres(mesh.positions[v]));
                    normals = storeVector(normals, normal);
                    bytes::store32(indices, next++);
                    indices += 4;
                }
            }
        }
    }
    return out;
}

}  // namespace glyptane
