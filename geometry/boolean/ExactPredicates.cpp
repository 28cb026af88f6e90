/*
 * Carries the rounding errors of double arithmetic along as extra terms, and uses this to settle
 * the sign of a 3x3 determinant. twoSum and twoProduct return a rounded result with its error;
 * grow and scale pass such errors through a term list, and the Expansion operators are built on
 * them. Lists run from smallest to largest with zeros dropped, so an empty list is zero and the
 * last term gives the sign. orient3d tries plain floating point first and builds expansions when
 * its filter cannot decide.
 */
#include "geometry/boolean/ExactPredicates.h"

#include <cmath>

// The error-free transformations below rely on every product and sum being rounded on its own: a fused
// multiply-add would change their results.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace glyptane::exact {

namespace {

// x + y == a + b exactly, x the rounded sum.
inline void twoSum(double a, double b, double& x, double& y) {
    x = a + b;
    // bv is the part of b that reached x and av the part of a, so neither input has to be the
    // larger. With a = 1 and b = 2^-60, x = 1, bv = 0, av = 1 and y = 2^-60.
    const double bv = x - a, av = x - bv;
    y = (a - av) + (b - bv);
}

// The same when |a| >= |b| (or a is zero).
inline void fastTwoSum(double a, double b, double& x, double& y) {
    x = a + b;
    y = b - (x - a);
}

// a == hi + lo, each with at most 26 significant bits.
inline void split(double a, double& hi, double& lo) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double c = splitter * a;
    hi = c - (c - a);
    lo = a - hi;
}

// x + y == a * b exactly, x the rounded product.
inline void twoProduct(double a, double b, double& x, double& y) {
    x = a * b;
    double ahi, alo, bhi, blo;
    split(a, ahi, alo);
    split(b, bhi, blo);
    // The halves are short enough that their products are exact; taking them off x from the
    // largest down leaves in y what rounding removed.
    const double e1 = x - ahi * bhi, e2 = e1 - alo * bhi, e3 = e2 - ahi * blo;
    y = alo * blo - e3;
}

// e + b, zero terms dropped.
void grow(const Terms& e, double b, Terms& out) {
    out.clear();
    // q carries the running sum up the list and each step leaves its error behind, so out grows by
    // at most one term. out must not be e, because it is cleared before e is read.
    double q = b;
    for (double term : e) {
        double sum, rest;
        twoSum(q, term, sum, rest);
        if (rest != 0) out.push_back(rest);
        q = sum;
    }
    if (q != 0) out.push_back(q);
}

// e * b, zero terms dropped.
void scale(const Terms& e, double b, Terms& out) {
    out.clear();
    if (e.empty() || b == 0) return;
    double q, h;
    twoProduct(e[0], b, q, h);
    if (h != 0) out.push_back(h);
    for (size_t i = 1; i < e.size(); ++i) {
        double p1, p0, sum;
        twoProduct(e[i], b, p1, p0);
        twoSum(q, p0, sum, h);
        if (h != 0) out.push_back(h);
        // p1 is the high part of the larger product and outweighs the carried sum, which is the
        // order fastTwoSum needs.
        fastTwoSum(p1, sum, q, h);
        if (h != 0) out.push_back(h);
    }
    if (q != 0) out.push_back(q);
}

void addInto(Terms& acc, const Terms& f, Terms& scratch) {
    for (double term : f) {
        grow(acc, term, scratch);
        // The swap makes the new sum the accumulator and leaves the old list as scratch, which
        // grow clears on the next round. f must not be acc, which changes during the loop.
        acc.swap(scratch);
    }
}

}  // namespace

Expansion Expansion::difference(double a, double b) {
    Expansion r;
    double x, y;
    twoSum(a, -b, x, y);
    // The error goes in before the rounded value to keep magnitudes increasing; equal inputs leave
    // no terms, which is zero.
    if (y != 0) r.terms_.push_back(y);
    if (x != 0) r.terms_.push_back(x);
    return r;
}

Expansion Expansion::product(double a, double b) {
    Expansion r;
    double x, y;
    twoProduct(a, b, x, y);
    if (y != 0) r.terms_.push_back(y);
    if (x != 0) r.terms_.push_back(x);
    return r;
}

Expansion operator+(const Expansion& a, const Expansion& b) {
    Expansion r;
    const Expansion& longer = a.terms_.size() >= b.terms_.size() ? a : b;
    const Expansion& shorter = &longer == &a ? b : a;
    r.terms_ = longer.terms_;
    Terms scratch;
    addInto(r.terms_, shorter.terms_, scratch);
    return r;
}

Expansion Expansion::operator-() const {
    Expansion r = *this;
    for (double& t : r.terms_) t = -t;
    return r;
}

Expansion operator-(const Expansion& a, const Expansion& b) {
    return a + (-b);
}

Expansion operator*(const Expansion& a, const Expansion& b) {
    Expansion r;
    if (a.terms_.empty() || b.terms_.empty()) return r;
    const Expansion& longer = a.terms_.size() >= b.terms_.size() ? a : b;
    const Expansion& shorter = &longer == &a ? b : a;
    Terms part, scratch;
    for (double term : shorter.terms_) {
        scale(longer.terms_, term, part);
        addInto(r.terms_, part, scratch);
    }
    return r;
}

double Expansion::estimate() const {
    double sum = 0;
    for (double t : terms_) sum += t;
    return sum;
}

ExactVec3 ExactVec3::difference(Vec3d a, Vec3d b) {
    return {Expansion::difference(a.x, b.x), Expansion::difference(a.y, b.y), Expansion::difference(a.z, b.z)};
}

// With components from ExactVec3::difference (at most 2 terms each), a product has at most 8
// terms, a bracket 16 and the whole sum 192.
Expansion determinant(const ExactVec3& u, const ExactVec3& v, const ExactVec3& w) {
    return u.x * (v.y * w.z - v.z * w.y) + u.y * (v.z * w.x - v.x * w.z) + u.z * (v.x * w.y - v.y * w.x);
}

double orient3dEstimate(Vec3d a, Vec3d b, Vec3d c, Vec3d d) {
    const Vec3d u = b - a, v = c - a, w = d - a;
    return dot(u, cross(v, w));
}

int orient3d(Vec3d a, Vec3d b, Vec3d c, Vec3d d, double* estimate) {
    // the floating-point determinant det[a - d, b - d, c - d] = -det[b - a, c - a, d - a] with the
    // error bound of a forward analysis of exactly these operations
    const double adx = a.x - d.x, bdx = b.x - d.x, cdx = c.x - d.x;
    const double ady = a.y - d.y, bdy = b.y - d.y, cdy = c.y - d.y;
    const double adz = a.z - d.z, bdz = b.z - d.z, cdz = c.z - d.z;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * std::abs(adz) +
                             (std::abs(cdxady) + std::abs(adxcdy)) * std::abs(bdz) +
                             (std::abs(adxbdy) + std::abs(bdxady)) * std::abs(cdz);
    // Written before the filter, so it is set on every path; its sign can differ from the returned
    // one when the expansions decide.
    if (estimate) *estimate = -det;
    constexpr double epsilon = 0x1.0p-53;
    constexpr double bound = (7.0 + 56.0 * epsilon) * epsilon;
    // permanent sums the same products by absolute value, so it scales the possible error. For a =
    // (0,0,0), b = (1,0,0), c = (0,1,0), d = (0,0,1), det = -1 and permanent = 1, and the result
    // is +1.
    if (det > bound * permanent) return -1;
    if (-det > bound * permanent) return 1;
    // These differences are taken from a, not d, so the sign is already the returned one and needs
    // no negation.
    return determinant(ExactVec3::difference(b, a), ExactVec3::difference(c, a), ExactVec3::difference(d, a)).sign();
}

}  // namespace glyptane::exact
