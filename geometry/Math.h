#pragma once
// Small value types of the kernel: float and double 3-vectors and column-major 4x4 double matrices.
// Positions are stored as floats (Vec3); products that decide orientation or volume run in double.
#include <array>
#include <cmath>

namespace glyptane {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
};

struct Vec3d {
    double x = 0, y = 0, z = 0;

    constexpr Vec3d() = default;
    constexpr Vec3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vec3d(Vec3 v) : x(v.x), y(v.y), z(v.z) {}

    constexpr double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    constexpr double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr Vec3 toFloat() const { return {float(x), float(y), float(z)}; }
    friend constexpr Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3d operator-(Vec3d a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3d operator*(double s, Vec3d a) { return a * s; }
    friend constexpr Vec3d operator/(Vec3d a, double s) { return {a.x / s, a.y / s, a.z / s}; }
    Vec3d& operator+=(Vec3d b) { return *this = *this + b; }
    Vec3d& operator-=(Vec3d b) { return *this = *this - b; }
    friend constexpr bool operator==(Vec3d a, Vec3d b) = default;
};

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3d cross(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline double length(Vec3d a) { return std::sqrt(dot(a, a)); }
inline bool isFinite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Normalised vector, or zero when the length is 1e-12 or less (nothing downstream divides by zero).
inline Vec3 normalizedOrZero(Vec3 a) {
    float l = length(a);
    return l > 1e-12f ? a / l : Vec3{};
}
inline Vec3d normalizedOrZero(Vec3d a) {
    double l = length(a);
    return l > 1e-12 ? a / l : Vec3d{};
}

// 4x4 matrix of doubles, column-major: m[column * 4 + row]. Points are column vectors: M * (p, 1).
struct Mat4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr Mat4 identity() { return {}; }
    static Mat4 translation(Vec3d t);
    static Mat4 scaling(Vec3d s);

    constexpr double operator()(int row, int column) const { return m[column * 4 + row]; }
    constexpr double& operator()(int row, int column) { return m[column * 4 + row]; }

    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    // M * (p, 1), divided by the resulting w unless w is 0 or 1.
    Vec3d transformPoint(Vec3d p) const;
    // The linear part applied to a direction (no translation, no division).
    Vec3d transformDirection(Vec3d d) const;
    double determinant() const;
    // The inverse, or the identity when the matrix is singular.
    Mat4 inverse() const;
    friend bool operator==(const Mat4& a, const Mat4& b) = default;
};

}  // namespace glyptane
