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
    dabMovedStamp_.assign(mesh_.vertexCount(), 0);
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

struct SculptState::Recorder final : MoveListener {
    SculptState& state;
    explicit Recorder(SculptState& s) : state(s) {}
    void moving(uint32_t v, Vec3 from, Vec3) override {
        if (!state.isRecorded_[v]) {
            state.isRecorded_[v] = 1;
            state.recorded_.emplace_back(v, from);
        }
        if (state.dabMovedStamp_[v] != state.dabStamp_) {
            state.dabMovedStamp_[v] = state.dabStamp_;
            state.dabMoved_.push_back(v);
        }
    }
};

void SculptState::dab(Vec3 point, float strength, const BrushSettings& brush) {
    const Vec3 c = inverse_.transformPoint(Vec3d(point)).toFloat();
    const float r = brush.radius / scale_;
    const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, -1.0f, 1.0f);

    dabMoved_.clear();
    if (++dabStamp_ == 0) {
        std::fill(dabMovedStamp_.begin(), dabMovedStamp_.end(), 0);
        dabStamp_ = 1;
    }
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
        Recorder recorder(*this);
        for (int i = 0; i < count; ++i) {
            // vertices moved by an earlier centre of this dab may have left their boxes: widen by that too
            const float query = r + bvh_.slack + largest;
            largest = std::max(largest, applyBrushCentre(mesh_, bvh_, brush.kind, centres[i], r, s, query, scratch_, recorder));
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
    for (uint32_t v : renewedVertices_) {
        if (!vertexPending_[v]) {
            vertexPending_[v] = 1;
            changes_.vertices.push_back(v);
        }
    }
    for (uint32_t f : renewedFaces_) {
        if (!facePending_[f]) {
            facePending_[f] = 1;
            changes_.faces.push_back(f);
        }
        // the hierarchy learns which triangles moved at the refit, once per face however many dabs moved it
        if (!movedSinceRefit_[f]) {
            movedSinceRefit_[f] = 1;
            unrefitted_.push_back(f);
        }
    }
    for (uint32_t v : moved) {
        const Vec3 p = positions[v];
        bounds_.min = {std::min(bounds_.min.x, p.x), std::min(bounds_.min.y, p.y), std::min(bounds_.min.z, p.z)};
        bounds_.max = {std::max(bounds_.max.x, p.x), std::max(bounds_.max.y, p.y), std::max(bounds_.max.z, p.z)};
    }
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
    changes_ = {};
    return out;
}

}  // namespace glyptane::engine
