#pragma once
// EngineSession: the whole engine apart from the graphics device. It keeps the scene copy, the camera,
// the viewport size, the look, the brush, the active stroke and the engine history, and answers every
// operation of WebEngine that does not touch the device. The page (engine/web) calls it through
// engine.wasm and draws what it describes.
//
// Coordinates x, y are device pixels from the canvas's top-left corner.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/brush/BrushSettings.h"
#include "engine/format/Result.h"
#include "engine/render/FrameRecord.h"
#include "engine/render/Lighting.h"
#include "engine/render/OrbitCamera.h"
#include "engine/session/EngineHistory.h"
#include "engine/session/EngineScene.h"

namespace glyptane::engine {

class EngineSession {
public:
    // The viewport's first size (each side at least 1) and the built-in sphere.
    EngineSession(uint32_t width, uint32_t height);

    // Replaces the scene with the render project's drawn objects (the engine's sculpt states, stroke and
    // history go with the old scene) and frames the camera on it. Fails with the user's message, leaving
    // everything as it was.
    Status openProject(std::string_view text);
    // Replaces one object's mesh; an id that names no drawn object changes nothing. Fails with
    // "invalid mesh" or a JSON error, leaving the object as it was.
    Status setMeshJson(std::string_view id, std::string_view meshJson);
    // Places one drawn object by a new world matrix without touching its mesh (a gizmo preview moves
    // objects this way); a stroke running on it is cancelled first. False when the id names no drawn
    // object. The project kept for projectJson is not changed.
    bool setWorld(std::string_view id, const Matrix4& world);

    // The scene changed one object at a time (the page sends only what changed since it last synchronised):
    // Adds a drawn object at the index (clamped to the end) with its evaluated mesh, world matrix and
    // material (repaired as a project's). Fails with "invalid mesh", a JSON error, or when the id is drawn
    // already, leaving the scene as it was. The history and the other objects' sculpt states stay.
    Status addObject(std::string_view id, size_t index, std::string_view meshJson, const Matrix4& world,
                     ProjectMaterial material);
    // Takes a drawn object out (a stroke running on it is dropped without a result). False when the id
    // names no drawn object.
    bool removeObject(std::string_view id);
    // Gives a drawn object a new material (repaired as a project's) without touching its mesh. False when
    // the id names no drawn object.
    bool setMaterial(std::string_view id, ProjectMaterial material);
    // Puts the named objects first, in the given order; objects not named follow in their present order
    // and ids that name no drawn object are ignored.
    void orderObjects(const std::vector<std::string>& ids);

    // Replaces the camera (no clamping); fails on JSON without the six fields, leaving it as it was.
    Status setCamera(std::string_view cameraJsonText);
    void resize(uint32_t width, uint32_t height);
    void setLook(std::string_view toneMap, bool ssao, bool shadows);
    void setBrush(std::string_view kind, float radius, float strength, double symmetry);

    // The id of the nearest object hit by the camera ray through the point.
    std::optional<std::string> pick(float x, float y);

    bool sculptBegin(float x, float y, float pressure);
    void sculptMove(float x, float y, float pressure);
    // The setMesh command of the finished stroke, or nothing when no stroke is active or it moved nothing.
    std::optional<std::string> sculptEnd();
    void sculptCancel();

    // The same steps with a world ray instead of a pixel (tests and the pixel forms above use these).
    bool sculptBeginRay(const Ray& ray, float pressure);
    void sculptMoveRay(const Ray& ray, float pressure);

    void orbit(float dx, float dy) { orbitCamera(camera_, dx, dy); }
    void pan(float dx, float dy) { panCamera(camera_, dx, dy, float(height_)); }
    void zoom(float factor) { zoomCamera(camera_, factor); }
    std::string cameraJson() const { return engine::cameraJson(camera_); }
    // The last project read written back with the current meshes of its drawn objects; nothing before
    // the first project. Objects added one at a time since are not part of it, and objects placed or
    // removed keep what the project said.
    std::optional<std::string> projectJson() const;
    // The current mesh of a drawn object as evaluated-mesh JSON ({"faces":...,"positions":...,
    // "smoothShading":...}, the engine's number rules); nothing when the id names no drawn object.
    std::optional<std::string> meshJson(std::string_view id);
    bool undo();
    bool redo();

    // --- what the renderer reads ---
    const std::vector<EngineObject>& objects() const { return objects_; }
    std::vector<EngineObject>& objects() { return objects_; }
    // Changes whenever the object list changes (a project opened, an object added, removed or reordered);
    // the renderer then matches its device copies to the list by the objects' serials.
    uint32_t sceneGeneration() const { return sceneGeneration_; }
    FrameRecord frameRecord(bool encodeSrgb) const;
    BoundingBox sceneBox() const;

    const OrbitCamera& camera() const { return camera_; }
    void setCameraValue(const OrbitCamera& camera) { camera_ = camera; }
    const BrushSettings& brush() const { return brush_; }
    const LookSettings& look() const { return look_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    std::optional<size_t> activeStroke() const { return active_; }
    const EngineHistory& history() const { return history_; }

    struct Hit {
        size_t object;
        WorldHit hit;
    };
    // The nearest hit among all objects (sculpt states are created as needed); ties go to the first.
    std::optional<Hit> castRay(const Ray& ray);
    Ray rayThrough(float x, float y) const { return cameraRay(camera_, x, y, float(width_), float(height_)); }

private:
    void syncRender(EngineObject& object);
    EngineObject* findObject(std::string_view id);
    void replaceMesh(EngineObject& object, Mesh mesh);
    void adopt(EngineObject& object) { object.serial = nextSerial_++; }

    std::vector<EngineObject> objects_;
    std::optional<RenderProject> project_;
    uint32_t sceneGeneration_ = 1;
    uint32_t nextSerial_ = 1;
    OrbitCamera camera_;
    uint32_t width_ = 1, height_ = 1;
    LookSettings look_;
    BrushSettings brush_;
    std::optional<size_t> active_;
    EngineHistory history_;
};

// The setMesh command of a stroke: {"setMesh":{"_0":{"rawValue":id},"_1":{mesh}}}, numbers by the
// engine's JSON rules.
std::string setMeshCommandJson(std::string_view id, const Mesh& mesh);

}  // namespace glyptane::engine
