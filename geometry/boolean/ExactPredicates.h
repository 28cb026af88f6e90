#pragma once
// Exact arithmetic for the boolean's decisions: sums and products of doubles without rounding, and the
// orientation of a point against the plane of three others.
//
// Expansion  a number held exactly as a sum of doubles of increasing magnitude that do not overlap (the
//            largest one carries the sign). Sums, differences and products are exact as long as nothing
//            overflows or underflows. Up to 16 terms are held in place; longer ones allocate. They serve
//            the cases a filter cannot settle.
// orient3d   the sign of det[b - a, c - a, d - a]: +1 when d lies on the side the normal
//            (b - a) x (c - a) points to, -1 on the other side, 0 when the four points are coplanar.
//            Exact for every finite input: a floating-point evaluation decides when its error bound
//            allows, the expansions decide the rest.
// orient3dEstimate  the same determinant in plain floating point (for positions, never for decisions).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/Math.h"

namespace glyptane::exact {

// A list of doubles held in place up to kInline of them and on the heap beyond: the predicates build
// many short-lived expansions of a few terms each, and an allocation apiece cost more than the sums.
class Terms {
public:
    static constexpr uint32_t kInline = 16;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const double* begin() const { return data(); }
    const double* end() const { return data() + size_; }
    double* begin() { return data(); }
    double* end() { return data() + size_; }
    double operator[](size_t i) const { return data()[i]; }
    double back() const { return data()[size_ - 1]; }
    void clear() {
        size_ = 0;
        heap_.clear();
    }
    void push_back(double t) {
        if (!onHeap_ && size_ < kInline) {
            inline_[size_++] = t;
            return;
        }
        if (!onHeap_) {
            heap_.assign(inline_.begin(), inline_.begin() + size_);
            onHeap_ = true;
        }
        heap_.push_back(t);
        ++size_;
    }
    void swap(Terms& other) {
        std::swap(inline_, other.inline_);
        heap_.swap(other.heap_);
        std::swap(size_, other.size_);
        std::swap(onHeap_, other.onHeap_);
    }

private:
    const double* data() const { return onHeap_ ? heap_.data() : inline_.data(); }
    double* data() { return onHeap_ ? heap_.data() : inline_.data(); }

    std::array<double, kInline> inline_{};
    std::vector<double> heap_;
    uint32_t size_ = 0;
    bool onHeap_ = false;
};

class Expansion {
public:
    Expansion() = default;
    explicit Expansion(double a) {
        if (a != 0) terms_.push_back(a);
    }
    // a - b, exactly.
    static Expansion difference(double a, double b);
    // a * b, exactly.
    static Expansion product(double a, double b);

    friend Expansion operator+(const Expansion& a, const Expansion& b);
    friend Expansion operator-(const Expansion& a, const Expansion& b);
    friend Expansion operator*(const Expansion& a, const Expansion& b);
    Expansion operator-() const;

    int sign() const { return terms_.empty() ? 0 : terms_.back() > 0 ? 1 : -1; }
    // The sum of the terms in floating point: the value to within a rounding of its largest term.
    double estimate() const;
    std::span<const double> terms() const { return {terms_.begin(), terms_.size()}; }

private:
    Terms terms_;  // nonzero, nonoverlapping, increasing magnitude
};

// A 3-vector of exact numbers.
struct ExactVec3 {
    Expansion x, y, z;
    static ExactVec3 difference(Vec3d a, Vec3d b);  // a - b, exactly
    static ExactVec3 of(Vec3d a) { return {Expansion(a.x), Expansion(a.y), Expansion(a.z)}; }
    friend ExactVec3 operator+(const ExactVec3& a, const ExactVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend ExactVec3 operator-(const ExactVec3& a, const ExactVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
};

// det[u, v, w] = u . (v x w), exactly.
Expansion determinant(const ExactVec3& u, const ExactVec3& v, const ExactVec3& w);

// `estimate`, when given, receives the floating-point value of the determinant.
int orient3d(Vec3d a, Vec3d b, Vec3d c, Vec3d d, double* estimate = nullptr);
double orient3dEstimate(Vec3d a, Vec3d b, Vec3d c, Vec3d d);

}  // namespace glyptane::exact
