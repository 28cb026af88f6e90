// The entry points of engine.wasm (prefix en_), a thin layer over EngineSession for the page's WebEngine.
//
// Text goes in as (pointer, length) of UTF-8 bytes in blocks from en_alloc; text results (an error
// message, a picked id, a command, JSON) are left in one result buffer read through en_textPointer and
// en_textLength until the next call. Bulk data never travels as JSON: the page reads vertex data, the
// frame record and the object views straight from this module's memory.
//
// Object view (en_objectView), 240 bytes: u32 vertices (address of 6 floats per vertex), u32 vertex count,
// u32 indices (address of u32, 0 when drawn without), u32 index count, u32 upload (0 none, 1 whole,
// 2 range, 3 the record alone), u32 first vertex, u32 end vertex, u32 smooth, u32 serial (names the
// object's device copy), 3 u32 unused, f32[4] world box min, f32[4] world box max, then the 160-byte
// object record. en_recordLayouts answers where each field of both sits, as JSON for the page's test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/EnvBrdfLut.h"
#include "engine/render/Environment.h"
#include "engine/render/Grid.h"
#include "engine/render/RenderConstants.h"
#include "engine/session/EngineSession.h"

using namespace glyptane::engine;

namespace {

struct ObjectView {
    uint32_t vertices, vertexCount, indices, indexCount, upload, firstVertex, endVertex, smooth, serial, unused[3];
    float boundsMin[4], boundsMax[4];
    ObjectRecord record;
};
static_assert(sizeof(ObjectView) == 240);

std::unique_ptr<EngineSession> g_session;
std::string g_text;
ObjectView g_view;
FrameRecord g_frame;
std::vector<float> g_lut;
EnvironmentCube g_cube;
std::vector<float> g_grid;

std::string_view text(const char* pointer, uint32_t length) { return length ? std::string_view(pointer, length) : std::string_view(); }

uint32_t address(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

int32_t answer(const Status& status) {
    if (status) {
        g_text.clear();
        return 1;
    }
    g_text = status.message();
    return 0;
}

int32_t answer(std::optional<std::string> value) {
    if (!value) {
        g_text.clear();
        return 0;
    }
    g_text = std::move(*value);
    return 1;
}

// A material from 6 floats: base colour r, g, b, a, metallic, roughness (the name is not drawn).
ProjectMaterial material(const float* look) {
    ProjectMaterial m;
    m.name.clear();
    for (size_t k = 0; k < 4; ++k) m.baseColor[k] = look[k];
    m.metallic = look[4];
    m.roughness = look[5];
    return m;
}

EngineSession& session() {
    if (!g_session) g_session = std::make_unique<EngineSession>(1, 1);
    return *g_session;
}

}  // namespace

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

EXPORT(en_alloc) void* en_alloc(uint32_t n) {
    void* block = std::malloc(n ? n : 1);
    if (!block) __builtin_trap();
    return block;
}
EXPORT(en_free) void en_free(void* block) { std::free(block); }
EXPORT(en_textPointer) const char* en_textPointer() { return g_text.data(); }
EXPORT(en_textLength) uint32_t en_textLength() { return uint32_t(g_text.size()); }

EXPORT(en_create) void en_create(uint32_t width, uint32_t height) { g_session = std::make_unique<EngineSession>(width, height); }

EXPORT(en_openProject) int32_t en_openProject(const char* bytes, uint32_t length) {
    return answer(session().openProject(text(bytes, length)));
}
EXPORT(en_setMeshJson) int32_t en_setMeshJson(const char* id, uint32_t idLength, const char* mesh, uint32_t meshLength) {
    return answer(session().setMeshJson(text(id, idLength), text(mesh, meshLength)));
}
// matrix: 16 floats, column-major, in a block from en_alloc
EXPORT(en_setWorld) int32_t en_setWorld(const char* id, uint32_t idLength, const float* matrix) {
    Matrix4 world{};
    for (size_t i = 0; i < 16; ++i) world[i] = matrix[i];
    return session().setWorld(text(id, idLength), world);
}
// placement: 22 floats in a block from en_alloc, the world matrix (16, column-major), then the material's
// base colour (r, g, b, a), metallic and roughness
EXPORT(en_addObject)
int32_t en_addObject(const char* id, uint32_t idLength, const char* mesh, uint32_t meshLength, const float* placement,
                     uint32_t index) {
    Matrix4 world{};
    for (size_t i = 0; i < 16; ++i) world[i] = placement[i];
    return answer(
        session().addObject(text(id, idLength), index, text(mesh, meshLength), world, material(placement + 16)));
}
EXPORT(en_removeObject) int32_t en_removeObject(const char* id, uint32_t idLength) {
    return session().removeObject(text(id, idLength));
}
// look: 6 floats, the base colour (r, g, b, a), metallic and roughness
EXPORT(en_setMaterial) int32_t en_setMaterial(const char* id, uint32_t idLength, const float* look) {
    return session().setMaterial(text(id, idLength), material(look));
}
// ids: the object ids in their new order, one a line
EXPORT(en_orderObjects) void en_orderObjects(const char* ids, uint32_t length) {
    std::vector<std::string> order;
    std::string_view rest = text(ids, length);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        order.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    session().orderObjects(order);
}
EXPORT(en_setCamera) int32_t en_setCamera(const char* camera, uint32_t length) {
    return answer(session().setCamera(text(camera, length)));
}
EXPORT(en_resize) void en_resize(uint32_t width, uint32_t height) { session().resize(width, height); }
EXPORT(en_setLook) void en_setLook(const char* toneMap, uint32_t length, int32_t ssao, int32_t shadows) {
    session().setLook(text(toneMap, length), ssao != 0, shadows != 0);
}
EXPORT(en_setBrush) void en_setBrush(const char* kind, uint32_t length, float radius, float strength, double symmetry) {
    session().setBrush(text(kind, length), radius, strength, symmetry);
}
EXPORT(en_pick) int32_t en_pick(float x, float y) { return answer(session().pick(x, y)); }
EXPORT(en_sculptBegin) int32_t en_sculptBegin(float x, float y, float pressure) { return session().sculptBegin(x, y, pressure); }
EXPORT(en_sculptMove) void en_sculptMove(float x, float y, float pressure) { session().sculptMove(x, y, pressure); }
EXPORT(en_sculptEnd) int32_t en_sculptEnd() { return answer(session().sculptEnd()); }
EXPORT(en_sculptCancel) void en_sculptCancel() { session().sculptCancel(); }
EXPORT(en_orbit) void en_orbit(float dx, float dy) { session().orbit(dx, dy); }
EXPORT(en_pan) void en_pan(float dx, float dy) { session().pan(dx, dy); }
EXPORT(en_zoom) void en_zoom(float factor) { session().zoom(factor); }
EXPORT(en_cameraJson) void en_cameraJson() { g_text = session().cameraJson(); }
EXPORT(en_projectJson) int32_t en_projectJson() { return answer(session().projectJson()); }
EXPORT(en_meshJson) int32_t en_meshJson(const char* id, uint32_t idLength) {
    return answer(session().meshJson(text(id, idLength)));
}
EXPORT(en_undo) int32_t en_undo() { return session().undo(); }
EXPORT(en_redo) int32_t en_redo() { return session().redo(); }

EXPORT(en_sceneGeneration) uint32_t en_sceneGeneration() { return session().sceneGeneration(); }
EXPORT(en_objectCount) uint32_t en_objectCount() { return uint32_t(session().objects().size()); }
EXPORT(en_objectView) const ObjectView* en_objectView(uint32_t index) {
    const EngineObject& o = session().objects().at(index);
    const RenderGeometry& g = o.render;
    g_view = {};
    g_view.vertices = address(g.vertices.data());
    g_view.vertexCount = uint32_t(g.vertexCount());
    g_view.indices = g.indices.empty() ? 0 : address(g.indices.data());
    g_view.indexCount = uint32_t(g.indices.size());
    g_view.upload = uint32_t(g.upload);
    g_view.firstVertex = g.firstVertex;
    g_view.endVertex = g.endVertex;
    g_view.smooth = g.smooth;
    g_view.serial = o.serial;
    for (int k = 0; k < 3; ++k) {
        g_view.boundsMin[k] = o.worldBounds.min[k];
        g_view.boundsMax[k] = o.worldBounds.max[k];
    }
    g_view.record = o.record;
    return &g_view;
}
EXPORT(en_objectUploaded) void en_objectUploaded(uint32_t index) { session().objects().at(index).render.uploaded(); }
EXPORT(en_objectId) void en_objectId(uint32_t index) { g_text = session().objects().at(index).id; }

EXPORT(en_frameRecord) const FrameRecord* en_frameRecord(int32_t encodeSrgb) {
    g_frame = session().frameRecord(encodeSrgb != 0);
    return &g_frame;
}
EXPORT(en_envBrdfLut) const float* en_envBrdfLut() {
    if (g_lut.empty()) g_lut = computeEnvBrdfLut();
    return g_lut.data();
}
// Every level of the prefiltered studio sky (EnvironmentCube's layout), computed on the first call.
EXPORT(en_environmentCube) const float* en_environmentCube() {
    if (g_cube.texels.empty()) g_cube = prefilteredEnvironment(studioSky);
    return g_cube.texels.data();
}
// The constants the page's shaders share with this module, as JSON text: the page's test compares them
// with its own table.
EXPORT(en_renderConstants) void en_renderConstants() { g_text = renderConstantsJson(); }
// Where the fields of the object view and of the object record sit (bytes from the start, and the whole
// size), as JSON text: the page reads both out of this module's memory, and its test compares its own
// offsets with these.
EXPORT(en_recordLayouts) void en_recordLayouts() {
    std::string out;
    auto field = [&](const char* name, size_t offset) {
        out += out.back() == '{' ? "\"" : ",\"";
        out += name;
        out += "\":";
        out += std::to_string(offset);
    };
    out = "{\"objectView\":{";
    field("vertices", offsetof(ObjectView, vertices));
    field("vertexCount", offsetof(ObjectView, vertexCount));
    field("indices", offsetof(ObjectView, indices));
    field("indexCount", offsetof(ObjectView, indexCount));
    field("upload", offsetof(ObjectView, upload));
    field("firstVertex", offsetof(ObjectView, firstVertex));
    field("endVertex", offsetof(ObjectView, endVertex));
    field("smooth", offsetof(ObjectView, smooth));
    field("serial", offsetof(ObjectView, serial));
    field("boundsMin", offsetof(ObjectView, boundsMin));
    field("boundsMax", offsetof(ObjectView, boundsMax));
    field("record", offsetof(ObjectView, record));
    field("bytes", sizeof(ObjectView));
    out += "},\"objectRecord\":{";
    field("model", offsetof(ObjectRecord, model));
    field("normalMatrix", offsetof(ObjectRecord, normalMatrix));
    field("baseColor", offsetof(ObjectRecord, baseColor));
    field("surface", offsetof(ObjectRecord, surface));
    field("bytes", sizeof(ObjectRecord));
    out += "}}";
    g_text = std::move(out);
}
EXPORT(en_gridVertices) const float* en_gridVertices() {
    if (g_grid.empty()) g_grid = gridLineVertices();
    return g_grid.data();
}
EXPORT(en_gridVertexCount) uint32_t en_gridVertexCount() {
    if (g_grid.empty()) g_grid = gridLineVertices();
    return uint32_t(g_grid.size() / 7);
}
