#include "engine/stroke/SculptState.h"

#include <algorithm>
#include <cmath>

namespace glyptane::engine {

Mat4 toMat4(const Matrix4& m) {
    Mat4 out;
    for (int i = 0; i < 16; ++i) out.m[size_t(i)] = m[size_t(i)];
    return out;
}

Matrix4 toMatrix4(const Mat4& m) {
    Matrix4 out;
    for (int i = 0; i < 16; ++i) out[size_t(i)] = float(m.m[size_t(i)]);
    return out;
}

namespace {

// Appends the items not yet marked to the list and marks them, in the order given. Written without a branch
// on the mark (every item is stored, the count grows only for new ones): marks hit and miss unpredictably.
void appendUnmarked(std::span<const uint32_t> items, std::vector<uint8_t>& marks, std::vector<uint32_t>& list) {
    const size_t first = list.size();
    list.resize(first + items.size());
    uint32_t* out = list.data() + first;
    uint8_t* mark = marks.data();
    size_t count = 0;
    for (uint32_t item : items) {
        out[count] = item;
        count += mark[item] ^ 1u;
        mark[item] = 1;
    }
    list.resize(first + count);
}

// The root box is the box of every vertex used by a triangle (empty without triangles).
BvhBox rootBox(const SculptBvh& bvh) { return bvh.nodes().empty() ? BvhBox{} : bvh.nodes()[0].box; }

}  // namespace

SculptState::SculptState(const Mesh& mesh, const Matrix4& world)
    : worldMatrix_(toMat4(world)), inverse_(worldMatrix_.inverse()), mesh_(mesh) {
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += length(Vec3d(worldMatrix_(0, c), worldMatrix_(1, c), worldMatrix_(2, c)));
    scale_ = std::max(float(sum / 3), 1e-6f);
    bvh_.build(mesh_.positions(), mesh_.triangles());
    bvh_.assignVertices(mesh_.vertexCount(), mesh_.triangles());
    bounds_ = rootBox(bvh_);
    vertexPending_.assign(mesh_.vertexCount(), 0);
    facePending_.assign(mesh_.faceCount(), 0);
    movedSinceRefit_.assign(mesh_.faceCount(), 0);
}

std::optional<WorldHit> SculptState::rayCast(Vec3 origin, Vec3 direction) const {
    const Vec3 o = inverse_.transformPoint(Vec3d(origin)).toFloat();
    const Vec3 d = inverse_.transformDirection(Vec3d(direction)).toFloat();
    auto hit = bvh_.rayCast(o, d, mesh_.positions(), mesh_.triangles());
    if (!hit) return std::nullopt;
    const Vec3d local = Vec3d(o) + Vec3d(d) * double(hit->t);
    return WorldHit{hit->t, worldMatrix_.transformPoint(local).toFloat(), hit->triangle};
}

void SculptState::beginStroke() {
    phase_ = StrokePhase::started;
    dabCount_ = 0;
    recorded_.clear();
    isRecorded_.assign(mesh_.vertexCount(), 0);
}

void SculptState::strokeStep(Vec3 hitPoint, float pressure, const BrushSettings& brush) {
    const float strength = (std::isnan(pressure) ? 0.0f : std::clamp(pressure, 0.0f, 1.0f)) * brush.strength;
    if (phase_ == StrokePhase::started) {
        dab(hitPoint, strength, brush);
        return;
    }
    const float step = std::max(std::max(0.05f, brush.spacing) * brush.radius, 1e-6f);
    const Vec3 from = lastDab_;
    const Vec3 path = hitPoint - from;
    const float d = length(path);
    if (!std::isfinite(d)) return;
    const double steps = std::floor(double(d) / double(step));
    if (steps <= double(kMaxDabsPerStep)) {
        const auto count = static_cast<uint64_t>(steps);
        for (uint64_t i = 1; i <= count; ++i) dab(from + path * (step * float(i) / d), strength, brush);
        return;
    }
    for (uint64_t i = 1; i <= kMaxDabsPerStep; ++i) dab(from + path * (float(i) / float(kMaxDabsPerStep)), strength, brush);
}

void SculptState::recordCentre() {
    const auto& moved = scratch_.moved;
    const auto& from = scratch_.movedFrom;
    for (size_t i = 0; i < moved.size(); ++i) {
        const uint32_t v = moved[i];
        if (!isRecorded_[v]) {
            isRecorded_[v] = 1;
            recorded_.emplace_back(v, from[i]);
        }
    }
    // both lists ascend, so the dab's list is their union in one merge, without marks per vertex
    if (dabMoved_.empty()) {
        dabMoved_.assign(moved.begin(), moved.end());
        return;
    }
    if (moved.empty()) return;
    unionScratch_.resize(dabMoved_.size() + moved.size());
    const auto end = std::set_union(dabMoved_.begin(), dabMoved_.end(), moved.begin(), moved.end(), unionScratch_.begin());
    unionScratch_.resize(size_t(end - unionScratch_.begin()));
    dabMoved_.swap(unionScratch_);
}

void SculptState::dab(Vec3 point, float strength, const BrushSettings& brush) {
    const Vec3 c = inverse_.transformPoint(Vec3d(point)).toFloat();
    const float r = brush.radius / scale_;
    const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, -1.0f, 1.0f);

    dabMoved_.clear();
    float largest = 0;
    if (r > 0 && mesh_.vertexCount() > 0) {
        // mirror copies across the object's own planes, X then Y then Z; a centre on the plane (within
        // 0.01 r of its copy) is not doubled
        Vec3 centres[8] = {c};
        int count = 1;
        for (int axis = 0; axis < 3; ++axis) {
            if (!brush.mirror[size_t(axis)]) continue;
            const int existing = count;
            for (int i = 0; i < existing; ++i) {
                Vec3 copy = centres[i];
                copy[axis] = -copy[axis];
                if (length(copy - centres[i]) > 0.01f * r) centres[count++] = copy;
            }
        }
        for (int i = 0; i < count; ++i) {
            // vertices moved by an earlier centre of this dab may have left their boxes: widen by that too
            const float query = r + bvh_.slack + largest;
            largest = std::max(largest, applyBrushCentre(mesh_, bvh_, brush.kind, centres[i], r, s, query, scratch_));
            recordCentre();
        }
    }
    phase_ = StrokePhase::running;
    lastDab_ = point;
    ++dabCount_;
    afterMoves(dabMoved_, largest, r);
}

void SculptState::afterMoves(std::span<const uint32_t> moved, float largestMovement, float objectRadius) {
    if (moved.empty()) return;
    mesh_.renewNormals(moved, renewedFaces_, renewedVertices_);
    const auto& positions = mesh_.positions();
    appendUnmarked(renewedVertices_, vertexPending_, changes_.vertices);
    appendUnmarked(renewedFaces_, facePending_, changes_.faces);
    // the hierarchy learns which triangles moved at the refit, once per face however many dabs moved it
    appendUnmarked(renewedFaces_, movedSinceRefit_, unrefitted_);
    float lowX = bounds_.min.x, lowY = bounds_.min.y, lowZ = bounds_.min.z;
    float highX = bounds_.max.x, highY = bounds_.max.y, highZ = bounds_.max.z;
    for (uint32_t v : moved) {
        const Vec3 p = positions[v];
        lowX = std::min(lowX, p.x), lowY = std::min(lowY, p.y), lowZ = std::min(lowZ, p.z);
        highX = std::max(highX, p.x), highY = std::max(highY, p.y), highZ = std::max(highZ, p.z);
    }
    bounds_ = {{lowX, lowY, lowZ}, {highX, highY, highZ}};
    bvh_.slack += largestMovement;
    if (bvh_.slack > 0.25f * objectRadius) refit();
}

void SculptState::refit() {
    const auto& firstTriangle = mesh_.faceTriangleStart();
    for (uint32_t f : unrefitted_) {
        movedSinceRefit_[f] = 0;
        for (uint32_t t = firstTriangle[f]; t < firstTriangle[f + 1]; ++t) bvh_.markMoved(t);
    }
    unrefitted_.clear();
    bvh_.refitMarked(mesh_.positions(), mesh_.triangles());
    bounds_ = rootBox(bvh_);
}

std::optional<Mesh> SculptState::endStroke() {
    const bool changed = phase_ != StrokePhase::none && dabCount_ > 0 && !recorded_.empty();
    phase_ = StrokePhase::none;
    recorded_.clear();
    if (!changed) return std::nullopt;
    refit();
    return mesh_.toMesh();
}

void SculptState::cancelStroke() {
    if (phase_ == StrokePhase::none) return;
    phase_ = StrokePhase::none;
    std::vector<uint32_t> restored;
    restored.reserve(recorded_.size());
    for (const auto& [v, p] : recorded_) {
        mesh_.positions()[v] = p;
        restored.push_back(v);
    }
    recorded_.clear();
    if (restored.empty()) return;
    afterMoves(restored, 0, 1);
    refit();
}

SculptState::Changes SculptState::takeChanges() {
    for (uint32_t v : changes_.vertices) vertexPending_[v] = 0;
    for (uint32_t f : changes_.faces) facePending_[f] = 0;
    Changes out = std::move(changes_);
    // the next dab's lists start at the size of these, instead of growing step by step every dab
    changes_ = {};
    changes_.vertices.reserve(out.vertices.size());
    changes_.faces.reserve(out.faces.size());
    return out;
}

}  // namespace glyptane::engine
