/*
 * Decides on which side of a plane a point lies, breaking exact ties by symbolic displacement, and
 * builds the segment tests on those decisions. The plain determinant settles most calls; a zero
 * one is expanded into coefficients that are tried from the strongest to the weakest. The order
 * and value of the deciding coefficient travel on in Orientation, so that a crossing can be
 * located even where the undisplaced points are coplanar.
 */
#include "geometry/boolean/Perturbation.h"

#include <algorithm>

#include "geometry/boolean/ExactPredicates.h"

namespace glyptane {

namespace {

using exact::ExactVec3;
using exact::Expansion;

// The second shape's displacement direction: no face normal of finite float geometry is orthogonal to
// it in practice.
constexpr Vec3d kSecondShift{0.8660254037844386, 0.4472135954999579, 0.2236067977499790};

// The factor is the difference of two flags and so is -1, 0 or 1; 0 gives the zero vector.
ExactVec3 scaled(const ExactVec3& v, int factor) {
    if (factor == 1) return v;
    if (factor == -1) return {-v.x, -v.y, -v.z};
    return {};
}

bool isZero(const ExactVec3& v) {
    return v.x.sign() == 0 && v.y.sign() == 0 && v.z.sign() == 0;
}

}  // namespace

Orientation perturbedOrient(const PerturbedPoint& a, const PerturbedPoint& b, const PerturbedPoint& c,
                            const PerturbedPoint& d) {
    double estimate = 0;
    const int plain = exact::orient3d(a.p, b.p, c.p, d.p, &estimate);
    if (plain != 0) return {plain, 0, estimate};

    // columns: base (positions), du (first-order displacement), w (second-order, a multiple of W)
    const PerturbedPoint* q[3] = {&b, &c, &d};
    ExactVec3 base[3], du[3], dw[3];
    bool anyU = false, anyW = false;
    const ExactVec3 w = ExactVec3::of(kSecondShift);
    for (int k = 0; k < 3; ++k) {
        base[k] = ExactVec3::difference(q[k]->p, a.p);
        du[k] = ExactVec3::difference(q[k]->u, a.u);
        dw[k] = scaled(w, int(q[k]->second) - int(a.second));
        anyU = anyU || !isZero(du[k]);
        anyW = anyW || (q[k]->second != a.second);
    }
    // the sum of det over the choices of one column kind per column with the given counts of du and dw
    auto coefficient = [&](int uCount, int wCount) {
        Expansion sum;
        for (int choice = 0; choice < 27; ++choice) {
            // The base-3 digits of choice pick one kind per column: 5 gives 2, 1, 0, that is dw,
            // du, base, a term of eta eps.
            int kinds[3] = {choice % 3, (choice / 3) % 3, choice / 9};  // 0 base, 1 du, 2 dw
            int us = 0, ws = 0;
            for (int k : kinds) {
                us += k == 1;
                ws += k == 2;
            }
            if (us != uCount || ws != wCount) continue;
            const ExactVec3* col[3];
            bool zero = false;
            for (int k = 0; k < 3; ++k) {
                col[k] = kinds[k] == 0 ? &base[k] : kinds[k] == 1 ? &du[k] : &dw[k];
                zero = zero || (kinds[k] != 0 && isZero(*col[k]));
            }
            // A zero column makes the determinant zero, so the exact expansion is spared.
            if (!zero) sum = sum + exact::determinant(*col[0], *col[1], *col[2]);
        }
        return sum;
    };
    int order = 1;
    if (anyU) {
        for (int uCount = 1; uCount <= 3; ++uCount, ++order) {
            const Expansion e = coefficient(uCount, 0);
            if (e.sign() != 0) return {e.sign(), order, e.estimate()};
        }
    }
    // Set explicitly because order is still 1 when the du loop was skipped.
    order = 4;
    if (anyW) {
        // Without any du the terms of eta eps and eta eps^2 vanish, so one coefficient is enough.
        for (int uCount = 0; uCount <= (anyU ? 2 : 0); ++uCount, ++order) {
            const Expansion e = coefficient(uCount, 1);
            if (e.sign() != 0) return {e.sign(), order, e.estimate()};
        }
    }
    return {0, 7, 0};
}

double crossingFraction(const Orientation& p, const Orientation& q) {
    if (p.order < q.order) return 1;
    if (p.order > q.order) return 0;
    // Linear interpolation between opposite values: 2 at p and -6 at q give 2 / 8 = 0.25. Equal
    // values or a NaN fall back to the middle.
    const double denominator = p.value - q.value;
    if (!(denominator != 0)) return 0.5;
    return std::clamp(p.value / denominator, 0.0, 1.0);
}

bool segmentCrossesTriangle(const PerturbedPoint& p, const PerturbedPoint& q, const Orientation& sp,
                            const Orientation& sq, const PerturbedPoint& a, const PerturbedPoint& b,
                            const PerturbedPoint& c) {
    if (sp.sign == sq.sign || sp.sign == 0 || sq.sign == 0) return false;
    // The line p q passes inside the triangle when it has all three edges on the same side, so the
    // three signs must agree.
    const int s1 = perturbedOrient(p, q, a, b).sign;
    if (s1 == 0) return false;
    const int s2 = perturbedOrient(p, q, b, c).sign;
    if (s2 != s1) return false;
    return perturbedOrient(p, q, c, a).sign == s1;
}

}  // namespace glyptane
