// Picking: rays against placed meshes, the visibility rule with its tolerance, element taps (radius,
// density, ties, hidden candidates), rectangle selection in each mode and connected parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "geometry/Picking.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using testing::box;

// A perspective camera like the viewport's: eye, unit forward, right and up, t = tan(fov / 2), square
// 1000 x 1000 viewport. The ray through the centre of the screen is the forward direction.
PickCamera perspective(Vec3d eye, Vec3d forward, Vec3d right, Vec3d up, double t = 1, double size = 1000) {
    PickCamera camera;
    const Vec3d rx = right / t, ry = up / t;
    const std::array<std::pair<Vec3d, double>, 4> rows{{{rx, -dot(rx, eye)},
                                                        {ry, -dot(ry, eye)},
                                                        {forward, -dot(forward, eye)},
                                                        {forward, -dot(forward, eye)}}};
    std::array<double, 16> m{};
    for (int row = 0; row < 4; ++row) {
        m[size_t(row)] = rows[size_t(row)].first.x;
        m[size_t(4 + row)] = rows[size_t(row)].first.y;
        m[size_t(8 + row)] = rows[size_t(row)].first.z;
        m[size_t(12 + row)] = rows[size_t(row)].second;
    }
    camera.viewProj = m;
    camera.width = camera.height = size;
    camera.eye = eye;
    camera.forward = forward;
    camera.orthoBack = 10000;
    camera.rayOrigin = eye;
    camera.rayDirection = forward;
    return camera;
}

// Looking straight down from (0, 0, height): x to the right, y up the screen.
PickCamera topDown(double height = 100) { return perspective({0, 0, height}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}); }

// An orthographic camera looking down -z on a 1024-pixel square whose screen position of a point is its
// world x and y exactly, so that distances in tests are exact (the screen's y runs along world +y).
PickCamera pixelCamera(double x = 0, double y = 0) {
    PickCamera camera;
    // clip x = 2 px / 1024 - 1, clip y = 1 - 2 py / 1024, w = 1: screen (px, py) for world (px, py, z)
    camera.viewProj = std::array<double, 16>{2.0 / 1024, 0, 0, 0, 0, -2.0 / 1024, 0, 0, 0, 0, 0, 0, -1, 1, 0, 1};
    camera.width = camera.height = 1024;
    camera.forward = {0, 0, -1};
    camera.ortho = true;
    camera.orthoBack = 1000;
    camera.rayOrigin = {x, y, 1000};
    camera.rayDirection = {0, 0, -1};
    return camera;
}

// Points in the z = 0 plane, vertices 0, 1, ... in order, each the corner of its own thin triangle
// whose other two corners lie 200 px further down the screen (out of every tap's reach in the tests).
Mesh points(const std::vector<Vec3>& at) {
    std::vector<Vec3> positions(at);
    FaceList faces;
    for (size_t i = 0; i < at.size(); ++i) {
        const VertexIndex base = VertexIndex(positions.size());
        positions.push_back(at[i] + Vec3{0, 200, 0});
        positions.push_back(at[i] + Vec3{1, 200, 0});
        faces.push_back({VertexIndex(i), base, VertexIndex(base + 1)});
    }
    return Mesh(std::move(positions), std::move(faces));
}

std::optional<VertexIndex> tappedVertex(const PickCamera& camera, const Mesh& mesh, double x, double y,
                                        double density = 1, const Mat4& world = Mat4::identity()) {
    auto hit = tapElement(camera, mesh, world, ElementMode::vertex, x, y, density);
    if (!hit) return std::nullopt;
    return hit->vertex;
}

TEST(Picking, ProjectionFollowsTheClipRuleAndDropsPointsBehindTheEye) {
    const PickCamera camera = topDown();
    auto centre = projectToScreen(camera, {0, 0, 0});
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ(centre->x, 500);
    EXPECT_DOUBLE_EQ(centre->y, 500);
    auto corner = projectToScreen(camera, {10, 10, 0});  // depth 100: 10 % of the half-width, y up the screen
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 550, 1e-9);
    EXPECT_NEAR(corner->y, 450, 1e-9);
    EXPECT_FALSE(projectToScreen(camera, {0, 0, 200}));  // behind
    EXPECT_FALSE(projectToScreen(camera, {0, 0, 100}));  // at the eye: w = 0
    PickCamera broken = camera;
    broken.viewProj.reset();
    EXPECT_FALSE(projectToScreen(broken, {0, 0, 0}));
}

TEST(Picking, PlacedMeshRayFindsTheNearestFaceWithItsWorldNormal) {
    const Mesh cube = box();
    Mat4 world = Mat4::translation({100, 0, 10});
    const auto ray = normalizedRay({100, 0, 100}, {0, 0, -5});
    ASSERT_TRUE(ray);
    auto hit = intersectPlacedMesh(cube, cube.bounds(), world, *ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->faceIndex, 1);  // the top
    EXPECT_NEAR(hit->distance, 80, 1e-5);
    EXPECT_NEAR(hit->point.z, 20, 1e-5);
    EXPECT_EQ(hit->normal, (Vec3{0, 0, 1}));
    // the element path (local space) agrees
    auto local = intersectElementMesh(cube, world, *ray);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->faceIndex, 1);
    EXPECT_NEAR(local->distance, 80, 1e-5);
    // a mirroring matrix keeps the normal outward
    world = Mat4::translation({100, 0, 10}) * Mat4::scaling({1, 1, -1});
    hit = intersectPlacedMesh(cube, cube.bounds(), world, *ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->faceIndex, 0);  // the bottom, turned up
    EXPECT_EQ(hit->normal, (Vec3{0, 0, 1}));
    // a miss beside the box, a ray pointing away, and a flattened matrix for element picking
    EXPECT_FALSE(intersectPlacedMesh(cube, cube.bounds(), Mat4::identity(), *normalizedRay({30, 0, 100}, {0, 0, -1})));
    EXPECT_FALSE(intersectPlacedMesh(cube, cube.bounds(), Mat4::identity(), *normalizedRay({0, 0, 100}, {0, 0, 1})));
    EXPECT_FALSE(intersectElementMesh(cube, Mat4::scaling({1, 1, 0}), *normalizedRay({0, 0, 100}, {0, 0, -1})));
}

TEST(Picking, RayAlongAnAxisInsideTheBoxSlabStillHits) {
    // direction exactly along -z: the x and y slabs are decided by the origin alone
    const Mesh cube = box();
    EXPECT_TRUE(intersectPlacedMesh(cube, cube.bounds(), Mat4::identity(), *normalizedRay({10, 10, 50}, {0, 0, -1})));
    EXPECT_FALSE(intersectPlacedMesh(cube, cube.bounds(), Mat4::identity(), *normalizedRay({10.5, 0, 50}, {0, 0, -1})));
    // a ray through the edge shared by two faces hits (the barycentric tolerance)
    auto hit = intersectPlacedMesh(cube, cube.bounds(), Mat4::identity(), *normalizedRay({0, 0, 50}, {0, 0, -1}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->faceIndex, 1);
}

TEST(Picking, ZeroOrNonFiniteRaysAreRefused) {
    EXPECT_FALSE(normalizedRay({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(normalizedRay({0, 0, 0}, {NAN, 0, 1}));
    EXPECT_FALSE(normalizedRay({INFINITY, 0, 0}, {0, 0, 1}));
    auto ray = normalizedRay({1, 2, 3}, {0, 3, 4});
    ASSERT_TRUE(ray);
    EXPECT_FLOAT_EQ(ray->direction.y, 0.6f);
    EXPECT_FLOAT_EQ(ray->direction.z, 0.8f);
}

TEST(Picking, VisibilityToleranceGrowsWithDistanceAndHasAFloor) {
    // q at the origin seen from straight above; a wide plate at height h crosses the line of sight
    // h before q. Hidden when h exceeds max(0.002 L, 0.02).
    struct Case {
        double distance, plate;
        bool visible;
    };
    const Case cases[] = {
        {100, 0.15, true}, {100, 0.25, false},  // tolerance 0.2 mm at 100 mm
        {5, 0.015, true},  {5, 0.03, false},    // at 5 mm the floor of 0.02 mm applies
        {100, 50, false},
    };
    for (const Case& c : cases) {
        const float h = float(c.plate);
        const Mesh plate({{-10, -10, h}, {10, -10, h}, {10, 10, h}, {-10, 10, h}}, FaceList{{0, 1, 2, 3}});
        const PickCamera camera = perspective({0, 0, c.distance}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0});
        EXPECT_EQ(isPointVisible(camera, plate, Mat4::identity(), {0, 0, 0}), c.visible)
            << "distance " << c.distance << ", plate " << c.plate;
    }
    // a point at the eye is visible; an orthographic eye sits orthoBack behind the point
    const Mesh plate({{-10, -10, 1}, {10, -10, 1}, {10, 10, 1}, {-10, 10, 1}}, FaceList{{0, 1, 2, 3}});
    EXPECT_TRUE(isPointVisible(topDown(100), plate, Mat4::identity(), {0, 0, 100}));
    // (1000 mm behind here, so the tolerance is 2 mm)
    const PickCamera ortho = pixelCamera();
    const Mesh high({{-10, -10, 5}, {10, -10, 5}, {10, 10, 5}, {-10, 10, 5}}, FaceList{{0, 1, 2, 3}});
    EXPECT_FALSE(isPointVisible(ortho, high, Mat4::identity(), {0, 0, 0}));
    EXPECT_TRUE(isPointVisible(ortho, high, Mat4::identity(), {0, 0, 4}));
    EXPECT_TRUE(isPointVisible(ortho, high, Mat4::identity(), {0, 0, 6}));
}

TEST(Picking, FarSideVertexIsSkippedAndDensityWidensTheRadius) {
    // a 20 mm cube seen from 100 mm above: bottom corner 0 (-10, -10, -10) projects 14.7 px from top
    // corner 4 (-10, -10, 10), which covers it
    const Mesh cube = box();
    const PickCamera camera = topDown();
    const auto bottom = projectToScreen(camera, {-10, -10, -10});
    const auto top = projectToScreen(camera, {-10, -10, 10});
    ASSERT_TRUE(bottom && top);
    const double apart = std::hypot(bottom->x - top->x, bottom->y - top->y);
    ASSERT_GT(apart, 14);
    ASSERT_LT(apart, 28);
    // at density 1 only the hidden bottom corner is within 14 px: nothing is hit
    EXPECT_FALSE(tappedVertex(camera, cube, bottom->x, bottom->y));
    // at density 2 the radius is 28 and the visible top corner is taken instead
    EXPECT_EQ(tappedVertex(camera, cube, bottom->x, bottom->y, 2), 4);
    // tapping the top corner itself
    EXPECT_EQ(tappedVertex(camera, cube, top->x, top->y), 4);
}

TEST(Picking, SilhouetteVerticesOfARoundMeshAreKept) {
    // a sphere of radius 20 seen from 2000 mm along +y: the lines of sight to the vertices of its outline
    // (y = 0 on the rings) graze the facets and meet the mesh only at the vertex itself, at its own
    // distance up to rounding, which the tolerance absorbs; vertices on the back are hidden
    PrimitiveSpec shape;
    shape.kind = PrimitiveKind::sphere;
    shape.size = {40, 40, 40};
    shape.segments = 16;
    shape.rings = 8;
    const Mesh sphere = buildPrimitive(shape);
    const PickCamera camera = perspective({0, -2000, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    int outline = 0, behind = 0;
    for (size_t v = 0; v < sphere.vertexCount(); ++v) {
        const Vec3 p = sphere.positions()[v];
        if (std::fabs(p.x) < 1e-3f && std::fabs(p.y) < 1e-3f) continue;  // the poles
        if (std::fabs(p.y) < 1e-4f && std::fabs(p.x) > 1) {
            ++outline;
            EXPECT_TRUE(isPointVisible(camera, sphere, Mat4::identity(), Vec3d(p))) << "outline vertex " << v;
        } else if (p.y > 10) {
            ++behind;
            EXPECT_FALSE(isPointVisible(camera, sphere, Mat4::identity(), Vec3d(p))) << "far vertex " << v;
        }
    }
    EXPECT_GT(outline, 0);
    EXPECT_GT(behind, 0);
}

TEST(Picking, VertexTapRadiusFollowsTheDensity) {
    // the tap at (500, 500); one vertex 20 px to the right, one exactly 14 px below
    const Mesh far = points({{520, 500, 0}});
    const Mesh edge = points({{500, 514, 0}});
    struct Case {
        double density;
        bool farHit, edgeHit;
    };
    const Case cases[] = {{0.5, false, true}, {1, false, true}, {2, true, true}, {NAN, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(tappedVertex(pixelCamera(), far, 500, 500, c.density).has_value(), c.farHit) << c.density;
        EXPECT_EQ(tappedVertex(pixelCamera(), edge, 500, 500, c.density).has_value(), c.edgeHit) << c.density;
    }
    EXPECT_FALSE(tappedVertex(pixelCamera(), edge, 500, 499.99));  // just beyond the boundary
}

TEST(Picking, NearerVertexWinsAndEqualDistancesGoToTheLowerIndex) {
    // vertex 0 at x = 505 and vertex 1 at x = 495, 10 px apart
    const Mesh pair = points({{505, 500, 0}, {495, 500, 0}});
    EXPECT_EQ(tappedVertex(pixelCamera(), pair, 500, 500), 0);  // a tie: the lower index
    EXPECT_EQ(tappedVertex(pixelCamera(), pair, 499, 500), 1);  // nearer wins over index
    EXPECT_EQ(tappedVertex(pixelCamera(), pair, 501, 500), 0);
    // the same pair with the indices swapped: the tie now goes to the vertex on the left
    const Mesh swapped = points({{495, 500, 0}, {505, 500, 0}});
    EXPECT_EQ(tappedVertex(pixelCamera(), swapped, 500, 500), 0);
}

TEST(Picking, EdgeTapsMeasureToTheSegmentAndBreakTiesInTopologyOrder) {
    // a quad split into two triangles, 100 px on a side, from (400, 400) to (500, 500):
    //   3----2
    //   |  / |       edges in topology order: 0-1, 1-2, 0-2, 2-3, 0-3
    //   | /  |
    //   0----1       (screen y grows downward: 0 at (400, 500), 2 at (500, 400))
    const Mesh quad({{400, 500, 0}, {500, 500, 0}, {500, 400, 0}, {400, 400, 0}}, FaceList{{0, 1, 2}, {0, 2, 3}});
    auto edgeAt = [&](double x, double y, double density = 1) -> std::optional<EdgeKey> {
        auto hit = tapElement(pixelCamera(), quad, Mat4::identity(), ElementMode::edge, x, y, density);
        if (!hit) return std::nullopt;
        EXPECT_EQ(hit->mode, ElementMode::edge);
        return hit->edge;
    };
    EXPECT_EQ(edgeAt(450, 505), EdgeKey(0, 1));  // 5 px below the bottom edge
    EXPECT_EQ(edgeAt(450, 510), EdgeKey(0, 1));  // 10 px: boundary included
    EXPECT_FALSE(edgeAt(450, 511));
    EXPECT_EQ(edgeAt(450, 515, 2), EdgeKey(0, 1));  // radius 20 at density 2
    EXPECT_EQ(edgeAt(395, 505), EdgeKey(0, 1));  // beyond the end: distance to the end point 0 (7.1 px)
    // (490, 490) lies 10 px from both 0-1 and 1-2: the tie goes to 0-1, first in topology order
    EXPECT_EQ(edgeAt(490, 490), EdgeKey(0, 1));
    // beyond the corner at 1 the two edges tie too, at its end point
    EXPECT_EQ(edgeAt(505, 505), EdgeKey(0, 1));
    EXPECT_EQ(edgeAt(505, 495), EdgeKey(1, 2));  // nearer to 1-2
}

// The screen distance from (x, y) to a vertex or an edge of the placed mesh, as the plain rule below
// measures it (infinite when behind the camera).
double plainDistance(const PickCamera& camera, const Mesh& mesh, const Mat4& world, const TappedElement& element,
                     double x, double y) {
    auto at = [&](VertexIndex v) {
        return projectToScreen(camera, world.transformPoint(Vec3d(mesh.positions()[size_t(v)])));
    };
    if (element.mode == ElementMode::vertex) {
        const auto p = at(element.vertex);
        return p ? std::hypot(p->x - x, p->y - y) : INFINITY;
    }
    const auto a = at(element.edge.a), b = at(element.edge.b);
    if (!a || !b) return INFINITY;
    const double abx = b->x - a->x, aby = b->y - a->y, len2 = abx * abx + aby * aby;
    const double t = len2 > 0 ? std::clamp(((x - a->x) * abx + (y - a->y) * aby) / len2, 0.0, 1.0) : 0;
    return std::hypot(a->x + t * abx - x, a->y + t * aby - y);
}

// The rule of a vertex or edge tap written out plainly, over every vertex or every face's edges and
// isPointVisible: what tapElement must agree with, whatever it skips to be quick. (A face tap must
// agree with intersectElementMesh along the camera's ray.)
std::optional<TappedElement> plainTap(const PickCamera& camera, const Mesh& mesh, const Mat4& world,
                                      ElementMode mode, double x, double y) {
    auto at = [&](VertexIndex v) { return world.transformPoint(Vec3d(mesh.positions()[size_t(v)])); };
    std::vector<std::pair<double, TappedElement>> candidates;
    if (mode == ElementMode::vertex) {
        for (size_t v = 0; v < mesh.vertexCount(); ++v) {
            const auto p = projectToScreen(camera, at(VertexIndex(v)));
            const double distance = p ? std::hypot(p->x - x, p->y - y) : INFINITY;
            if (distance <= 14) candidates.push_back({distance, {ElementMode::vertex, VertexIndex(v)}});
        }
    } else {
        std::set<EdgeKey> seen;
        for (size_t f = 0; f < mesh.faceCount(); ++f)
            for (const EdgeKey edge : mesh.faceEdges(f)) {
                const auto a = projectToScreen(camera, at(edge.a)), b = projectToScreen(camera, at(edge.b));
                if (!a || !b || seen.count(edge)) continue;
                const double abx = b->x - a->x, aby = b->y - a->y, len2 = abx * abx + aby * aby;
                const double t = len2 > 0 ? std::clamp(((x - a->x) * abx + (y - a->y) * aby) / len2, 0.0, 1.0) : 0;
                const double distance = std::hypot(a->x + t * abx - x, a->y + t * aby - y);
                if (distance > 10) continue;
                seen.insert(edge);
                TappedElement element{ElementMode::edge};
                element.edge = edge;
                candidates.push_back({distance, element});
            }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (const auto& [distance, element] : candidates) {
        const Vec3d q = mode == ElementMode::vertex ? at(element.vertex) : (at(element.edge.a) + at(element.edge.b)) * 0.5;
        if (isPointVisible(camera, mesh, world, q)) return element;
    }
    return std::nullopt;
}

TEST(Picking, TapsAgreeWithThePlainRuleFromEveryAngle) {
    // a torus and a lumpy sphere seen from random eyes, far, near and from inside, perspective and orthographic, placed
    // as they are and turned and stretched; taps near projected vertices and anywhere on the screen
    PrimitiveSpec torusSpec;
    torusSpec.kind = PrimitiveKind::torus;
    torusSpec.size = {60, 60, 20};
    torusSpec.segments = 48;
    torusSpec.rings = 24;
    PrimitiveSpec sphereSpec;
    sphereSpec.kind = PrimitiveKind::sphere;
    sphereSpec.size = {40, 40, 40};
    sphereSpec.segments = 32;
    sphereSpec.rings = 16;
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(-1, 1);
    const Mesh sphere = buildPrimitive(sphereSpec);
    std::vector<Vec3> lumpy = sphere.positions();
    for (Vec3& p : lumpy) p = p * float(1 + 0.15 * unit(random));
    const Mesh shapes[] = {buildPrimitive(torusSpec), sphere.withPositions(lumpy)};
    Mat4 turned = Mat4::scaling({1.5, 0.7, 1});
    turned(0, 1) = 0.4;  // a shear, and a move
    turned = Mat4::translation({5, -3, 8}) * turned;
    const Mat4 worlds[] = {Mat4::identity(), turned};
    int taps = 0, hits = 0;
    for (const Mesh& mesh : shapes)
        for (const Mat4& world : worlds)
            for (int view = 0; view < 12; ++view) {
                // far, near, and inside the shape's box, where parts of it lie behind the eye
                const double distance = view % 3 == 0 ? 45.0 : view % 6 == 1 ? 12.0 : 150.0;
                const Vec3d eye = normalizedOrZero(Vec3d{unit(random), unit(random), unit(random)}) * distance;
                const Vec3d forward = normalizedOrZero(-eye);
                const Vec3d right = normalizedOrZero(cross(forward, Vec3d{0.1, 0.2, 1}));
                PickCamera camera = perspective(eye, forward, right, cross(right, forward), 0.6);
                if (view % 4 == 3) {
                    // orthographic: the perspective rows without the division, w = 1
                    auto& m = *camera.viewProj;
                    for (int column = 0; column < 4; ++column) {
                        m[size_t(column * 4)] *= 0.01, m[size_t(column * 4 + 1)] *= 0.01;
                        m[size_t(column * 4 + 3)] = column == 3 ? 1 : 0;
                    }
                    camera.ortho = true;
                    camera.orthoBack = 1000;
                }
                for (int tap = 0; tap < 20; ++tap) {
                    double x = 500 + 500 * unit(random), y = 500 + 500 * unit(random);
                    if (tap % 2 == 0) {
                        const auto v = VertexIndex(size_t(random()) % mesh.vertexCount());
                        if (const auto p = projectToScreen(camera, world.transformPoint(Vec3d(mesh.positions()[size_t(v)]))))
                            x = p->x + 6 * unit(random), y = p->y + 6 * unit(random);
                    }
                    // the camera's ray through the tap, for face taps
                    const double nx = 2 * x / 1000 - 1, ny = 1 - 2 * y / 1000;
                    const Vec3d up = cross(right, forward);
                    if (camera.ortho) {
                        camera.rayOrigin = eye + (right * nx + up * ny) * (0.6 / 0.01) - forward * 1000;
                    } else {
                        camera.rayDirection = normalizedOrZero(forward + (right * nx + up * ny) * 0.6);
                    }
                    const auto face = tapElement(camera, mesh, world, ElementMode::face, x, y, 1);
                    const auto ray = normalizedRay(camera.rayOrigin, camera.rayDirection);
                    const auto faceHit = intersectElementMesh(mesh, world, *ray);
                    ASSERT_EQ(face.has_value(), faceHit.has_value()) << "view " << view << " tap " << tap;
                    if (face) {
                        EXPECT_EQ(face->face, faceHit->faceIndex);
                    }
                    for (const ElementMode mode : {ElementMode::vertex, ElementMode::edge}) {
                        const auto expected = plainTap(camera, mesh, world, mode, x, y);
                        const auto got = tapElement(camera, mesh, world, mode, x, y, 1);
                        ++taps;
                        hits += expected.has_value();
                        ASSERT_EQ(got.has_value(), expected.has_value()) << "view " << view << " tap " << tap;
                        if (!got) continue;
                        // a tie the rounding decides: tapElement places local points by one combined matrix,
                        // the plain rule world points, and near the eye the two differ in the last digits
                        const double gotDistance = plainDistance(camera, mesh, world, *got, x, y);
                        const double expectedDistance = plainDistance(camera, mesh, world, *expected, x, y);
                        if (std::fabs(gotDistance - expectedDistance) <= 1e-9 * (1 + expectedDistance)) continue;
                        if (mode == ElementMode::vertex) EXPECT_EQ(got->vertex, expected->vertex);
                        else EXPECT_EQ(got->edge, expected->edge);
                    }
                }
            }
    EXPECT_GT(hits, taps / 4);  // the taps find elements often enough to mean something
}

TEST(Picking, FaceTapTakesTheNearestFaceOnTheCameraRay) {
    const Mesh cube = box();
    PickCamera camera = topDown();
    auto hit = tapElement(camera, cube, Mat4::translation({0, 0, 10}), ElementMode::face, 500, 500, 1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->mode, ElementMode::face);
    EXPECT_EQ(hit->face, 1);
    camera.rayDirection = {0, 0, 0};
    EXPECT_FALSE(tapElement(camera, cube, Mat4::identity(), ElementMode::face, 500, 500, 1));
    camera = topDown();
    camera.rayOrigin = {30, 0, 100};
    EXPECT_FALSE(tapElement(camera, cube, Mat4::identity(), ElementMode::face, 500, 500, 1));
    // a flattened object cannot be tapped in any mode
    for (ElementMode mode : {ElementMode::vertex, ElementMode::edge, ElementMode::face})
        EXPECT_FALSE(tapElement(topDown(), cube, Mat4::scaling({1, 0, 1}), mode, 500, 500, 8));
}

TEST(Picking, RectangleSelectsEachModeIncludingHiddenElements) {
    // the cube from above; every corner projects within 444..556 px
    const Mesh cube = box();
    const PickCamera camera = topDown();
    struct Case {
        ScreenRect rect;
        ElementMode mode;
        MeshSelection expected;
    };
    const ScreenRect all{400, 400, 600, 600};
    const ScreenRect rightHalf{600, 300, 500.5, 700};  // corners given in any order
    const Case cases[] = {
        {all, ElementMode::vertex, {{0, 1, 2, 3, 4, 5, 6, 7}, {}, {}}},
        {all, ElementMode::edge,
         {{}, {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3}, {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}}, {}}},
        {all, ElementMode::face, {{}, {}, {0, 1, 2, 3, 4, 5}}},  // the hidden bottom too
        {rightHalf, ElementMode::vertex, {{1, 2, 5, 6}, {}, {}}},
        {rightHalf, ElementMode::edge, {{}, {{1, 2}, {1, 5}, {2, 6}, {5, 6}}, {}}},
        {rightHalf, ElementMode::face, {{}, {}, {3}}},
        {ScreenRect{0, 0, 10, 10}, ElementMode::face, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elementsInRect(camera, cube, Mat4::identity(), c.mode, c.rect), c.expected)
            << elementModeName(c.mode) << " " << c.rect.x0;
    // the boundary is inside: a rectangle that is one point on a corner's exact projection
    const Mesh flat = points({{300, 200, 0}});
    EXPECT_EQ(elementsInRect(pixelCamera(), flat, Mat4::identity(), ElementMode::vertex, {300, 200, 300, 200}).vertices,
              std::set<VertexIndex>{0});
    // vertices behind the camera are never inside
    EXPECT_TRUE(elementsInRect(topDown(-20), cube, Mat4::identity(), ElementMode::vertex, {-1e9, -1e9, 1e9, 1e9})
                    .vertices.empty());
}

TEST(Picking, RectanglesOnLargerMeshesAgreeWithPlacingEveryVertex) {
    // a sphere of 2,000 vertices from random eyes (some inside it), and rectangles of every size: the
    // vertices whose world position projects inside, the edges and faces all of whose corners do
    PrimitiveSpec shape;
    shape.kind = PrimitiveKind::sphere;
    shape.size = {40, 40, 40};
    shape.segments = 64;
    shape.rings = 32;
    const Mesh sphere = buildPrimitive(shape);
    const Mat4 world = Mat4::translation({3, -2, 5}) * Mat4::scaling({1, 1.5, 0.8});
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> unit(-1, 1);
    int selected = 0;
    for (int view = 0; view < 24; ++view) {
        const Vec3d eye = normalizedOrZero(Vec3d{unit(random), unit(random), unit(random)}) * (view % 4 ? 120.0 : 10.0);
        const Vec3d forward = normalizedOrZero(-eye);
        const Vec3d right = normalizedOrZero(cross(forward, Vec3d{0.1, 0.2, 1}));
        const PickCamera camera = perspective(eye, forward, right, cross(right, forward), 0.6);
        const double cx = 500 + 300 * unit(random), cy = 500 + 300 * unit(random), r = 400 * std::fabs(unit(random));
        const ScreenRect rect{cx - r, cy - r * 0.7, cx + r, cy + r * 0.7};
        std::vector<char> inside(sphere.vertexCount(), 0);
        MeshSelection expected;
        for (size_t v = 0; v < sphere.vertexCount(); ++v) {
            const auto p = projectToScreen(camera, world.transformPoint(Vec3d(sphere.positions()[v])));
            inside[v] = p && p->x >= rect.x0 && p->x <= rect.x1 && p->y >= rect.y0 && p->y <= rect.y1;
            if (inside[v]) expected.vertices.insert(VertexIndex(v));
        }
        for (size_t f = 0; f < sphere.faceCount(); ++f) {
            bool all = true;
            for (EdgeKey e : sphere.faceEdges(f)) {
                all = all && inside[size_t(e.a)] && inside[size_t(e.b)];
                if (inside[size_t(e.a)] && inside[size_t(e.b)]) expected.edges.insert(e);
            }
            if (all) expected.faces.insert(int32_t(f));
        }
        selected += int(expected.vertices.size());
        EXPECT_EQ(elementsInRect(camera, sphere, world, ElementMode::vertex, rect).vertices, expected.vertices) << view;
        EXPECT_EQ(elementsInRect(camera, sphere, world, ElementMode::edge, rect).edges, expected.edges) << view;
        EXPECT_EQ(elementsInRect(camera, sphere, world, ElementMode::face, rect).faces, expected.faces) << view;
    }
    EXPECT_GT(selected, 2000);  // the rectangles hold vertices often enough to mean something
}

TEST(Picking, ObjectBoxOverlapNeedsACornerInFront) {
    const PickCamera camera = topDown();
    BoundingBox b;
    b.include({-10, -10, 0});
    b.include({10, 10, 20});
    EXPECT_TRUE(boxOverlapsRect(camera, b, {0, 0, 450, 450}));
    EXPECT_TRUE(boxOverlapsRect(camera, b, {555, 555, 900, 900}));  // touching the screen box's corner
    EXPECT_FALSE(boxOverlapsRect(camera, b, {600, 600, 900, 900}));
    BoundingBox behind;
    behind.include({-10, -10, 200});
    behind.include({10, 10, 220});
    EXPECT_FALSE(boxOverlapsRect(camera, behind, {0, 0, 1000, 1000}));
    EXPECT_FALSE(boxOverlapsRect(camera, BoundingBox{}, {0, 0, 1000, 1000}));
}

TEST(Picking, LinkedVerticesStayWithinTheirPart) {
    // two boxes in one mesh: vertices 0..7 and 8..15
    const Mesh one = box();
    std::vector<Vec3> positions = one.positions();
    for (Vec3 p : one.positions()) positions.push_back(p + Vec3{50, 0, 0});
    FaceList faces = one.faces();
    faces.append(one.faces(), 8);
    const Mesh two(positions, faces);
    std::set<VertexIndex> first, second;
    for (VertexIndex v = 0; v < 8; ++v) first.insert(v), second.insert(v + 8);
    EXPECT_EQ(linkedVertices(two, {3}), first);
    EXPECT_EQ(linkedVertices(two, {12}), second);
    std::set<VertexIndex> both = first;
    both.insert(second.begin(), second.end());
    EXPECT_EQ(linkedVertices(two, {0, 15}), both);
    EXPECT_EQ(linkedVertices(two, {-1, 99}), std::set<VertexIndex>{});
}

}  // namespace
}  // namespace glyptane
