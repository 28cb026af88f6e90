#pragma once
// SculptState: everything one object needs for sculpting, created the first time the object is picked or
// sculpted: its world matrix and inverse, the scale factor that turns world brush radii into object
// space, the sculpt mesh with its hierarchy, the scratch lists of the brush, the vertices and faces
// changed since the renderer last took them, and the stroke in progress.
//
// A stroke: begin -> steps (each a hit point of the pointer's ray; dabs along the path, spaced a quarter
// of the radius) -> end (the new mesh when something moved) or cancel (every touched vertex restored).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/brush/BrushDeform.h"
#include "engine/brush/BrushSettings.h"
#include "engine/bvh/SculptBvh.h"
#include "engine/mesh/SculptMesh.h"
#include "geometry/Mesh.h"

namespace glyptane::engine {

// A 4x4 float matrix, column-major (m[column * 4 + row]).
using Matrix4 = std::array<float, 16>;

struct WorldHit {
    float t = 0;     // along the world ray, in units of its direction
    Vec3 point;      // world space
    uint32_t triangle = 0;
};

class SculptState {
public:
    SculptState(const Mesh& mesh, const Matrix4& world);

    const SculptMesh& mesh() const { return mesh_; }
    const SculptBvh& bvh() const { return bvh_; }
    float scaleFactor() const { return scale_; }

    // The nearest hit of the world ray on the surface (hierarchy as of the last refit).
    std::optional<WorldHit> rayCast(Vec3 origin, Vec3 direction) const;

    enum class StrokePhase { none, started, running };
    StrokePhase phase() const { return phase_; }
    uint32_t dabCount() const { return dabCount_; }
    size_t recordedCount() const { return recorded_.size(); }

    // Starts a stroke: empty records, no dabs yet.
    void beginStroke();
    // One step to the hit point: the first step of a stroke places a dab there; later steps place dabs
    // every max(0.05, spacing) x radius along the straight segment from the last dab (none when the hit is
    // closer than one step), at most kMaxDabsPerStep of them, evenly spread when the segment is longer
    // (a mesh millions of radii across must not hold the page in one step), none when it is not finite.
    void strokeStep(Vec3 hitPoint, float pressure, const BrushSettings& brush);
    static constexpr uint64_t kMaxDabsPerStep = 4096;
    // One dab at a world point with the given strength (mirroring, moving, records, normals, refit).
    void dab(Vec3 point, float strength, const BrushSettings& brush);
    // Ends the stroke: the new mesh (current positions, the faces and shading flag as they were) when at
    // least one dab moved at least one vertex, else nothing.
    std::optional<Mesh> endStroke();
    // Ends the stroke and writes back every touched vertex's position from before the stroke.
    void cancelStroke();

    // The vertices whose position or normal, and the faces whose normal, changed since the last take.
    struct Changes {
        std::vector<uint32_t> vertices;
        std::vector<uint32_t> faces;
    };
    bool hasChanges() const { return !changes_.vertices.empty(); }
    Changes takeChanges();

    // The object-space box of the current positions of every vertex used by a triangle, kept up to date
    // by growing (exact again after every refit).
    const BvhBox& bounds() const { return bounds_; }

private:
    // Records the positions at stroke start of what the centre just moved and adds it to the dab's list.
    void recordCentre();
    void afterMoves(std::span<const uint32_t> moved, float largestMovement, float objectRadius);
    void refit();

    Mat4 worldMatrix_, inverse_;
    float scale_ = 1;
    SculptMesh mesh_;
    SculptBvh bvh_;
    BrushScratch scratch_;
    BvhBox bounds_;

    StrokePhase phase_ = StrokePhase::none;
    Vec3 lastDab_;
    uint32_t dabCount_ = 0;
    std::vector<std::pair<uint32_t, Vec3>> recorded_;  // vertex, position at stroke start
    std::vector<uint8_t> isRecorded_;
    std::vector<uint32_t> dabMoved_;  // vertices moved by the current dab, once each, ascending
    std::vector<uint32_t> unionScratch_;

    std::vector<uint32_t> renewedFaces_, renewedVertices_;
    std::vector<uint32_t> unrefitted_;  // faces renewed since the last refit, once each
    std::vector<uint8_t> movedSinceRefit_;
    Changes changes_;
    std::vector<uint8_t> vertexPending_, facePending_;
};

// Mat4 (double) of a float matrix, and back.
Mat4 toMat4(const Matrix4& m);
Matrix4 toMatrix4(const Mat4& m);

}  // namespace glyptane::engine
