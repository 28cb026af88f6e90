/*
 * Turns rays, taps and rectangles in the viewport into answers and selections. The selecting calls
 * work out what was hit, change a copy of the document's selection and hand that copy to
 * setSelection. Object picking and the object rectangle look at the display scene, previews
 * included, and must sync the cache to that same scene before they read its entries. The element
 * calls use the active object's base mesh in the committed scene instead, and they set or drop the
 * engine's remembered vertex along with the selection.
 */
#include "core/engine/PickingCalls.h"

#include <cmath>
#include <vector>

#include "core/document/JSONFields.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

EngineError error(std::string key, std::vector<std::string> args = {}) { return EngineError{std::move(key), std::move(args)}; }

// A vector argument: the default when absent, a zero vector when it does not hold exactly 3 numbers.
Vec3d vectorArgument(const std::optional<std::vector<double>>& value, Vec3d fallback) {
    // Only an absent argument takes the fallback. A list of 2 numbers gives the zero vector, so a
    // malformed direction is not quietly replaced by the default one.
    if (!value) return fallback;
    if (value->size() != 3) return {};
    return {(*value)[0], (*value)[1], (*value)[2]};
}

double number(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* v = presentMember(object, key);
    return v && v->IsNumber() ? v->GetDouble() : 0;
}

// All or nothing: [1, "a", 3] reads as the zero vector and not as (1, 0, 3).
Vec3d vector3(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* v = presentMember(object, key);
    if (!v || !v->IsArray() || v->Size() != 3) return {};
    Vec3d out;
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        if (!(*v)[i].IsNumber()) return {};
        out[int(i)] = (*v)[i].GetDouble();
    }
    return out;
}

// The object being edited: the active object while an element mode is on.
struct Edited {
    // Points into the document's scene, so it holds only as long as that scene's object list is
    // left alone; changing the selection does not disturb it.
    const SceneObject* object = nullptr;
    ElementMode mode = ElementMode::vertex;
    Mat4 world;
};

// None in object mode, without an active object, or when the active id is not in the scene. The
// first test also guards the dereference of the element mode in the last line. The matrix comes
// from the committed scene, so a preview transform does not shift where taps land.
std::optional<Edited> editedObject(const Document& document) {
    if (document.editMode().isObject() || !document.selection().active) return std::nullopt;
    const SceneObject* object = document.scene().find(*document.selection().active);
    if (!object) return std::nullopt;
    return Edited{object, *document.editMode().element, document.scene().worldMatrix(object->id)};
}

// Counts only the set that belongs to the mode; elements of the other two kinds are left out of
// the number.
size_t countInMode(const MeshSelection& selection, ElementMode mode) {
    switch (mode) {
        case ElementMode::vertex: return selection.vertices.size();
        case ElementMode::edge: return selection.edges.size();
        case ElementMode::face: return selection.faces.size();
    }
    return 0;
}

// The cleared flag is written only when true: it tells a miss that emptied the selection from a
// miss that changed nothing.
Reply noHit(bool cleared = false) {
    JSONValue fields = JSONValue::object();
    if (cleared) fields.set("cleared", true);
    fields.set("hit", nullptr);
    return Reply::ok(std::move(fields));
}

// The two numbers differ when a selection is extended: with 2 objects selected and 3 found, one of
// them already selected, found is 3 and count is 4.
Reply countReply(size_t count, std::optional<size_t> found = std::nullopt) {
    JSONValue fields = JSONValue::object();
    fields.set("count", count);
    if (found) fields.set("found", *found);
    return Reply::ok(std::move(fields));
}

// Adds the element, or with toggle removes it when already there; true when it ends selected.
template <class Set, class T>
bool addOrToggle(Set& set, const T& element, bool toggle) {
    // erase returns how many elements it removed, so a present element takes this exit and an
    // absent one goes on to be inserted. Without toggle, inserting a present element changes
    // nothing and still reports it as selected.
    if (toggle && set.erase(element)) return false;
    set.insert(element);
    return true;
}

template <class Set>
void join(Set& into, const Set& from) {
    into.insert(from.begin(), from.end());
}

// The object-mode half of boxSelectCall. Display scene, cache and lookup have to be prepared in
// this order, because the loop reads cache entries by id and matrices by scene index.
CallResult boxSelectObjects(EngineDocument* engine, const PickCamera& camera, const ScreenRect& rect, bool extend) {
    Document& document = engine->document;
    const DisplayScene display(document);
    engine->syncCache(display.scene());
    const SceneLookup lookup(display.scene());
    std::vector<ObjectID> found;
    for (size_t i = 0; i < display.scene().objects.size(); ++i) {
        const SceneObject& object = display.scene().objects[i];
        // like selecting everything, the rectangle leaves hidden and locked objects alone
        if (!object.isVisible || object.isLocked) continue;
        const BoundingBox& box = engine->cache.at(object.id).worldBounds(lookup.worldMatrix(i));
        // The test uses the world box of the evaluated mesh and not its triangles, so the
        // rectangle can catch an object by an empty corner of its box.
        if (boxOverlapsRect(camera, box, rect)) found.push_back(object.id);
    }
    Selection selection = document.selection();
    // Extending adds to the objects and leaves the active one as it was. Otherwise the selection
    // starts from nothing, which also drops selected elements, and the last object found in scene
    // order becomes active; an empty rectangle therefore leaves no active object.
    if (extend) {
        selection.objects.insert(found.begin(), found.end());
    } else {
        selection = Selection{};
        selection.objects.insert(found.begin(), found.end());
        if (!found.empty()) selection.active = found.back();
    }
    document.setSelection(std::move(selection));
    return countReply(document.selection().objects.size(), found.size());
}

}  // namespace

std::optional<PickCamera> decodePickCamera(std::string_view text) {
    rapidjson::Document json;
    if (!json::parse(text, json) || !json.IsObject()) return std::nullopt;
    PickCamera camera;
    if (const rapidjson::Value* m = presentMember(json, "viewProj"); m && m->IsArray() && m->Size() == 16) {
        // The numbers go to a local array first, so that one bad entry among the 16 leaves the
        // camera without a matrix and not with a partly filled one. Once an entry fails the test,
        // the rest are not read, as GetDouble may be called on numbers only.
        std::array<double, 16> values{};
        bool numbers = true;
        for (rapidjson::SizeType i = 0; i < 16; ++i) {
            numbers &= (*m)[i].IsNumber();
            if (numbers) values[i] = (*m)[i].GetDouble();
        }
        if (numbers) camera.viewProj = values;
    }
    camera.width = number(json, "width");
    camera.height = number(json, "height");
    camera.eye = vector3(json, "eye");
    camera.forward = vector3(json, "forward");
    const rapidjson::Value* ortho = presentMember(json, "ortho");
    // Only a JSON true switches this on; the number 1 reads as false.
    camera.ortho = ortho && ortho->IsBool() && ortho->GetBool();
    camera.orthoBack = number(json, "orthoBack");
    camera.rayOrigin = vector3(json, "rayOrigin");
    camera.rayDirection = vector3(json, "rayDirection");
    return camera;
}

// Tests the ray against the evaluated meshes of the visible objects and keeps the nearest hit.
// Nothing is selected here; the caller gets the id and decides what to do with it.
CallResult pickCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    const std::optional<Ray> ray =
        normalizedRay(vectorArgument(args.origin, {0, 0, 0}), vectorArgument(args.direction, {0, 0, -1}));
    if (!ray) return Reply::text("null");
    const DisplayScene display(engine->document);
    engine->syncCache(display.scene());
    const SceneLookup lookup(display.scene());
    const SceneObject* best = nullptr;
    double bestDistance = 0;
    for (size_t i = 0; i < display.scene().objects.size(); ++i) {
        const SceneObject& object = display.scene().objects[i];
        if (!object.isVisible) continue;  // locked objects can still be picked (and then shown as locked)
        const Cached& entry = engine->cache.at(object.id);
        // An object whose evaluated mesh has no triangles offers nothing to hit, so the
        // intersection test is skipped.
        if (entry.triangles == 0) continue;
        const auto hit = intersectPlacedMesh(entry.evaluated, entry.localBounds, lookup.worldMatrix(i), *ray);
        // The comparison is strict, so of two objects hit at the same distance the earlier one in
        // scene order wins. bestDistance has no meaning until best is set, hence the test of best
        // first.
        if (hit && (!best || hit->distance < bestDistance)) {
            best = &object;
            bestDistance = hit->distance;
        }
    }
    if (!best) return Reply::text("null");
    // built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on a literal + temporary string
    std::string quoted;
    quoted.reserve(40);
    quoted += '"';
    quoted += best->id.text();
    quoted += '"';
    return Reply::text(std::move(quoted));
}

// A tap replaces the selected elements, or with extend toggles the one tapped. Without a readable
// camera or an edited object it reports no hit and leaves the selection as it is.
CallResult tapElementCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    const std::optional<PickCamera> camera = args.camera ? decodePickCamera(*args.camera) : std::nullopt;
    if (!camera) return noHit();
    const std::optional<Edited> edited = editedObject(document);
    if (!edited) return noHit();
    const bool extend = args.extend.value_or(false);
    const std::optional<TappedElement> tapped = tapElement(*camera, edited->object->mesh, edited->world, edited->mode,
                                                           args.x.value_or(0), args.y.value_or(0), args.density.value_or(1));
    Selection selection = document.selection();
    if (!tapped) {
        // A miss while extending keeps what was gathered so far, and with nothing selected there
        // is nothing to clear. Only the remaining case empties the elements and reports cleared;
        // objects and the active object stay selected.
        if (extend || selection.elements.empty()) return noHit();
        selection.elements = {};
        document.setSelection(std::move(selection));
        engine->lastPickedVertex.reset();
        return noHit(true);
    }
    MeshSelection& elements = selection.elements;
    // Clearing first means that tapping an already selected element without extend leaves that one
    // element selected and does not switch it off.
    if (!extend) elements = {};
    bool selected = false;
    const char* kind = "";
    switch (tapped->mode) {
        case ElementMode::vertex:
            selected = addOrToggle(elements.vertices, tapped->vertex, extend);
            kind = "vertex";
            break;
        case ElementMode::edge:
            selected = addOrToggle(elements.edges, tapped->edge, extend);
            kind = "edge";
            break;
        case ElementMode::face:
            selected = addOrToggle(elements.faces, tapped->face, extend);
            kind = "face";
            break;
    }
    // the tapped edge was found in the edited mesh: the document need not look for it again
    document.setSelection(std::move(selection),
                          tapped->mode == ElementMode::edge ? std::optional<EdgeKey>(tapped->edge) : std::nullopt);
    // the remembered element is a vertex: the overlay marks the last tapped one among the selected dots
    if (selected && tapped->mode == ElementMode::vertex) engine->lastPickedVertex = tapped->vertex;
    else engine->lastPickedVertex.reset();
    JSONValue fields = JSONValue::object();
    // Counted after setSelection, from what the document now holds. Extending onto one of 3
    // selected vertices removes it: count is 2 while hit still says vertex.
    fields.set("count", countInMode(document.selection().elements, edited->mode));
    fields.set("hit", kind);
    return Reply::ok(std::move(fields));
}

CallResult boxSelectCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    const std::optional<PickCamera> camera = args.camera ? decodePickCamera(*args.camera) : std::nullopt;
    if (!camera) return countReply(0);
    const ScreenRect rect{args.x0.value_or(0), args.y0.value_or(0), args.x1.value_or(0), args.y1.value_or(0)};
    const bool extend = args.extend.value_or(false);
    if (document.editMode().isObject()) return boxSelectObjects(engine, *camera, rect, extend);

    const std::optional<Edited> edited = editedObject(document);
    if (!edited) return countReply(0);
    // From here on the rectangle works on elements of the edited mesh, in the kind of the current
    // mode.
    MeshSelection inside = elementsInRect(*camera, edited->object->mesh, edited->world, edited->mode, rect);
    Selection selection = document.selection();
    if (extend) {
        // A union and not a toggle: elements inside the rectangle that were already selected stay
        // selected.
        join(selection.elements.vertices, inside.vertices);
        join(selection.elements.edges, inside.edges);
        join(selection.elements.faces, inside.faces);
    } else {
        selection.elements = std::move(inside);
    }
    // Has to run before setSelection, while the document still holds the old elements to compare
    // with. The remembered vertex survives when the rectangle changes nothing.
    if (!(selection.elements == document.selection().elements)) engine->lastPickedVertex.reset();
    document.setSelection(std::move(selection));
    return countReply(countInMode(document.selection().elements, edited->mode));
}

CallResult selectLinkedCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    Document& document = engine->document;
    const std::optional<Edited> edited = editedObject(document);
    if (!edited) return error("edit.linkedNeedsSelection");
    const Mesh& mesh = edited->object->mesh;
    // Whatever kind of element is selected is reduced to its vertices, which serve as starting
    // points. An empty set gives the same error as having no edited object.
    const std::set<VertexIndex> seeds = document.selection().elements.affectedVertices(mesh);
    if (seeds.empty()) return error("edit.linkedNeedsSelection");
    Selection selection = document.selection();
    // The connected vertices are turned back into elements of the current mode, so the result
    // replaces the old elements in the kind being edited.
    selection.elements = MeshSelection::fromVertices(linkedVertices(mesh, seeds), edited->mode, mesh);
    if (!(selection.elements == document.selection().elements)) engine->lastPickedVertex.reset();
    document.setSelection(std::move(selection));
    return Reply::ok();
}

// Needs no edit mode: the elements are emptied in object mode too, while the selected objects and
// the active one are kept.
CallResult selectNoElementsCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    Document& document = engine->document;
    Selection selection = document.selection();
    selection.elements = {};
    document.setSelection(std::move(selection));
    engine->lastPickedVertex.reset();
    return Reply::ok();
}

}  // namespace glyptane
