/*
 * Answers viewers' questions about the document as JSON text and, for geometry, as raw 4-byte
 * arrays. Most calls start by building a View, which chooses the display scene and syncs the cache
 * to it, and only then read entries by id or matrices by index. The calls leave the document
 * unchanged and write only to the object cache and the overlay cache. The state call lists
 * committed objects, while measurements, render lists and meshes follow the display scene,
 * previews included. The overlay is made from the base mesh and so does without the object cache.
 */
#include "core/engine/StateCalls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/document/ModifierJSON.h"
#include "core/document/ProjectFile.h"
#include "core/engine/EngineDocument.h"
#include "geometry/MeshTopology.h"

namespace glyptane {

namespace {

void appendVec3(std::string& out, Vec3 v) {
    out.push_back('[');
    json::appendFloat(out, v.x);
    out.push_back(',');
    json::appendFloat(out, v.y);
    out.push_back(',');
    json::appendFloat(out, v.z);
    out.push_back(']');
}

// An empty box has no meaningful corners, so it is written as null; callers that pass on a box
// need no test of their own.
void appendBox(std::string& out, const BoundingBox& box) {
    if (box.isEmpty()) {
        out += "null";
        return;
    }
    out += "{\"max\":";
    appendVec3(out, box.max);
    out += ",\"min\":";
    appendVec3(out, box.min);
    out.push_back('}');
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

void appendId(std::string& out, const ObjectID& id) {
    out.push_back('"');
    out += id.text();
    out.push_back('"');
}

void appendOptionalId(std::string& out, const std::optional<ObjectID>& id) {
    if (id) appendId(out, *id);
    else out += "null";
}

// Writes the 16 values in the order they are stored, with no transposing.
void appendMatrix(std::string& out, const Mat4& m) {
    out.push_back('[');
    for (int i = 0; i < 16; ++i) {
        if (i) out.push_back(',');
        json::appendFloat(out, m.m[size_t(i)]);
    }
    out.push_back(']');
}

// "[a, b, c]": the counts of mesh and overlay
void appendCounts(std::string& out, std::initializer_list<size_t> counts) {
    out.push_back('[');
    bool first = true;
    for (size_t c : counts) {
        if (!first) out += ", ";
        first = false;
        json::appendInteger(out, int64_t(c));
    }
    out.push_back(']');
}

// Appends the values as raw memory with no length or separator, so a reader depends on the counts
// in the JSON and on the order of the calls.
template <class T>
void appendBytes(std::vector<uint8_t>& out, const std::vector<T>& values) {
    // wasm32 and the native targets are little-endian, so the arrays are copied as they lie in memory
    static_assert(sizeof(T) == 4);
    const size_t at = out.size();
    out.resize(at + values.size() * sizeof(T));
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // 0 bytes.
    if (!values.empty()) std::memcpy(out.data() + at, values.data(), values.size() * sizeof(T));
}

// The display scene with the cache synchronised to it and an index over it.
struct View {
    // Has to be declared before lookup: members are initialised in declaration order, and lookup
    // is built over this scene.
    DisplayScene display;
    SceneLookup lookup;

    explicit View(EngineDocument& engine) : display(engine.document), lookup(display.scene()) {
        engine.syncCache(display.scene());
    }
    const Scene& scene() const { return display.scene(); }
};

// at() throws for an id without an entry, so pass only ids of the scene the View was built for.
Cached& entryOf(EngineDocument& engine, const ObjectID& id) { return engine.cache.at(id); }

// The world box of the evaluated meshes of the objects at the indices.
template <class Indices>
BoundingBox unionOfWorldBoxes(EngineDocument& engine, const View& view, const Indices& indices) {
    // Starts empty and stays empty when there are no indices. An index given twice does no harm,
    // since the union does not change.
    BoundingBox box;
    for (size_t i : indices) {
        const SceneObject& object = view.scene().objects[i];
        box.include(entryOf(engine, object.id).worldBounds(view.lookup.worldMatrix(i)));
    }
    return box;
}

// Looks at the object's own flag only; a hidden parent does not remove its children from this
// list.
std::vector<size_t> visibleIndices(const Scene& scene) {
    std::vector<size_t> out;
    for (size_t i = 0; i < scene.objects.size(); ++i)
        if (scene.objects[i].isVisible) out.push_back(i);
    return out;
}

std::optional<ObjectID> parseId(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ObjectID::parse(*text);
}

// The world-space box of the affected vertices of the active object's base mesh, in an edit mode.
BoundingBox affectedWorldBox(const Document& document, const View& view) {
    // The empty box is also the answer in object mode, without an active object and with nothing
    // selected. boundsCall takes it as the sign to measure objects instead.
    BoundingBox box;
    if (document.editMode().isObject() || !document.selection().active) return box;
    auto index = view.lookup.indexOf(*document.selection().active);
    if (!index) return box;
    const Mesh& mesh = view.scene().objects[*index].mesh;
    const Mat4 world = view.lookup.worldMatrix(*index);
    for (VertexIndex v : document.selection().elements.affectedVertices(mesh))
        box.include(world.transformPoint(Vec3d(mesh.positions()[size_t(v)])).toFloat());
    return box;
}

// The keys are written by hand in alphabetical order, nested material included; a new field
// belongs at its place in that order.
void appendObjectState(std::string& out, const SceneObject& object, int64_t geometryRevision) {
    out += "{\"geometryRevision\":";
    json::appendInteger(out, geometryRevision);
    out += ",\"id\":";
    appendId(out, object.id);
    out += ",\"kind\":";
    if (object.primitiveKind) json::appendString(out, primitiveKindName(*object.primitiveKind));
    else out += "null";
    out += ",\"locked\":";
    appendBool(out, object.isLocked);
    const Material& m = object.material;
    out += ",\"material\":{\"color\":[";
    json::appendFloat(out, m.baseColor.r);
    out.push_back(',');
    json::appendFloat(out, m.baseColor.g);
    out.push_back(',');
    json::appendFloat(out, m.baseColor.b);
    out.push_back(',');
    json::appendFloat(out, m.baseColor.a);
    out += "],\"metallic\":";
    json::appendFloat(out, m.metallic);
    out += ",\"name\":";
    json::appendString(out, m.name);
    out += ",\"roughness\":";
    json::appendFloat(out, m.roughness);
    out += "},\"modifiers\":[";
    for (size_t i = 0; i < object.modifiers.size(); ++i) {
        if (i) out.push_back(',');
        modifierEntryJSON(object.modifiers[i]).writeTo(out);
    }
    out += "],\"name\":";
    json::appendString(out, object.name);
    out += ",\"parent\":";
    appendOptionalId(out, object.parent);
    out += ",\"position\":";
    appendVec3(out, object.transform.position);
    out += ",\"rotation\":";
    appendVec3(out, eulerDegrees(object.transform.rotation));
    out += ",\"scale\":";
    appendVec3(out, object.transform.scale);
    out += ",\"smooth\":";
    appendBool(out, object.mesh.smoothShading());
    out += ",\"visible\":";
    appendBool(out, object.isVisible);
    out.push_back('}');
}

// The back of the stack is the entry that would be undone or redone next, and an empty stack gives
// null.
void appendLabel(std::string& out, const UndoStack& stack) {
    if (stack.empty()) out += "null";
    else json::appendString(out, stack.back().label);
}

}  // namespace

// Splits the rotation into angles about x, y and z for a matrix that is the product X times Y
// times Z. There the entry at row 0, column 2 is the sine of the y angle, and the other two angles
// follow from ratios in which the cosine of y cancels. A quarter turn about z has 0 there and
// gives (0, 0, 90).
Vec3 eulerDegrees(const Quaternion& rotation) {
    const Mat4 r = rotationMatrix(rotation);
    const double m02 = r(0, 2);
    double rx, ry, rz;
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    ry = std::asin(std::clamp(m02, -1.0, 1.0));
    // Near 90 degrees about y that cosine approaches 0 and the ratios lose their meaning. The x
    // and z turns then share one axis, so the whole turn is given to x and z is set to 0: a
    // quarter turn about y gives (0, 90, 0).
    if (std::fabs(m02) < 0.99999) {
        rx = std::atan2(-r(1, 2), r(2, 2));
        rz = std::atan2(-r(0, 1), r(0, 0));
    } else {
        rz = 0;
        rx = std::atan2(r(2, 1), r(1, 1));
    }
    constexpr float kDegrees = 57.29578f;
    return {float(rx) * kDegrees, float(ry) * kDegrees, float(rz) * kDegrees};
}

// Rounds to one decimal and drops a zero fraction: 12.34 becomes 123 tenths and reads 12.3, while
// 11.98 becomes 120 tenths and reads 12. Values that are not finite read 0.
std::string summaryNumber(double value) {
    if (!std::isfinite(value)) return "0";
    const double tenths = std::round(value * 10);
    std::string out;
    if (std::fmod(tenths, 10) == 0) {
        json::appendInteger(out, int64_t(tenths / 10));  // whole: no fraction, and never "-0"
        return out;
    }
    // The sign is written separately because the whole part can be 0 and would lose it: -0.52
    // becomes -5 tenths and must read -0.5.
    if (tenths < 0) out.push_back('-');
    const double magnitude = std::fabs(tenths);
    json::appendInteger(out, int64_t(magnitude / 10));
    out.push_back('.');
    json::appendInteger(out, int64_t(std::fmod(magnitude, 10)));
    return out;
}

// Two scenes are in play: the object list comes from the committed scene, while the active
// object's dimensions and the pivot come from the display scene. During a preview the pivot
// therefore follows the drag while the listed positions stay put.
CallResult stateCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    View view(*engine);
    const Document& document = engine->document;
    const Selection& selection = document.selection();
    const Scene& scene = document.scene();

    std::string out;
    out.reserve(256 + scene.objects.size() * 400);
    out += "{\"active\":";
    // An active id that is not in the scene is reported as null, and activeInfo is then left out.
    const std::optional<size_t> activeIndex = selection.active ? view.lookup.indexOf(*selection.active) : std::nullopt;
    appendOptionalId(out, activeIndex ? selection.active : std::nullopt);
    if (activeIndex) {
        Cached& entry = entryOf(*engine, *selection.active);
        out += ",\"activeInfo\":{\"dimensions\":";
        appendVec3(out, entry.worldBounds(view.lookup.worldMatrix(*activeIndex)).size());
        out += ",\"triangles\":";
        json::appendInteger(out, int64_t(entry.triangles));
        out.push_back('}');
    }
    out += ",\"canRedo\":";
    appendBool(out, !document.redoStack().empty());
    out += ",\"canUndo\":";
    appendBool(out, !document.undoStack().empty());
    out += ",\"editMode\":";
    json::appendString(out, document.editMode().text());

    std::optional<Vec3> pivot;
    if (!document.editMode().isObject() && activeIndex) {
        const Mesh& mesh = view.scene().objects[*activeIndex].mesh;
        const MeshSelection& elements = selection.elements;
        const std::set<VertexIndex> affected = elements.affectedVertices(mesh);
        const MeshTopology topology(mesh);
        size_t edges = 0;
        // An edge counts when both its ends are affected or when it is selected itself. With a
        // quad's four corners affected its 4 edges count, even if none of them is in the edge set.
        for (EdgeKey edge : topology.edges)
            if ((affected.contains(edge.a) && affected.contains(edge.b)) || elements.edges.contains(edge)) ++edges;
        out += ",\"elements\":{\"edges\":";
        json::appendInteger(out, int64_t(edges));
        out += ",\"faces\":";
        json::appendInteger(out, int64_t(elements.selectedFaces(mesh).size()));
        out += ",\"totalEdges\":";
        json::appendInteger(out, int64_t(topology.edges.size()));
        out += ",\"totalFaces\":";
        json::appendInteger(out, int64_t(mesh.faceCount()));
        out += ",\"totalVertices\":";
        json::appendInteger(out, int64_t(mesh.vertexCount()));
        out += ",\"vertices\":";
        json::appendInteger(out, int64_t(affected.size()));
        out.push_back('}');
        // The pivot is the mean of the affected vertices, taken in object space and then moved to
        // the world: (0, 0, 0), (2, 0, 0) and (1, 3, 0) average to (1, 1, 0). The test avoids
        // dividing by 0 and leaves the pivot null.
        if (!affected.empty()) {
            Vec3d sum;
            for (VertexIndex v : affected) sum += Vec3d(mesh.positions()[size_t(v)]);
            pivot = view.lookup.worldMatrix(*activeIndex).transformPoint(sum / double(affected.size())).toFloat();
        }
    } else if (document.editMode().isObject()) {
        // In object mode the pivot is the centre of the box around the selected objects, hidden
        // ones included; ids that are not in the scene are passed over.
        std::vector<size_t> selected;
        for (const ObjectID& id : selection.objects)
            if (auto i = view.lookup.indexOf(id)) selected.push_back(*i);
        const BoundingBox box = unionOfWorldBoxes(*engine, view, selected);
        if (!box.isEmpty()) pivot = box.center();
    }

    out += ",\"objects\":[";
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        if (i) out.push_back(',');
        const SceneObject& object = scene.objects[i];
        // Uses find and not at, because this loop runs over the committed scene while the cache
        // was synced to the display scene; an object without an entry reports revision 0.
        auto entry = engine->cache.find(object.id);
        appendObjectState(out, object, entry == engine->cache.end() ? 0 : entry->second.geometryRevision);
    }
    out += "],\"pivot\":";
    if (pivot) appendVec3(out, *pivot);
    else out += "null";
    out += ",\"redoLabel\":";
    appendLabel(out, document.redoStack());
    out += ",\"revision\":";
    json::appendInteger(out, document.revision());
    out += ",\"selection\":[";
    bool first = true;
    // Walks the scene and not the selected set, so the ids come out in scene order and ids without
    // an object are left out.
    for (const SceneObject& object : scene.objects) {
        if (!selection.objects.contains(object.id)) continue;
        if (!first) out.push_back(',');
        first = false;
        appendId(out, object.id);
    }
    out += "],\"undoLabel\":";
    appendLabel(out, document.undoStack());
    out.push_back('}');
    return Reply::text(std::move(out));
}

CallResult renderListCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    View view(*engine);
    const Document& document = engine->document;
    const Selection& selection = document.selection();
    const std::optional<ObjectID> edited =
        document.editMode().isObject() ? std::nullopt : selection.active;
    const std::vector<size_t> visible = visibleIndices(view.scene());

    // Collected in a string of its own, because bounds stands first in the reply but is known only
    // after the loop.
    std::string objects;
    objects.reserve(visible.size() * 300);
    BoundingBox bounds;
    for (size_t k = 0; k < visible.size(); ++k) {
        const size_t i = visible[k];
        const SceneObject& object = view.scene().objects[i];
        Cached& entry = entryOf(*engine, object.id);
        const Mat4 world = view.lookup.worldMatrix(i);
        bounds.include(entry.worldBounds(world));
        if (k) objects.push_back(',');
        objects += "{\"active\":";
        appendBool(objects, selection.active == object.id);
        const ColorRGBA& c = object.material.baseColor;
        objects += ",\"color\":[";
        json::appendFloat(objects, c.r);
        objects.push_back(',');
        json::appendFloat(objects, c.g);
        objects.push_back(',');
        json::appendFloat(objects, c.b);
        objects.push_back(',');
        json::appendFloat(objects, c.a);
        objects += "],\"empty\":";
        appendBool(objects, entry.triangles == 0);
        objects += ",\"geometryRevision\":";
        // Changes when the geometry is evaluated again, not when the object merely moves; movement
        // shows in the matrix alone.
        json::appendInteger(objects, entry.geometryRevision);
        objects += ",\"id\":";
        appendId(objects, object.id);
        objects += ",\"matrix\":";
        appendMatrix(objects, world);
        objects += ",\"metallic\":";
        json::appendFloat(objects, object.material.metallic);
        objects += ",\"roughness\":";
        json::appendFloat(objects, object.material.roughness);
        objects += ",\"selected\":";
        // In an edit mode the edited object is reported as not selected, although it may be in the
        // selection; its active flag still marks it.
        appendBool(objects, selection.objects.contains(object.id) && edited != object.id);
        objects.push_back('}');
    }
    std::string out = "{\"bounds\":";
    appendBox(out, bounds);
    out += ",\"objects\":[";
    out += objects;
    out += "]}";
    return Reply::text(std::move(out));
}

// Describes the visible objects in short lines of text, with totals beside them. Sizes and
// positions come from the world boxes of the evaluated meshes, so modifiers and previews count.
CallResult summaryCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    View view(*engine);
    const Scene& scene = view.scene();
    const Selection& selection = engine->document.selection();
    const std::vector<size_t> visible = visibleIndices(scene);

    BoundingBox all;
    size_t triangles = 0;
    std::string text;
    size_t lines = 0;
    for (size_t i : visible) {
        const SceneObject& object = scene.objects[i];
        Cached& entry = entryOf(*engine, object.id);
        const BoundingBox& box = entry.worldBounds(view.lookup.worldMatrix(i));
        all.include(box);
        triangles += entry.triangles;
        // The text stops after 20 lines, but the totals above are already added: 25 visible
        // objects give 20 lines and the triangles of 25.
        if (lines == 20) continue;
        if (lines++) text.push_back('\n');
        const Vec3 size = box.size();
        const Vec3 centre = box.center();
        // An object named Part without a primitive kind, whose box runs from (0, 0, 0) to (10, 20,
        // 5), reads: Part (mesh, 10×20×5 mm at 5, 10, 2.5). The two escaped bytes are the
        // multiplication sign in UTF-8.
        text += object.name + " (" +
                std::string(object.primitiveKind ? primitiveKindName(*object.primitiveKind) : "mesh") + ", " +
                summaryNumber(size.x) + "\xC3\x97" + summaryNumber(size.y) + "\xC3\x97" + summaryNumber(size.z) +
                " mm at " + summaryNumber(centre.x) + ", " + summaryNumber(centre.y) + ", " +
                summaryNumber(centre.z) + ")";
    }
    if (visible.empty()) text = "(empty scene)";

    std::optional<std::string> selectedName;
    // A name is given only when exactly one object is selected; with none or several it stays
    // null.
    if (selection.objects.size() == 1)
        if (const SceneObject* object = scene.find(*selection.objects.begin())) selectedName = object->name;

    std::string out = "{\"objects\":";
    // Counts hidden objects too, unlike visibleObjects and the triangle total.
    json::appendInteger(out, int64_t(scene.objects.size()));
    out += ",\"selectedName\":";
    if (selectedName) json::appendString(out, *selectedName);
    else out += "null";
    out += ",\"selectedObjects\":";
    json::appendInteger(out, int64_t(selection.objects.size()));
    out += ",\"size\":";
    if (all.isEmpty()) out += "null";
    else appendVec3(out, all.size());
    out += ",\"text\":";
    json::appendString(out, text);
    out += ",\"triangles\":";
    json::appendInteger(out, int64_t(triangles));
    out += ",\"visibleObjects\":";
    json::appendInteger(out, int64_t(visible.size()));
    out.push_back('}');
    return Reply::text(std::move(out));
}

// Measures the affected elements if asked to, else the named objects, else the visible ones. A
// request for elements that finds none falls through to the objects.
CallResult boundsCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    View view(*engine);
    BoundingBox box;
    if (args.elements.value_or(false)) box = affectedWorldBox(engine->document, view);
    if (box.isEmpty()) {
        std::vector<size_t> indices;
        // An empty list counts as no list. Ids that do not parse or are not in the scene are
        // skipped; if none is left the answer is null and not the box of the visible objects. A
        // named object is measured even when hidden.
        if (args.ids && !args.ids->empty()) {
            for (const std::string& text : *args.ids)
                if (auto id = ObjectID::parse(text))
                    if (auto i = view.lookup.indexOf(*id)) indices.push_back(*i);
        } else {
            indices = visibleIndices(view.scene());
        }
        box = unionOfWorldBoxes(*engine, view, indices);
    }
    std::string out;
    appendBox(out, box);
    return Reply::text(std::move(out));
}

CallResult meshCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    View view(*engine);
    const std::optional<ObjectID> id = parseId(args.id);
    // The lookup comes first so that entryOf is asked only for an id the synced cache holds.
    if (!id || !view.lookup.indexOf(*id)) return Reply::text("null");
    const RenderMesh& render = renderMeshOf(entryOf(*engine, *id));
    Reply reply;
    reply.json = "{\"counts\":";
    // The order is render vertices, render indices, hull vertices, hull indices. A flat-shaded
    // cube of 12 triangles gives [36, 36, 8, 36].
    appendCounts(reply.json, {render.positions.size() / 3, render.indices.size(), render.hullPositions.size() / 3,
                              render.hullIndices.size()});
    reply.json.push_back('}');
    reply.bytes.reserve(4 * (render.positions.size() + render.normals.size() + render.indices.size() +
                             render.hullPositions.size() + render.hullNormals.size() + render.hullIndices.size()));
    // The arrays follow one another without gaps, and a reader finds each by adding up the counts,
    // so this order is part of the format. The same cube takes 108 + 108 + 36 + 24 + 24 + 36
    // values, or 1344 bytes.
    appendBytes(reply.bytes, render.positions);
    appendBytes(reply.bytes, render.normals);
    appendBytes(reply.bytes, render.indices);
    appendBytes(reply.bytes, render.hullPositions);
    appendBytes(reply.bytes, render.hullNormals);
    appendBytes(reply.bytes, render.hullIndices);
    return reply;
}

// Gives the mesh with modifiers applied, in object space. Faces keep their full corner lists and
// are not split into triangles, unlike in meshCall.
CallResult evaluatedMeshCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    View view(*engine);
    const std::optional<ObjectID> id = parseId(args.id);
    if (!id || !view.lookup.indexOf(*id)) return Reply::text("null");
    const Mesh& mesh = entryOf(*engine, *id).evaluated;
    std::string out;
    out.reserve(32 + mesh.vertexCount() * 30 + mesh.faces().cornerCount() * 8);
    out += "{\"positions\":[";
    bool first = true;
    // Positions form one flat list, so vertex i starts at entry 3 * i; the face corners below are
    // vertex numbers and not entries of this list.
    for (const Vec3& p : mesh.positions()) {
        for (int c = 0; c < 3; ++c) {
            if (!first) out.push_back(',');
            first = false;
            json::appendFloat(out, p[c]);
        }
    }
    out += "],\"faces\":[";
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        if (f) out.push_back(',');
        out.push_back('[');
        const Face face = mesh.face(f);
        for (size_t k = 0; k < face.size(); ++k) {
            if (k) out.push_back(',');
            json::appendInteger(out, face[k]);
        }
        out.push_back(']');
    }
    out += "],\"smoothShading\":";
    appendBool(out, mesh.smoothShading());
    out.push_back('}');
    return Reply::text(std::move(out));
}

CallResult overlayCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    const Document& document = engine->document;
    const ObjectID* active = document.selection().active ? &*document.selection().active : nullptr;
    if (document.editMode().isObject() || !active) return Reply::text("null");
    DisplayScene display(document);
    SceneLookup lookup(display.scene());
    const std::optional<size_t> index = lookup.indexOf(*active);
    // A hidden object gets no overlay, even while it is being edited.
    if (!index || !display.scene().objects[*index].isVisible) return Reply::text("null");
    const Mat4 world = lookup.worldMatrix(*index);

    const double radius = args.dotRadius.value_or(1);
    // Holds what the overlay is built from. Of the matrix only the scale is included, so moving
    // the object without scaling it reuses the buffers under the same revision. The radius is kept
    // finite because a NaN equals nothing, itself included, and would defeat the comparison.
    OverlayKey key{*active,
                   display.scene().objects[*index].mesh,
                   document.selection().elements,
                   *document.editMode().element,
                   std::isfinite(radius) ? float(radius) : 1.0f,
                   worldScale(world),
                   engine->lastPickedVertex,
                   args.dark.value_or(false)};
    if (!engine->overlayCache || !(engine->overlayCache->first == key)) {
        // Built before the key is moved into the cache. The revision rises only here, so an
        // unchanged number means unchanged buffers.
        EditOverlay overlay = buildEditOverlay(key);
        overlay.revision = ++engine->overlayRevision;
        engine->overlayCache.emplace(std::move(key), std::move(overlay));
    }
    EditOverlay& overlay = engine->overlayCache->second;
    // Set on each call, since the matrix is not part of the key and may differ although the
    // buffers are reused.
    overlay.matrix = world.m;

    Reply reply;
    reply.json = "{\"revision\":";
    json::appendInteger(reply.json, overlay.revision);
    reply.json += ",\"matrix\":";
    appendMatrix(reply.json, world);
    reply.json += ",\"counts\":";
    // Vertices and indices for lines, dots and faces in turn. The colours have no count of their
    // own, although their bytes lie between the positions and the indices of each group.
    appendCounts(reply.json, {overlay.linePositions.size() / 3, overlay.lineIndices.size(),
                              overlay.dotPositions.size() / 3, overlay.dotIndices.size(),
                              overlay.facePositions.size() / 3, overlay.faceIndices.size()});
    reply.json.push_back('}');
    appendBytes(reply.bytes, overlay.linePositions);
    appendBytes(reply.bytes, overlay.lineColors);
    appendBytes(reply.bytes, overlay.lineIndices);
    appendBytes(reply.bytes, overlay.dotPositions);
    appendBytes(reply.bytes, overlay.dotColors);
    appendBytes(reply.bytes, overlay.dotIndices);
    appendBytes(reply.bytes, overlay.facePositions);
    appendBytes(reply.bytes, overlay.faceColors);
    appendBytes(reply.bytes, overlay.faceIndices);
    return reply;
}

// Writes a project whose meshes already have their modifiers applied. It starts from the display
// scene, so previews are included, and works on a copy, so the document keeps its base meshes and
// modifier lists.
CallResult renderProjectCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    View view(*engine);
    Scene scene = view.scene();
    for (SceneObject& object : scene.objects) {
        object.mesh = entryOf(*engine, object.id).evaluated;
        // The modifiers are now part of the mesh; left in the list, they would be applied a second
        // time when the project is evaluated.
        object.modifiers.clear();
    }
    const Date now = currentDate();
    const std::string file = writeProject(scene, engine->document.selection(), now, now, std::nullopt);
    Reply reply = Reply::ok();
    // The file goes out as the reply's bytes, beside a plain ok in the JSON.
    reply.bytes.assign(file.begin(), file.end());
    return reply;
}

}  // namespace glyptane
