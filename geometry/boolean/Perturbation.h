#pragma once
// The orientation decisions of the arrangement boolean, made exactly on a symbolically displaced copy
// of the two shapes, so that no decision is ever a tie and all of them describe one configuration.
//
// Every point of the first shape is displaced by eps * u (u is its vertex direction: outward for a
// union, inward otherwise), every point of the second shape by eta * W (one fixed direction), with
// 0 < eta << eps^3 << eps << 1. A determinant of the displaced points is a polynomial in eps and eta;
// its sign is the sign of its first nonzero coefficient in the order 1, eps, eps^2, eps^3, eta,
// eta eps, eta eps^2 (terms in eta^2 vanish: two columns would both be W). Only exact zeros of the plain
// determinant reach the coefficients, which are computed with expansions.
//
// Moving the first shape outward for a union makes faces lying exactly on each other behave as regular
// set operations do: where the two surfaces coincide facing the same way, the first shape's face is
// kept in a union and an intersection and neither in a difference; where they touch facing opposite
// ways (a lid resting on a box), a union fuses them, a difference keeps the first shape's face and an
// intersection keeps nothing.
#include "geometry/Math.h"

namespace glyptane {

struct PerturbedPoint {
    Vec3d p;              // the position
    Vec3d u;              // first-order displacement direction (zero for the second shape)
    bool second = false;  // displaced with the second shape
};

// The sign of the displaced det[b - a, c - a, d - a] (+1: d in front of the plane a, b, c), with the
// order of the coefficient that decided (0 for the plain determinant, 7 when every coefficient is zero
// and the sign is 0) and an estimate of that coefficient.
struct Orientation {
    int sign = 0;
    int order = 0;
    double value = 0;
};
Orientation perturbedOrient(const PerturbedPoint& a, const PerturbedPoint& b, const PerturbedPoint& c,
                            const PerturbedPoint& d);

// Where the displaced segment p q crosses the displaced plane of a triangle: the fraction t in [0, 1]
// from p, from the two orientations of p and q against that plane (of opposite signs). When one end
// decided at a lower order than the other, the crossing is at the other end.
double crossingFraction(const Orientation& p, const Orientation& q);

// Whether the displaced segment p q passes through the displaced triangle a b c, given the orientations
// of p and q against its plane (the segment goes from the triangle's front to its back when p's sign is
// +1). Segments and triangles sharing an edge get consistent answers because every sign is exact.
bool segmentCrossesTriangle(const PerturbedPoint& p, const PerturbedPoint& q, const Orientation& sp,
                            const Orientation& sq, const PerturbedPoint& a, const PerturbedPoint& b,
                            const PerturbedPoint& c);

}  // namespace glyptane
