#include "geometry/Picking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/EdgeTable.h"

namespace glyptane {

namespace {

constexpr double kParallel = 1e-12;      // |det| below this: the ray runs along the triangle's plane
constexpr double kBarycentric = 1e-6;    // tolerance on u and v, so a ray through a shared edge hits
constexpr double kBehindCamera = 1e-6;   // clip w at or below this: behind the eye
constexpr double kDegenerateMatrix = 1e-12;
constexpr double kVertexRadius = 14;     // tap radii in pixels at density 1
constexpr double kEdgeRadius = 10;

// Two-sided ray-triangle test (Moller-Trumbore) with the barycentric tolerance above: the ray parameter
// t of the hit (t >= 0 only).
inline bool intersectTriangle(const Vec3d& o, const Vec3d& d, const Vec3d& a, const Vec3d& b, const Vec3d& c,
                              double& t) {
    const Vec3d e1 = b - a, e2 = c - a;
    const Vec3d pvec = cross(d, e2);
    const double det = dot(e1, pvec);
    if (std::fabs(det) < kParallel) return false;
    const Vec3d s = o - a;
    const double u = dot(s, pvec) / det;
    if (u < -kBarycentric || u > 1 + kBarycentric) return false;
    const Vec3d q = cross(s, e1);
    const double v = dot(d, q) / det;
    if (v < -kBarycentric || u + v > 1 + kBarycentric) return false;
    t = dot(e2, q) / det;
    return t >= 0;
}

// The ray's entry into the box by slabs; on an axis the ray runs along, the origin must lie within the
// slab. The box is widened by a millionth of its size so that triangles on its faces, which the
// barycentric tolerance lets a grazing ray hit, are not cut away by rounding.
bool rayCrossesBox(const Vec3d& o, const Vec3d& d, const BoundingBox& box) {
    if (box.isEmpty()) return false;
    const Vec3d lo(box.min), hi(box.max);
    const double pad = 1e-6 * length(hi - lo) + 1e-9;
    double near = -std::numeric_limits<double>::infinity(), far = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double min = lo[axis] - pad, max = hi[axis] + pad;
        if (std::fabs(d[axis]) < 1e-12) {
            if (o[axis] < min || o[axis] > max) return false;
            continue;
        }
        double t1 = (min - o[axis]) / d[axis], t2 = (max - o[axis]) / d[axis];
        if (t1 > t2) std::swap(t1, t2);
        near = std::max(near, t1);
        far = std::min(far, t2);
    }
    return near <= far && far >= 0;
}

struct FaceHit {
    double t = 0;
    int32_t face = -1;
    std::array<VertexIndex, 3> triangle{};
};

// Which side of the ray a vertex lies on, seen along the ray: bit 0 right of it, 1 left, 2 above, 3
// below, each by more than a margin. A triangle whose three corners share a bit lies wholly to one side,
// so the ray cannot hit it: that one AND rejects almost every triangle of a large mesh before the
// triangle test. The margin is 1e-5 of the box the ray crosses (every corner lies within that box's
// diagonal D of the ray), well above what the barycentric tolerance lets a hit stray outside its
// triangle (2e-6 D), so a triangle the test would accept is never rejected.
struct SideCodes {
    std::vector<uint8_t> codes;

    template <class Positions>
    SideCodes(size_t vertexCount, const Positions& positions, const Vec3d& o, const Vec3d& d, double diagonal)
        : codes(vertexCount) {
        const Vec3d unit = normalizedOrZero(d);
        const Vec3d helper = std::fabs(unit.x) < 0.9 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
        const Vec3d across = normalizedOrZero(cross(unit, helper));
        const Vec3d up = cross(unit, across);
        const double margin = 1e-5 * diagonal + 1e-9;
        for (size_t v = 0; v < vertexCount; ++v) {
            const Vec3d p = positions(VertexIndex(v)) - o;
            const double x = dot(across, p), y = dot(up, p);
            codes[v] = uint8_t((x > margin) | (x < -margin) << 1 | (y > margin) << 2 | (y < -margin) << 3);
        }
    }
};

// The nearest triangle hit over every face of 3+ corners that are all in range, fan-triangulated;
// positions(v) gives a corner's position in the ray's space, and box is the box (in that space) that the
// ray has been found to cross. With stopBelow, the search ends at the first hit nearer than it (enough
// to tell that something is in the way).
template <class Positions>
std::optional<FaceHit> nearestFaceHit(const Mesh& mesh, const Positions& positions, const Vec3d& o, const Vec3d& d,
                                      const BoundingBox& box, double stopBelow = -1) {
    const std::vector<uint32_t>& offsets = mesh.faces().offsets();
    const std::vector<VertexIndex>& indices = mesh.faces().indices();
    const uint32_t vertexCount = uint32_t(mesh.vertexCount());
    const SideCodes sides(vertexCount, positions, o, d, length(Vec3d(box.size())));
    const uint8_t* codes = sides.codes.data();
    std::optional<FaceHit> best;
    const size_t faceCount = mesh.faceCount();
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t begin = offsets[f], end = offsets[f + 1];
        if (end - begin < 3) continue;
        bool inRange = true;
        for (uint32_t k = begin; k < end; ++k) inRange &= uint32_t(indices[k]) < vertexCount;
        if (!inRange) continue;
        const VertexIndex c0 = indices[begin];
        const uint8_t code0 = codes[c0];
        for (uint32_t k = begin + 2; k < end; ++k) {
            if (code0 & codes[indices[k - 1]] & codes[indices[k]]) continue;
            double t = 0;
            if (intersectTriangle(o, d, positions(c0), positions(indices[k - 1]), positions(indices[k]), t) &&
                (!best || t < best->t)) {
                best = FaceHit{t, int32_t(f), {c0, indices[k - 1], indices[k]}};
                if (t < stopBelow) return best;
            }
        }
    }
    return best;
}

// The unit outward normal of a face in world space: its Newell normal over the world corners, else the
// hit triangle's normal; negated when the matrix mirrors, since the winding then runs the other way.
Vec3 worldFaceNormal(const Mesh& mesh, const Mat4& world, const FaceHit& hit) {
    auto at = [&](VertexIndex v) { return world.transformPoint(Vec3d(mesh.positions()[size_t(v)])); };
    const Face face = mesh.face(size_t(hit.face));
    Vec3d n;
    for (size_t i = 0; i < face.size(); ++i) {
        const Vec3d p = at(face[i]), q = at(face[(i + 1) % face.size()]);
        n += Vec3d{(p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y)};
    }
    Vec3d unit = normalizedOrZero(n);
    if (unit == Vec3d{}) {
        const Vec3d a = at(hit.triangle[0]), b = at(hit.triangle[1]), c = at(hit.triangle[2]);
        unit = normalizedOrZero(cross(b - a, c - a));
    }
    if (world.determinant() < 0) unit = -unit;
    return unit.toFloat();
}

bool usableMatrix(const Mat4& world) {
    const double det = world.determinant();
    return std::isfinite(det) && std::fabs(det) > kDegenerateMatrix;
}

// The world ray brought into the mesh's local space (direction not renormalised, so the parameter t
// still measures world distance along a unit world direction).
struct LocalRay {
    Vec3d origin, direction;
};

LocalRay toLocal(const Mat4& inverse, Vec3d origin, Vec3d direction) {
    return {inverse.transformPoint(origin), inverse.transformDirection(direction)};
}
LocalRay toLocal(const Mat4& inverse, const Ray& ray) { return toLocal(inverse, Vec3d(ray.origin), Vec3d(ray.direction)); }

// viewProj x world: projects local positions in one product. Only the rows of x, y and w are read.
struct Projector {
    std::array<double, 16> m{};
    double width = 0, height = 0;
    bool valid = false;

    Projector(const PickCamera& camera, const Mat4& world) : width(camera.width), height(camera.height) {
        if (!camera.viewProj) return;
        Mat4 viewProj;
        viewProj.m = *camera.viewProj;
        m = (viewProj * world).m;
        valid = true;
    }

    // Screen position of a local point; false when it is behind the camera.
    bool project(Vec3 p, double& x, double& y) const { return project(Vec3d(p), x, y); }
    bool project(Vec3d p, double& x, double& y) const {
        if (!valid) return false;
        const double px = p.x, py = p.y, pz = p.z;
        const double w = m[3] * px + m[7] * py + m[11] * pz + m[15];
        if (!(w > kBehindCamera)) return false;
        const double cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
        const double cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
        x = width * (cx / w + 1) / 2;
        y = height * (1 - cy / w) / 2;
        return true;
    }
};

struct Projected {
    double x = 0, y = 0;
    bool inFront = false;
};

double segmentDistance(double px, double py, const Projected& a, const Projected& b) {
    const double abx = b.x - a.x, aby = b.y - a.y;
    const double len2 = abx * abx + aby * aby;
    double cx = a.x, cy = a.y;
    if (len2 > 0) {
        const double t = std::clamp(((px - a.x) * abx + (py - a.y) * aby) / len2, 0.0, 1.0);
        cx += t * abx;
        cy += t * aby;
    }
    return std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
}

template <class T>
struct Candidate {
    double distance;
    T element;
    uint32_t order;  // when it was found: equal distances go to the one found first
};

// The first candidate, nearest first, that accept lets through. The candidates come off a heap one at a
// time, so a tap pays for the few it tries rather than for sorting the thousands a dense mesh puts
// within reach.
template <class T, class Accept>
std::optional<T> nearestAccepted(std::vector<Candidate<T>>& candidates, Accept accept) {
    auto later = [](const Candidate<T>& a, const Candidate<T>& b) {
        return a.distance > b.distance || (a.distance == b.distance && a.order > b.order);
    };
    std::make_heap(candidates.begin(), candidates.end(), later);
    for (auto end = candidates.end(); end != candidates.begin(); --end) {
        std::pop_heap(candidates.begin(), end, later);
        if (accept((end - 1)->element)) return (end - 1)->element;
    }
    return std::nullopt;
}

// A tap radius: the pixel radius times the density, never less than at density 1.
double tapRadius(double pixels, double density) { return pixels * (std::isfinite(density) ? std::max(density, 1.0) : 1.0); }

}  // namespace

std::optional<Ray> normalizedRay(Vec3d origin, Vec3d direction) {
    const double len = length(direction);
    if (!(len > 0) || !std::isfinite(len) || !isFinite(origin.toFloat())) return std::nullopt;
    const Vec3d unit = direction / len;
    return Ray{origin.toFloat(), unit.toFloat()};
}

std::optional<RayHit> intersectPlacedMesh(const Mesh& mesh, const BoundingBox& localBounds, const Mat4& world,
                                          const Ray& ray) {
    if (localBounds.isEmpty()) return std::nullopt;
    BoundingBox box;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3d p{corner & 1 ? localBounds.max.x : localBounds.min.x, corner & 2 ? localBounds.max.y : localBounds.min.y,
                      corner & 4 ? localBounds.max.z : localBounds.min.z};
        box.include(world.transformPoint(p).toFloat());
    }
    const Vec3d o(ray.origin), d(ray.direction);
    if (!rayCrossesBox(o, d, box)) return std::nullopt;
    const std::vector<Vec3>& positions = mesh.positions();
    auto placed = [&](VertexIndex v) { return world.transformPoint(Vec3d(positions[size_t(v)])); };
    auto hit = nearestFaceHit(mesh, placed, o, d, box);
    if (!hit) return std::nullopt;
    const Vec3d point = o + d * hit->t;
    return RayHit{length(point - o), point.toFloat(), hit->face, worldFaceNormal(mesh, world, *hit)};
}

std::optional<RayHit> intersectElementMesh(const Mesh& mesh, const Mat4& world, const Ray& ray) {
    if (!usableMatrix(world)) return std::nullopt;
    const LocalRay local = toLocal(world.inverse(), ray);
    const BoundingBox bounds = mesh.bounds();
    if (!rayCrossesBox(local.origin, local.direction, bounds)) return std::nullopt;
    const std::vector<Vec3>& positions = mesh.positions();
    auto hit = nearestFaceHit(mesh, [&](VertexIndex v) { return Vec3d(positions[size_t(v)]); }, local.origin,
                              local.direction, bounds);
    if (!hit) return std::nullopt;
    const Vec3d point = world.transformPoint(local.origin + local.direction * hit->t);
    return RayHit{length(point - Vec3d(ray.origin)), point.toFloat(), hit->face, worldFaceNormal(mesh, world, *hit)};
}

std::optional<ScreenPoint> projectToScreen(const PickCamera& camera, Vec3d p) {
    if (!camera.viewProj) return std::nullopt;
    const auto& m = *camera.viewProj;
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (!(w > kBehindCamera)) return std::nullopt;
    const double cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    return ScreenPoint{camera.width * (cx / w + 1) / 2, camera.height * (1 - cy / w) / 2};
}

namespace {

// The pieces of isPointVisible's ray in local space: from the eye (for an orthographic camera, q -
// forward * orthoBack) towards q, the parameter below which a hit hides q, and whether q is near enough
// the eye to count as visible anyway.
struct VisibilityRay {
    LocalRay local;
    double limit = 0;
    bool trivial = false;
};

VisibilityRay visibilityRay(const PickCamera& camera, const Mat4& inverse, Vec3d q) {
    VisibilityRay out;
    const Vec3d eye = camera.ortho ? q - camera.forward * camera.orthoBack : camera.eye;
    const double distance = length(q - eye);
    if (!(distance > 1e-4)) {
        out.trivial = true;
        return out;
    }
    out.local = toLocal(inverse, eye, (q - eye) / distance);
    // anything nearer than this hides q; q's own faces end at about its distance, within the tolerance
    out.limit = distance - std::max(0.002 * distance, 0.02);
    return out;
}

// isPointVisible with the local-space pieces already at hand.
bool visibleFrom(const PickCamera& camera, const Mesh& mesh, const Mat4& inverse, const BoundingBox& localBounds,
                 Vec3d q) {
    const VisibilityRay ray = visibilityRay(camera, inverse, q);
    if (ray.trivial) return true;
    if (!rayCrossesBox(ray.local.origin, ray.local.direction, localBounds)) return true;
    const std::vector<Vec3>& positions = mesh.positions();
    auto hit = nearestFaceHit(mesh, [&](VertexIndex v) { return Vec3d(positions[size_t(v)]); }, ray.local.origin,
                              ray.local.direction, localBounds, ray.limit);
    return !hit || !(hit->t < ray.limit);
}

// Whether the line through the local points a and b is seen end-on: both are in front of the camera and
// project to the same place (x, y), as a line through the camera's centre, and only such a line, does.
bool seenEndOn(const Projector& projector, Vec3d a, Vec3d b, double& x, double& y) {
    double bx, by;
    if (!projector.project(a, x, y) || !projector.project(b, bx, by)) return false;
    const double tolerance = 1e-6 * (1 + std::fabs(x) + std::fabs(y));
    return std::fabs(x - bx) <= tolerance && std::fabs(y - by) <= tolerance;
}

// The four sides of a screen rectangle [x0, x1] x [y0, y1] as linear functions of a local position, for
// the placing of whole runs of vertices at once. A side k holds where its function is negative: cx - w
// left (left of the rectangle), w right - cx (right), w top - cy (above), cy - w bottom (below), with
// the sides in clip space over w (x < a is cx < w a' when w > 0), so no division is made.
struct ScreenSides {
    static constexpr uint32_t kRun = 64;  // vertices placed together

    double left, right, top, bottom;
    double side[5][4];  // the four sides, then w itself

    ScreenSides(const Projector& projector, double x0, double x1, double y0, double y1)
        : left(2 * x0 / projector.width - 1),
          right(2 * x1 / projector.width - 1),
          top(1 - 2 * y0 / projector.height),
          bottom(1 - 2 * y1 / projector.height) {
        const std::array<double, 16>& m = projector.m;
        for (int a = 0; a < 4; ++a) {
            const double w = m[size_t(4 * a + 3)], cx = m[size_t(4 * a)], cy = m[size_t(4 * a + 1)];
            side[0][a] = cx - w * left;
            side[1][a] = w * right - cx;
            side[2][a] = w * top - cy;
            side[3][a] = cy - w * bottom;
            side[4][a] = w;
        }
    }

    // The sides that the run of count positions lies wholly beyond (each side's largest value over the
    // run's box is negative), when the whole box is in front of the camera; 0 when it is not, or when no
    // side holds the whole run. A vertex of a run may so lack a side it has, never gain one.
    unsigned runBeyond(const Vec3* p, uint32_t count) const {
        float lo[3], hi[3];
        runBox(p, count, lo, hi);
        auto extreme = [&](const double* f, bool largest) {
            double sum = f[3];
            for (int a = 0; a < 3; ++a) {
                const double l = f[a] * double(lo[a]), h = f[a] * double(hi[a]);
                sum += largest ? std::max(l, h) : std::min(l, h);
            }
            return sum;
        };
        unsigned shared = 0;
        for (int k = 0; k < 4; ++k) shared |= unsigned(extreme(side[k], true) < 0) << k;
        return shared && extreme(side[4], false) > kBehindCamera ? shared : 0;
    }

    // The box of count positions; a NaN coordinate is carried into the box, so its run is placed vertex by
    // vertex. Where the vector unit has 32-bit integer minima and maxima (wasm's simd128), the floats are
    // compared as integers in the floats' order, which vectorises (a floating-point minimum does not
    // without giving up NaN's rules); elsewhere each bound is one scalar minimum or maximum instruction.
    static void runBox(const Vec3* p, uint32_t count, float lo[3], float hi[3]) {
#if defined(__wasm_simd128__)
        // (-0 orders below +0; a NaN orders beyond the infinities of its sign and comes back a NaN)
        auto key = [](float f) {
            int32_t i;
            std::memcpy(&i, &f, sizeof i);
            return i ^ ((i >> 31) & 0x7FFFFFFF);
        };
        auto value = [](int32_t i) {
            i ^= (i >> 31) & 0x7FFFFFFF;
            float f;
            std::memcpy(&f, &i, sizeof f);
            return f;
        };
        int32_t lx = INT32_MAX, ly = INT32_MAX, lz = INT32_MAX, hx = INT32_MIN, hy = INT32_MIN, hz = INT32_MIN;
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t x = key(p[i].x), y = key(p[i].y), z = key(p[i].z);
            lx = std::min(lx, x), hx = std::max(hx, x);
            ly = std::min(ly, y), hy = std::max(hy, y);
            lz = std::min(lz, z), hz = std::max(hz, z);
        }
        lo[0] = value(lx), lo[1] = value(ly), lo[2] = value(lz), hi[0] = value(hx), hi[1] = value(hy),
        hi[2] = value(hz);
#else
        float lx = p[0].x, ly = p[0].y, lz = p[0].z, hx = lx, hy = ly, hz = lz;
        for (uint32_t i = 1; i < count; ++i) {
            lx = lx < p[i].x ? lx : p[i].x, hx = hx > p[i].x ? hx : p[i].x;
            ly = ly < p[i].y ? ly : p[i].y, hy = hy > p[i].y ? hy : p[i].y;
            lz = lz < p[i].z ? lz : p[i].z, hz = hz > p[i].z ? hz : p[i].z;
        }
        lo[0] = lx, lo[1] = ly, lo[2] = lz, hi[0] = hx, hi[1] = hy, hi[2] = hz;
#endif
    }
};

// The faces a ray from the camera through a point of the tap's square can meet, and the faces whose
// edges can come within the tap radius: those whose corners do not all lie beyond one side of the
// square widened by a margin. A face with a corner behind the camera, or out of range, is always kept.
// Taps walk these faces instead of the whole mesh: the edge candidates come from them (in face order,
// so the order of equal distances is kept), and a ray is tested against them alone when it is seen
// end-on at a point of the square, since every point of such a ray projects to that one point; any
// other ray is tested against every face. The margin (2 pixels) covers the barycentric tolerance, which
// lets a hit stray a millionth of a triangle's size outside it, and the rounding of the tests below.
//
// A vertex's side bits come from four linear tests (x < a is cx < w a' in clip space, w > 0), so no
// division is made. Vertices are taken in runs of kRun: when the box of a run lies wholly beyond a side
// (the box's largest value of that side's linear function is negative) and wholly in front, every
// vertex of the run gets those sides without being placed one by one. A vertex may so lack a side it
// has, which only keeps a face that could have been skipped; the runs of a mesh whose neighbouring
// vertices lie near each other, as they do in nearly every mesh, are mostly decided this way.
class TapWindow {
public:
    static constexpr uint8_t kBehind = 16;  // the sides are bits 0 to 3
    static constexpr uint32_t kRun = ScreenSides::kRun;

    TapWindow(const Mesh& mesh, const Projector& projector, double x0, double x1, double y0, double y1)
        : x0_(x0), x1_(x1), y0_(y0), y1_(y1) {
        constexpr double kMargin = 2;
        const std::array<double, 16>& m = projector.m;
        const ScreenSides sides(projector, x0 - kMargin, x1 + kMargin, y0 - kMargin, y1 + kMargin);
        const double left = sides.left, right = sides.right, top = sides.top, bottom = sides.bottom;
        const Vec3* positions = mesh.positions().data();
        const auto vertexCount = vertexCount_ = uint32_t(mesh.vertexCount());
        // every index below the power of two has a slot, and those past the last vertex hold 0, so a
        // corner out of range keeps its face
        slots_ = std::bit_ceil(vertexCount + 1);
        codes_.assign(slots_, 0);
        uint8_t* codes = codes_.data();
        const size_t runs = (vertexCount + kRun - 1) / kRun;
        runNear_.assign(runs, 0);
        // the sides every vertex of a run has, 0 for a run placed vertex by vertex
        std::vector<uint8_t> runSides(runs, 0);
        for (size_t r = 0; r < runs; ++r) {
            const uint32_t first = uint32_t(r) * kRun, last = std::min(first + kRun, vertexCount);
            if (const unsigned beyond = sides.runBeyond(positions + first, last - first)) {
                std::fill(codes + first, codes + last, uint8_t(beyond));
                runSides[r] = uint8_t(beyond);
                continue;
            }
            unsigned any = 0;
            for (uint32_t v = first; v < last; ++v) {
                // without a branch, so that the loop vectorises
                const double px = positions[v].x, py = positions[v].y, pz = positions[v].z;
                const double w = m[3] * px + m[7] * py + m[11] * pz + m[15];
                const double cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
                const double cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
                const unsigned side = unsigned(cx < w * left) | unsigned(cx > w * right) << 1 |
                                      unsigned(cy > w * top) << 2 | unsigned(cy < w * bottom) << 3;
                const unsigned code = w > kBehindCamera ? side : kBehind;
                codes[v] = uint8_t(code);
                any |= unsigned(code == 0);
            }
            runNear_[r] = uint8_t(any);
        }

        const uint32_t* offsets = mesh.faces().offsets().data();
        const auto* indices = reinterpret_cast<const uint32_t*>(mesh.faces().indices().data());
        const auto faceCount = uint32_t(mesh.faceCount());
        const uint32_t slots = slots_;
        // An index at or past the slots (a negative one too) sets a bit the slots do not reach, so one
        // comparison of the corners' bitwise or finds a face with a corner out of range, which is kept.
        auto quad = [&](const uint32_t* c) {
            if ((c[0] | c[1] | c[2] | c[3]) >= slots) return 0u;
            return unsigned(codes[c[0]] & codes[c[1]] & codes[c[2]] & codes[c[3]]) & 0x0Fu;
        };
        // Faces are taken in blocks of kBlock: the smallest and largest corner index of a block (one pass
        // over its corners that vectorises) give the runs its corners lie in, and when every one of those
        // runs lies wholly beyond a side, every face of the block does and none is tested one by one.
        // A mesh whose neighbouring faces use neighbouring vertices, as nearly every mesh does, has few
        // runs under a block; a block under many runs is simply tested face by face.
        constexpr uint32_t kBlock = 64, kMostRuns = 64;
        const VertexIndex* signedIndices = mesh.faces().indices().data();
        for (uint32_t block = 0; block < faceCount; block += kBlock) {
            const uint32_t blockEnd = std::min(block + kBlock, faceCount);
            VertexIndex lowest = std::numeric_limits<VertexIndex>::max(), highest = -1;
            const VertexIndex* cornersEnd = signedIndices + offsets[blockEnd];
            for (const VertexIndex* c = signedIndices + offsets[block]; c != cornersEnd; ++c) {
                lowest = std::min(lowest, *c);
                highest = std::max(highest, *c);
            }
            if (lowest >= 0 && highest >= 0 && uint32_t(highest) < vertexCount &&
                uint32_t(highest) / kRun - uint32_t(lowest) / kRun < kMostRuns) {
                unsigned shared = 0x0F;
                for (uint32_t r = uint32_t(lowest) / kRun; r <= uint32_t(highest) / kRun; ++r) shared &= runSides[r];
                if (shared) continue;
            }
            for (uint32_t f = block; f < blockEnd; ++f) {
                const uint32_t begin = offsets[f], end = offsets[f + 1];
                const uint32_t* c = indices + begin;
                unsigned shared = 0x0F;
                // triangles and quads, nearly every face of a large mesh, without the loop
                if (end - begin == 4) {
                    shared = quad(c);
                } else if (end - begin == 3) {
                    shared = (c[0] | c[1] | c[2]) < slots ? shared & codes[c[0]] & codes[c[1]] & codes[c[2]] : 0u;
                } else {
                    for (uint32_t k = 0; k < end - begin; ++k) shared &= c[k] < slots ? codes[c[k]] : 0u;
                }
                if (!shared) faces_.push_back(int32_t(f));
            }
        }
    }

    // Calls visit(v) for every vertex in front of the camera and inside the widened square (a vertex
    // within the tap radius always is), in index order.
    template <class Visit>
    void forEachNear(Visit visit) const {
        for (size_t r = 0; r < runNear_.size(); ++r) {
            if (!runNear_[r]) continue;
            const size_t first = r * kRun, last = std::min<size_t>(first + kRun, vertexCount_);
            for (size_t v = first; v < last; ++v)
                if (codes_[v] == 0) visit(VertexIndex(v));
        }
    }

    const std::vector<int32_t>& faces() const { return faces_; }

    // Whether the line through the local points a and b is seen end-on at a point of the square.
    bool seesEndOn(const Projector& projector, Vec3d a, Vec3d b) const {
        double x, y;
        return seenEndOn(projector, a, b, x, y) && x >= x0_ && x <= x1_ && y >= y0_ && y <= y1_;
    }

    // The nearest hit on the listed faces of 3+ corners, all in range, along the local ray, as
    // nearestFaceHit finds it over every face (faces in order, the first of equal distances kept); with
    // stopBelow, the first hit nearer than it ends the search.
    std::optional<FaceHit> nearestHit(const Mesh& mesh, const LocalRay& ray, double stopBelow = -1) const {
        const std::vector<uint32_t>& offsets = mesh.faces().offsets();
        const std::vector<VertexIndex>& indices = mesh.faces().indices();
        const std::vector<Vec3>& positions = mesh.positions();
        const auto vertexCount = uint32_t(positions.size());
        auto at = [&](VertexIndex v) { return Vec3d(positions[size_t(v)]); };
        std::optional<FaceHit> best;
        for (const int32_t f : faces_) {
            const uint32_t begin = offsets[size_t(f)], end = offsets[size_t(f) + 1];
            if (end - begin < 3) continue;
            bool inRange = true;
            for (uint32_t k = begin; k < end; ++k) inRange &= uint32_t(indices[k]) < vertexCount;
            if (!inRange) continue;
            const VertexIndex c0 = indices[begin];
            for (uint32_t k = begin + 2; k < end; ++k) {
                double t = 0;
                if (intersectTriangle(ray.origin, ray.direction, at(c0), at(indices[k - 1]), at(indices[k]), t) &&
                    (!best || t < best->t)) {
                    best = FaceHit{t, f, {c0, indices[k - 1], indices[k]}};
                    if (t < stopBelow) return best;
                }
            }
        }
        return best;
    }

private:
    double x0_, x1_, y0_, y1_;
    uint32_t vertexCount_ = 0;
    uint32_t slots_ = 1;
    std::vector<uint8_t> codes_;    // by vertex, then 0 up to slots_
    std::vector<uint8_t> runNear_;  // by run of kRun vertices: whether any of them is near
    std::vector<int32_t> faces_;
};

}  // namespace

bool isPointVisible(const PickCamera& camera, const Mesh& mesh, const Mat4& world, Vec3d q) {
    if (!usableMatrix(world)) return true;
    return visibleFrom(camera, mesh, world.inverse(), mesh.bounds(), q);
}

std::optional<TappedElement> tapElement(const PickCamera& camera, const Mesh& mesh, const Mat4& world,
                                        ElementMode mode, double x, double y, double density) {
    if (!usableMatrix(world)) return std::nullopt;
    const Mat4 inverse = world.inverse();
    const std::vector<Vec3>& positions = mesh.positions();
    const Projector projector(camera, world);

    if (mode == ElementMode::face) {
        const std::optional<Ray> ray = normalizedRay(camera.rayOrigin, camera.rayDirection);
        if (!ray) return std::nullopt;
        const LocalRay local = toLocal(inverse, *ray);
        const std::optional<FaceHit> hit = [&]() -> std::optional<FaceHit> {
            // the camera's ray is seen end-on at its screen point (unless the camera's pieces disagree):
            // only the faces around that point can meet it. It is looked at from about the object's
            // distance: near the eye, the rounding of the camera's matrix (often sent in single
            // precision) moves a point's place on the screen far more than the test allows.
            const double reach = std::max(1.0, length(world.transformPoint(Vec3d{}) - Vec3d(ray->origin)));
            const Vec3d a = local.origin + local.direction * reach, b = local.origin + local.direction * (2 * reach);
            double sx, sy;
            if (projector.valid && seenEndOn(projector, a, b, sx, sy))
                return TapWindow(mesh, projector, sx, sx, sy, sy).nearestHit(mesh, local);
            const BoundingBox bounds = mesh.bounds();
            if (!rayCrossesBox(local.origin, local.direction, bounds)) return std::nullopt;
            return nearestFaceHit(mesh, [&](VertexIndex v) { return Vec3d(positions[size_t(v)]); }, local.origin,
                                  local.direction, bounds);
        }();
        if (!hit) return std::nullopt;
        TappedElement out;
        out.mode = ElementMode::face;
        out.face = hit->face;
        return out;
    }

    if (!projector.valid) return std::nullopt;
    const double radius = tapRadius(mode == ElementMode::vertex ? kVertexRadius : kEdgeRadius, density);
    const TapWindow window(mesh, projector, x - radius, x + radius, y - radius, y + radius);
    std::optional<BoundingBox> localBounds;  // for the rays not seen end-on, found when first needed
    auto visible = [&](Vec3d local) {
        const Vec3d q = world.transformPoint(local);
        const VisibilityRay ray = visibilityRay(camera, inverse, q);
        if (ray.trivial) return true;
        if (window.seesEndOn(projector, local, (ray.local.origin + local) * 0.5)) {
            const auto hit = window.nearestHit(mesh, ray.local, ray.limit);
            return !hit || !(hit->t < ray.limit);
        }
        if (!localBounds) localBounds = mesh.bounds();
        return visibleFrom(camera, mesh, inverse, *localBounds, q);
    };

    if (mode == ElementMode::vertex) {
        std::vector<Candidate<VertexIndex>> candidates;
        window.forEachNear([&](VertexIndex v) {
            double sx, sy;
            if (!projector.project(positions[size_t(v)], sx, sy)) return;
            const double distance = std::sqrt((sx - x) * (sx - x) + (sy - y) * (sy - y));
            if (distance <= radius) candidates.push_back({distance, v, uint32_t(candidates.size())});
        });
        const auto vertex = nearestAccepted(candidates, [&](VertexIndex v) { return visible(Vec3d(positions[size_t(v)])); });
        if (!vertex) return std::nullopt;
        TappedElement out;
        out.mode = ElementMode::vertex;
        out.vertex = *vertex;
        return out;
    }

    // edges: corner pairs face by face give the topology order; each edge is measured once, ends in key
    // order, so both windings of a shared edge measure the same
    const auto vertexCount = uint32_t(positions.size());
    auto screenOf = [&](VertexIndex v) {
        Projected p;
        p.inFront = projector.project(positions[size_t(v)], p.x, p.y);
        return p;
    };
    EdgeTable seen;
    std::vector<Candidate<EdgeKey>> candidates;
    bool isNew = false;
    for (const int32_t f : window.faces()) {
        const Face face = mesh.face(size_t(f));
        for (size_t k = 0; k < face.size(); ++k) {
            const VertexIndex from = face[k], to = face[k + 1 < face.size() ? k + 1 : 0];
            if (uint32_t(from) >= vertexCount || uint32_t(to) >= vertexCount) continue;
            const EdgeKey edge(from, to);
            const Projected p = screenOf(edge.a), q = screenOf(edge.b);
            if (!p.inFront || !q.inFront) continue;
            const double distance = segmentDistance(x, y, p, q);
            if (!(distance <= radius)) continue;
            seen.insert(edge, isNew);
            if (isNew) candidates.push_back({distance, edge, uint32_t(candidates.size())});
        }
    }
    const auto edge = nearestAccepted(candidates, [&](EdgeKey e) {
        return visible((Vec3d(positions[size_t(e.a)]) + Vec3d(positions[size_t(e.b)])) * 0.5);
    });
    if (!edge) return std::nullopt;
    TappedElement out;
    out.mode = ElementMode::edge;
    out.edge = *edge;
    return out;
}

MeshSelection elementsInRect(const PickCamera& camera, const Mesh& mesh, const Mat4& world, ElementMode mode,
                             const ScreenRect& rect) {
    MeshSelection out;
    const Projector projector(camera, world);
    if (!projector.valid) return out;
    const double minX = std::min(rect.x0, rect.x1), maxX = std::max(rect.x0, rect.x1);
    const double minY = std::min(rect.y0, rect.y1), maxY = std::max(rect.y0, rect.y1);
    const std::vector<Vec3>& positions = mesh.positions();
    std::vector<char> inside(positions.size(), 0);
    // runs of vertices wholly beyond a side of the rectangle, widened by a hundredth of a pixel so that
    // the rounding of the two tests never disagrees, are left outside without placing each vertex
    constexpr double kSlack = 0.01;
    const ScreenSides sides(projector, minX - kSlack, maxX + kSlack, minY - kSlack, maxY + kSlack);
    const auto vertexCount = uint32_t(positions.size());
    for (uint32_t first = 0; first < vertexCount; first += ScreenSides::kRun) {
        const uint32_t last = std::min(first + ScreenSides::kRun, vertexCount);
        if (sides.runBeyond(positions.data() + first, last - first)) continue;
        for (uint32_t v = first; v < last; ++v) {
            double sx, sy;
            if (projector.project(positions[v], sx, sy))
                inside[v] = sx >= minX && sx <= maxX && sy >= minY && sy <= maxY;
        }
    }
    auto in = [&](VertexIndex v) { return uint32_t(v) < vertexCount && inside[size_t(v)]; };
    switch (mode) {
        case ElementMode::vertex:
            for (size_t v = 0; v < inside.size(); ++v)
                if (inside[v]) out.vertices.insert(out.vertices.end(), VertexIndex(v));
            break;
        case ElementMode::edge: {
            std::vector<EdgeKey> edges;
            for (const Face face : mesh.faces())
                for (size_t k = 0; k < face.size(); ++k)
                    if (in(face[k]) && in(face[(k + 1) % face.size()]))
                        edges.emplace_back(face[k], face[(k + 1) % face.size()]);
            std::sort(edges.begin(), edges.end());
            edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
            out.edges.insert(edges.begin(), edges.end());
            break;
        }
        case ElementMode::face:
            for (size_t f = 0; f < mesh.faceCount(); ++f) {
                const Face face = mesh.face(f);
                if (!face.empty() && std::all_of(face.begin(), face.end(), in))
                    out.faces.insert(out.faces.end(), int32_t(f));
            }
            break;
    }
    return out;
}

bool boxOverlapsRect(const PickCamera& camera, const BoundingBox& worldBox, const ScreenRect& rect) {
    if (worldBox.isEmpty()) return false;
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    bool any = false;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3d p{corner & 1 ? worldBox.max.x : worldBox.min.x, corner & 2 ? worldBox.max.y : worldBox.min.y,
                      corner & 4 ? worldBox.max.z : worldBox.min.z};
        const auto s = projectToScreen(camera, p);
        if (!s) continue;
        any = true;
        minX = std::min(minX, s->x);
        maxX = std::max(maxX, s->x);
        minY = std::min(minY, s->y);
        maxY = std::max(maxY, s->y);
    }
    if (!any) return false;
    return maxX >= std::min(rect.x0, rect.x1) && minX <= std::max(rect.x0, rect.x1) &&
           maxY >= std::min(rect.y0, rect.y1) && minY <= std::max(rect.y0, rect.y1);
}

std::set<VertexIndex> linkedVertices(const Mesh& mesh, const std::set<VertexIndex>& seeds) {
    const size_t n = mesh.vertexCount();
    const uint32_t vertexCount = uint32_t(n);
    // adjacency in compressed rows: both directions of every consecutive corner pair in range
    std::vector<uint32_t> start(n + 1, 0);
    auto eachLink = [&](auto&& visit) {
        for (const Face face : mesh.faces())
            for (size_t k = 0; k < face.size(); ++k) {
                const VertexIndex a = face[k], b = face[(k + 1) % face.size()];
                if (uint32_t(a) < vertexCount && uint32_t(b) < vertexCount) visit(uint32_t(a), uint32_t(b));
            }
    };
    eachLink([&](uint32_t a, uint32_t b) {
        ++start[a + 1];
        ++start[b + 1];
    });
    for (size_t v = 0; v < n; ++v) start[v + 1] += start[v];
    std::vector<uint32_t> neighbours(start[n]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    eachLink([&](uint32_t a, uint32_t b) {
        neighbours[fill[a]++] = b;
        neighbours[fill[b]++] = a;
    });

    std::vector<char> reached(n, 0);
    std::vector<uint32_t> stack;
    for (VertexIndex seed : seeds) {
        if (uint32_t(seed) >= vertexCount || reached[size_t(seed)]) continue;
        reached[size_t(seed)] = 1;
        stack.push_back(uint32_t(seed));
    }
    while (!stack.empty()) {
        const uint32_t v = stack.back();
        stack.pop_back();
        for (uint32_t i = start[v]; i < start[v + 1]; ++i) {
            const uint32_t w = neighbours[i];
            if (!reached[w]) {
                reached[w] = 1;
                stack.push_back(w);
            }
        }
    }
    std::set<VertexIndex> out;
    for (size_t v = 0; v < n; ++v)
        if (reached[v]) out.insert(out.end(), VertexIndex(v));
    return out;
}

}  // namespace glyptane
