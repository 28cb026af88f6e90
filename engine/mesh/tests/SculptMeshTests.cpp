// SculptMesh: triangles, normals, adjacency and the renewal of normals after moves.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mesh/SculptMesh.h"

namespace glyptane::engine {
namespace {

//  3 ----- 2
//  |       | \        a unit quad (face 0) and a triangle (face 1) sharing the edge 1-2,
//  |       |   4      and a lone vertex 5 used by no face
//  0 ----- 1
Mesh quadAndTriangle() {
    return Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}, {9, 9, 9}}, FaceList{{0, 1, 2, 3}, {1, 4, 2}}, true);
}

TEST(SculptMesh, BuildsFanTrianglesNormalsAndAdjacency) {
    SculptMesh mesh(quadAndTriangle());
    using T = std::array<uint32_t, 3>;
    EXPECT_EQ(mesh.triangles(), (std::vector<T>{{0, 1, 2}, {0, 2, 3}, {1, 4, 2}}));
    EXPECT_EQ(mesh.faceTriangleStart(), (std::vector<uint32_t>{0, 2, 3}));
    // Newell normals are twice the area: 2 for the unit quad, 1 for the triangle of area 0.5
    EXPECT_EQ(mesh.faceNormals(), (std::vector<Vec3>{{0, 0, 2}, {0, 0, 1}}));
    EXPECT_EQ(mesh.vertexNormals(), (std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
    auto list = [](std::span<const uint32_t> s) { return std::vector<uint32_t>(s.begin(), s.end()); };
    EXPECT_EQ(list(mesh.facesOf(1)), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(list(mesh.facesOf(5)), std::vector<uint32_t>{});
    EXPECT_EQ(list(mesh.neighboursOf(0)), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(list(mesh.neighboursOf(1)), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(list(mesh.neighboursOf(2)), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(list(mesh.neighboursOf(5)), std::vector<uint32_t>{});
}

TEST(SculptMesh, RenewsTheNormalsAroundMovedVerticesOnly) {
    SculptMesh mesh(quadAndTriangle());
    mesh.positions()[4] = {2, 0.5f, 1};  // lift the triangle's tip
    std::vector<uint32_t> faces, vertices;
    const uint32_t moved[] = {4};
    mesh.renewNormals(moved, faces, vertices);
    EXPECT_EQ(faces, std::vector<uint32_t>{1});
    EXPECT_EQ(vertices, (std::vector<uint32_t>{1, 4, 2}));
    // triangle (1,0,0) (2,0.5,1) (1,1,0): (b - a) x (c - a) = (1,0.5,1) x (0,1,0) = (-1, 0, 1)
    EXPECT_EQ(mesh.faceNormals()[1], Vec3(-1, 0, 1));
    EXPECT_EQ(mesh.faceNormals()[0], Vec3(0, 0, 2));
    const Vec3 n4 = mesh.vertexNormals()[4];
    EXPECT_FLOAT_EQ(n4.x, -0.70710677f);
    EXPECT_FLOAT_EQ(n4.z, 0.70710677f);
    // vertex 1: (0,0,2) + (-1,0,1) = (-1,0,3), normalised
    const Vec3 n1 = mesh.vertexNormals()[1];
    EXPECT_FLOAT_EQ(n1.x, float(-1 / std::sqrt(10.0)));
    EXPECT_FLOAT_EQ(n1.z, float(3 / std::sqrt(10.0)));
    EXPECT_EQ(mesh.vertexNormals()[0], Vec3(0, 0, 1));  // not around the moved vertex: untouched
    EXPECT_EQ(mesh.toMesh().positions()[4], Vec3(2, 0.5f, 1));
    EXPECT_EQ(mesh.toMesh().faces(), quadAndTriangle().faces());
}

}  // namespace
}  // namespace glyptane::engine
