/*
 * Turns a host's calls into changes to a list of drawn objects, strokes on their meshes and the
 * record a frame is drawn from. A pointer position becomes a ray, the nearest object hit becomes
 * the active one, and its sculpt state takes the stroke steps. Until sculptEnd commits the stroke,
 * object.mesh stays as it was before it, which is what history and cancelling rely on. active_ is
 * an index into objects_, so code that inserts, removes or reorders objects must adjust it.
 * sceneGeneration_ goes up whenever that list changes.
 */
#include "engine/session/EngineSession.h"

#include <algorithm>

#include "engine/format/de/MeshReader.h"
#include "engine/format/de/ProjectReader.h"
#include "engine/format/json/JsonWriter.h"
#include "engine/format/json/ProjectWriter.h"
#include "geometry/Uuid.h"

namespace glyptane::engine {

std::string setMeshCommandJson(std::string_view id, const Mesh& mesh) {
    std::string out;
    // A size estimate only; if the text grows longer, the string reallocates.
    out.reserve(mesh.vertexCount() * 30 + mesh.faces().cornerCount() * 8 + 96);
    out.append("{\"setMesh\":{\"_0\":{\"rawValue\":");
    json::appendString(out, id);
    out.append("},\"_1\":");
    appendMeshJson(out, mesh);
    out.append("}}");
    return out;
}

// Both sizes are at least 1, here and in resize, so the aspect ratio in openProject never divides
// by zero.
EngineSession::EngineSession(uint32_t width, uint32_t height)
    : width_(std::max<uint32_t>(width, 1)), height_(std::max<uint32_t>(height, 1)) {
    objects_.push_back(builtInSphere());
    adopt(objects_.back());
}

Status EngineSession::openProject(std::string_view text) {
    // Everything is read and built in locals first, so a failure leaves the present scene, stroke
    // and history as they were.
    auto read = readRenderProject(text);
    if (!read) return Failure{read.message()};
    RenderProject project = std::move(read).value();

    const std::vector<Matrix4> world = worldMatrices(project);
    std::vector<EngineObject> objects;
    for (size_t i = 0; i < project.objects.size(); ++i) {
        const ProjectObject& source = project.objects[i];
        if (!source.isVisible) continue;
        EngineObject object;
        object.id = source.id;
        object.world = world[i];
        object.mesh = source.mesh;
        object.material = source.material;
        // The index counts hidden objects too: if object 0 is hidden and 1 is drawn, objects[0]
        // gets projectIndex 1. projectJson needs this to put meshes back in their places.
        object.projectIndex = i;
        adopt(object);
        object.meshReplaced();
        objects.push_back(std::move(object));
    }

    active_.reset();
    history_.reset();
    objects_ = std::move(objects);
    project_ = std::move(project);
    ++sceneGeneration_;
    // Must follow the move into objects_, because sceneBox reads the boxes of the new objects.
    frameCamera(camera_, sceneBox(), float(width_) / float(height_));
    return success();
}

namespace {

// The core names objects by UUID text in upper case; its ids are accepted in either case.
std::string objectKey(std::string_view id) {
    std::string key(id);
    // Text that is no UUID stays as it is, so "SPHERE" is matched in exactly that case.
    if (auto uuid = Uuid::parse(key)) key = uuid->text();
    return key;
}

}  // namespace

// The pointer leads into the objects_ vector and must not be used after an insert, erase or
// reorder.
EngineObject* EngineSession::findObject(std::string_view id) {
    const std::string key = objectKey(id);
    for (auto& object : objects_)
        if (object.id == key) return &object;
    return nullptr;
}

void EngineSession::replaceMesh(EngineObject& object, Mesh mesh) {
    // An open stroke lives in the sculpt state, which meshReplaced drops, so forgetting the index
    // is enough and nothing needs cancelling.
    if (active_ && &objects_[*active_] == &object) active_.reset();
    object.mesh = std::move(mesh);
    object.meshReplaced();
}

Status EngineSession::setMeshJson(std::string_view id, std::string_view meshJson) {
    auto mesh = readEvaluatedMesh(meshJson);
    if (!mesh) return Failure{mesh.message()};
    // An id that is not drawn still succeeds and changes nothing, while unreadable mesh text fails
    // either way.
    if (EngineObject* object = findObject(id)) replaceMesh(*object, std::move(mesh).value());
    return success();
}

Status EngineSession::addObject(std::string_view id, size_t index, std::string_view meshJson, const Matrix4& world,
                                ProjectMaterial material) {
    if (findObject(id)) return Failure{"object " + objectKey(id) + " is drawn already"};
    auto mesh = readEvaluatedMesh(meshJson);
    if (!mesh) return Failure{mesh.message()};
    repairMaterial(material);
    EngineObject object;
    object.id = objectKey(id);
    object.world = world;
    object.mesh = std::move(mesh).value();
    object.material = std::move(material);
    adopt(object);
    object.meshReplaced();
    index = std::min(index, objects_.size());
    // Objects from the insertion point on move up by one: with object 2 active, inserting at 1 or
    // 2 makes it 3, inserting at 3 leaves it.
    if (active_ && *active_ >= index) ++*active_;
    objects_.insert(objects_.begin() + std::ptrdiff_t(index), std::move(object));
    ++sceneGeneration_;
    return success();
}

bool EngineSession::removeObject(std::string_view id) {
    EngineObject* object = findObject(id);
    if (!object) return false;
    const size_t index = size_t(object - objects_.data());
    // Removing the object under the stroke ends the stroke with it; removing one before it shifts
    // the index, so active 3 becomes 2 when object 1 goes.
    if (active_ && *active_ == index)
        active_.reset();
    else if (active_ && *active_ > index)
        --*active_;
    objects_.erase(objects_.begin() + std::ptrdiff_t(index));
    ++sceneGeneration_;
    return true;
}

bool EngineSession::setMaterial(std::string_view id, ProjectMaterial material) {
    EngineObject* object = findObject(id);
    if (!object) return false;
    repairMaterial(material);
    object->material = std::move(material);
    // The record depends on matrix and material only, so mesh and sculpt state stay and an open
    // stroke can go on.
    object->record = buildObjectRecord(object->world, object->material);
    object->render.recordChanged();
    return true;
}

void EngineSession::orderObjects(const std::vector<std::string>& ids) {
    // the new order as indices into the present list, worked out before anything moves
    std::vector<size_t> order;
    order.reserve(objects_.size());
    std::vector<bool> taken(objects_.size(), false);
    for (const std::string& id : ids) {
        const EngineObject* object = findObject(id);
        if (!object) continue;
        const size_t i = size_t(object - objects_.data());
        if (taken[i]) continue;
        taken[i] = true;
        order.push_back(i);
    }
    // Objects not named follow in their present order: for A, B, C, D and the ids C, X, C, A the
    // order is 2, 0, 1, 3.
    for (size_t i = 0; i < objects_.size(); ++i)
        if (!taken[i]) order.push_back(i);
    // The loop compares with this copy because it writes active_ itself. With active 2 and order
    // 2, 0, 1, comparing with active_ would match at every step and end at 2 instead of 0.
    const std::optional<size_t> active = active_;
    std::vector<EngineObject> ordered;
    ordered.reserve(objects_.size());
    for (size_t k = 0; k < order.size(); ++k) {
        if (active == order[k]) active_ = k;
        ordered.push_back(std::move(objects_[order[k]]));
    }
    objects_ = std::move(ordered);
    ++sceneGeneration_;
}

bool EngineSession::setWorld(std::string_view id, const Matrix4& world) {
    EngineObject* object = findObject(id);
    if (!object) return false;
    // Cancels while the old sculpt state and matrix are still there; after the reset below there
    // would be no stroke left to take back.
    if (active_ && &objects_[*active_] == object) sculptCancel();
    object->world = world;
    object->sculpt.reset();  // its ray casts and brush radii follow the matrix; rebuilt when next needed
    object->worldBounds = worldBox(object->mesh, world);
    object->record = buildObjectRecord(world, object->material);
    object->render.recordChanged();
    return true;
}

Status EngineSession::setCamera(std::string_view text) {
    auto camera = readCameraJson(text);
    if (!camera) return Failure{camera.message()};
    camera_ = camera.value();
    return success();
}

void EngineSession::resize(uint32_t width, uint32_t height) {
    width_ = std::max<uint32_t>(width, 1);
    height_ = std::max<uint32_t>(height, 1);
}

void EngineSession::setLook(std::string_view toneMap, bool ssao, bool shadows) {
    look_.toneMap = toneMapFromName(toneMap);
    look_.ssao = ssao;
    look_.shadows = shadows;
}

void EngineSession::setBrush(std::string_view kind, float radius, float strength, double symmetry) {
    brush_ = makeBrush(kind, radius, strength, symmetry);
}

std::optional<EngineSession::Hit> EngineSession::castRay(const Ray& ray) {
    std::optional<Hit> best;
    for (size_t i = 0; i < objects_.size(); ++i) {
        auto hit = objects_[i].sculptState().rayCast(ray.origin, ray.direction);
        // All objects are tested with the same ray, so their t values compare directly; on a tie
        // the earlier object wins. The first cast also builds each object's sculpt state.
        if (hit && (!best || hit->t < best->hit.t)) best = Hit{i, *hit};
    }
    return best;
}

std::optional<std::string> EngineSession::pick(float x, float y) {
    auto hit = castRay(rayThrough(x, y));
    if (!hit) return std::nullopt;
    return objects_[hit->object].id;
}

void EngineSession::syncRender(EngineObject& object) {
    if (!object.sculpt || !object.sculpt->hasChanges()) return;
    const SculptState::Changes changes = object.sculpt->takeChanges();
    // Reads the sculpt state's mesh, since object.mesh does not contain the running stroke.
    object.render.update(object.sculpt->mesh(), changes.vertices, changes.faces);
    const Mat4 m = toMat4(object.world);
    const auto& positions = object.sculpt->mesh().positions();
    // The box can only grow here, as a vertex moving inwards does not shrink it; committing or
    // cancelling the stroke computes it afresh.
    for (uint32_t v : changes.vertices) object.worldBounds.include(m.transformPoint(Vec3d(positions[v])).toFloat());
}

bool EngineSession::sculptBegin(float x, float y, float pressure) { return sculptBeginRay(rayThrough(x, y), pressure); }

void EngineSession::sculptMove(float x, float y, float pressure) {
    if (active_) sculptMoveRay(rayThrough(x, y), pressure);
}

bool EngineSession::sculptBeginRay(const Ray& ray, float pressure) {
    // a stroke left open (its end never came) is undone first, so that nothing the core has not seen stays
    if (active_) sculptCancel();
    // Cast after the cancel, so that the ray meets the restored surface.
    auto hit = castRay(ray);
    if (!hit) return false;
    EngineObject& object = objects_[hit->object];
    SculptState& state = object.sculptState();
    state.beginStroke();
    active_ = hit->object;
    state.strokeStep(hit->hit.point, pressure, brush_);
    syncRender(object);
    return true;
}

void EngineSession::sculptMoveRay(const Ray& ray, float pressure) {
    if (!active_) return;
    EngineObject& object = objects_[*active_];
    SculptState& state = object.sculptState();
    // Only the object the stroke began on is tested, so another one passing in front does not take
    // over. A miss skips this step and leaves the stroke open.
    auto hit = state.rayCast(ray.origin, ray.direction);
    if (!hit) return;
    state.strokeStep(hit->point, pressure, brush_);
    syncRender(object);
}

std::optional<std::string> EngineSession::sculptEnd() {
    if (!active_) return std::nullopt;
    EngineObject& object = objects_[*active_];
    active_.reset();
    auto mesh = object.sculptState().endStroke();
    syncRender(object);
    if (!mesh) return std::nullopt;
    // Must come before the move below: object.mesh is still the state before the stroke here, and
    // afterwards both snapshots would be the same.
    history_.record({"Sculpt", object.id, object.mesh, *mesh});
    // No meshReplaced is needed: syncRender has already passed the changes to the vertex data, and
    // the sculpt state can serve the next stroke.
    object.mesh = std::move(*mesh);
    object.worldBounds = worldBox(object.mesh, object.world);
    return setMeshCommandJson(object.id, object.mesh);
}

void EngineSession::sculptCancel() {
    if (!active_) return;
    EngineObject& object = objects_[*active_];
    active_.reset();
    object.sculptState().cancelStroke();
    // Sends the vertices that cancelStroke put back to the vertex data; the box then comes from
    // object.mesh, which never held the stroke.
    syncRender(object);
    object.worldBounds = worldBox(object.mesh, object.world);
}

bool EngineSession::undo() {
    if (active_) sculptCancel();
    const HistoryEntry* entry = history_.stepBack();
    if (!entry) return false;
    // If the object is no longer drawn, the step still counts and true is returned, so the
    // position moves on past it.
    if (EngineObject* object = findObject(entry->objectId)) replaceMesh(*object, entry->before);
    return true;
}

bool EngineSession::redo() {
    if (active_) sculptCancel();
    const HistoryEntry* entry = history_.stepForward();
    if (!entry) return false;
    if (EngineObject* object = findObject(entry->objectId)) replaceMesh(*object, entry->after);
    return true;
}

std::optional<std::string> EngineSession::meshJson(std::string_view id) {
    const EngineObject* object = findObject(id);
    if (!object) return std::nullopt;
    std::string out;
    // Writes the committed mesh; a stroke still open is not in it.
    appendMeshJson(out, object->mesh);
    return out;
}

std::optional<std::string> EngineSession::projectJson() const {
    if (!project_) return std::nullopt;
    std::vector<const Mesh*> meshes(project_->objects.size());
    // Starts from the meshes as read, which hidden objects keep, then points drawn ones at their
    // current mesh. Objects that came through addObject have no project index and are left out.
    for (size_t i = 0; i < meshes.size(); ++i) meshes[i] = &project_->objects[i].mesh;
    for (const auto& object : objects_)
        if (object.projectIndex != EngineObject::kNotInProject) meshes[object.projectIndex] = &object.mesh;
    return writeProjectJson(*project_, [&](size_t i) -> const Mesh& { return *meshes[i]; });
}

BoundingBox EngineSession::sceneBox() const {
    BoundingBox box;
    for (const auto& object : objects_) box.include(object.worldBounds);
    return box;
}

FrameRecord EngineSession::frameRecord(bool encodeSrgb) const {
    FrameInputs inputs;
    inputs.camera = camera_;
    inputs.width = width_;
    inputs.height = height_;
    inputs.look = look_;
    // Computed anew for each record, so it includes what syncRender added to the boxes during a
    // stroke.
    inputs.sceneBox = sceneBox();
    inputs.encodeSrgb = encodeSrgb;
    return buildFrameRecord(inputs);
}

}  // namespace glyptane::engine
