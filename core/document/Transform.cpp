/*
 * Converts between position, quaternion and scale on one side and a 4x4 matrix on the other. Going
 * forward, the quaternion is normalised, expanded to a rotation and combined with scale and
 * position; going back, column lengths give the scale and the remaining rotation gives the
 * quaternion. Intermediate arithmetic is in double, and results are narrowed to float only when
 * stored in a quaternion or transform.
 */
#include "core/document/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glyptane {

bool Quaternion::isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

// With no usable length the result is all NaN, which isFinite() then reports; rotationMatrix()
// instead falls back to the identity.
Quaternion Quaternion::normalized() const {
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (!(length > 0) || !std::isfinite(length)) {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    return {float(x / length), float(y / length), float(z / length), float(w / length)};
}

// For unit inputs the product turns by b first, then a. It is not renormalised, so rounding builds
// up over long chains.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    return {float(aw * bx + ax * bw + ay * bz - az * by), float(aw * by - ax * bz + ay * bw + az * bx),
            float(aw * bz + ax * by - ay * bx + az * bw), float(aw * bw - ax * bx - ay * by - az * bz)};
}

namespace {

// The normalised components in double, or the identity when the quaternion has no direction.
void unitComponents(const Quaternion& q, double& x, double& y, double& z, double& w) {
    double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (!(length > 1e-12) || !std::isfinite(length)) {
        x = y = z = 0;
        w = 1;
        return;
    }
    x = q.x / length;
    y = q.y / length;
    z = q.z / length;
    w = q.w / length;
}

// The rotation matrix of the quaternion with these components, taken as they are.
Mat4 rotationFromComponents(double x, double y, double z, double w) {
    // Example: a quarter turn about z has z = w = 0.7071, giving r(0, 0) = 0, r(1, 0) = 1 and r(0,
    // 1) = -1, so +x goes to +y.
    Mat4 r;
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - z * w);
    r(0, 2) = 2 * (x * z + y * w);
    r(1, 0) = 2 * (x * y + z * w);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - x * w);
    r(2, 0) = 2 * (x * z - y * w);
    r(2, 1) = 2 * (y * z + x * w);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

}  // namespace

Mat4 rotationMatrix(const Quaternion& q) {
    double x, y, z, w;
    unitComponents(q, x, y, z, w);
    return rotationFromComponents(x, y, z, w);
}

// Lengths other than 1 distort the result: (0, 0, 2, 0) gives r(0, 0) = 1 - 2 * 4 = -7, where
// rotationMatrix() gives -1.
Mat4 rawRotationMatrix(const Quaternion& q) { return rotationFromComponents(q.x, q.y, q.z, q.w); }

Vec3d rotate(const Quaternion& q, Vec3d v) { return rotationMatrix(q).transformDirection(v); }

// Only finiteness is tested, so a zero scale or an all-zero quaternion passes.
bool Transform::isValid() const { return isFinite(position) && rotation.isFinite() && isFinite(scale); }

Mat4 Transform::matrix() const {
    Mat4 r = rotationMatrix(rotation);
    // T * R * S written out: columns of R scaled, translation in the last column
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= scale.x;
        r(row, 1) *= scale.y;
        r(row, 2) *= scale.z;
    }
    r(0, 3) = position.x;
    r(1, 3) = position.y;
    r(2, 3) = position.z;
    return r;
}

// Shear has no place in a Transform, so a sheared matrix does not survive the round trip.
Transform transformFromMatrix(const Mat4& m) {
    Transform t;
    t.position = Vec3{float(m(0, 3)), float(m(1, 3)), float(m(2, 3))};
    double s[3];
    for (int c = 0; c < 3; ++c) s[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
    // Lengths lose the sign, so a mirror is always put on x. A plain scale of (1, -2, 1) comes
    // back as (-1, 2, 1) with a half turn about z, which is the same matrix.
    if (m.determinant() < 0) s[0] = -s[0];
    double r[3][3];  // r[row][column]
    for (int c = 0; c < 3; ++c) {
        // A collapsed column is left undivided to avoid dividing by zero.
        double divisor = std::fabs(s[c]) < 1e-12 ? 1.0 : s[c];
        for (int row = 0; row < 3; ++row) r[row][c] = m(row, c) / divisor;
    }
    double qx, qy, qz, qw;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // The branches pick the largest quaternion component to divide by, which keeps the divisor
    // away from zero. Here the trace is at least each diagonal entry, hence not negative, so the
    // root needs no clamp.
    if (trace >= r[0][0] && trace >= r[1][1] && trace >= r[2][2]) {
        double k = std::sqrt(trace + 1.0) * 2;  // 4w
        qw = 0.25 * k;
        qx = (r[2][1] - r[1][2]) / k;
        qy = (r[0][2] - r[2][0]) / k;
        qz = (r[1][0] - r[0][1]) / k;
    } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
        double k = std::sqrt(std::max(1.0 + r[0][0] - r[1][1] - r[2][2], 0.0)) * 2;  // 4x
        qw = k > 0 ? (r[2][1] - r[1][2]) / k : 1;
        qx = 0.25 * k;
        qy = k > 0 ? (r[0][1] + r[1][0]) / k : 0;
        qz = k > 0 ? (r[0][2] + r[2][0]) / k : 0;
    } else if (r[1][1] >= r[2][2]) {
        double k = std::sqrt(std::max(1.0 + r[1][1] - r[0][0] - r[2][2], 0.0)) * 2;  // 4y
        qw = k > 0 ? (r[0][2] - r[2][0]) / k : 1;
        qx = k > 0 ? (r[0][1] + r[1][0]) / k : 0;
        qy = 0.25 * k;
        qz = k > 0 ? (r[1][2] + r[2][1]) / k : 0;
    } else {
        double k = std::sqrt(std::max(1.0 + r[2][2] - r[0][0] - r[1][1], 0.0)) * 2;  // 4z
        qw = k > 0 ? (r[1][0] - r[0][1]) / k : 1;
        qx = k > 0 ? (r[0][2] + r[2][0]) / k : 0;
        qy = k > 0 ? (r[1][2] + r[2][1]) / k : 0;
        qz = 0.25 * k;
    }
    double length = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    // Otherwise, as with NaN input, the rotation keeps its default.
    if (length > 1e-12 && std::isfinite(length)) {
        t.rotation = {float(qx / length), float(qy / length), float(qz / length), float(qw / length)};
    }
    t.scale = Vec3{float(s[0]), float(s[1]), float(s[2])};
    return t;
}

}  // namespace glyptane
