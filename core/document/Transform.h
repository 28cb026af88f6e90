#pragma once
// Transform: an object's placement relative to its parent (position in mm, rotation as a unit
// quaternion [x, y, z, w], per-axis scale), and the conversions between transforms and matrices.
//
// matrix() is translation x rotation x scale for column vectors, the rotation taken from the normalised
// quaternion (a quaternion of (near) zero length counts as the identity, so a matrix is never NaN from
// it). transformFromMatrix decomposes an affine matrix back into a transform.
#include "geometry/Math.h"

namespace glyptane {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    bool isFinite() const;
    // The unit quaternion in the same direction; components are NaN when the length is 0 or not finite
    // (callers check isFinite on the result).
    Quaternion normalized() const;
    Quaternion conjugate() const { return {-x, -y, -z, w}; }
    friend Quaternion operator*(const Quaternion& a, const Quaternion& b);  // a after b
    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Rotation matrix of a quaternion (normalised first; identity when it cannot be normalised).
Mat4 rotationMatrix(const Quaternion& q);
// The rotation matrix of q taken as it is (callers that know it is unit length); NaN stays NaN.
Mat4 rawRotationMatrix(const Quaternion& q);
// The vector rotated by q (normalised first, as rotationMatrix).
Vec3d rotate(const Quaternion& q, Vec3d v);

struct Transform {
    Vec3 position{0, 0, 0};
    Quaternion rotation{};
    Vec3 scale{1, 1, 1};

    static Transform identity() { return {}; }
    // Every component of position, rotation and scale is finite.
    bool isValid() const;
    Mat4 matrix() const;
    friend bool operator==(const Transform&, const Transform&) = default;
};

// Decomposes an affine matrix: position = the translation column; scale = the lengths of the three
// linear columns, the x scale negated when the determinant is negative; rotation from the columns
// divided by their scales (a column shorter than 1e-12 divided by 1), by the trace method, normalised.
Transform transformFromMatrix(const Mat4& m);

}  // namespace glyptane
