#pragma once
// Helpers of the import tests: files from the test models folder, and small STL and OBJ files built in
// memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "geometry/MeshTypes.h"

namespace glyptane::testing {

inline const char* kModels = "geometry/tests/models/";

inline std::vector<uint8_t> modelBytes(const std::string& name) {
    std::ifstream in(std::string(kModels) + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test model " << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// A binary STL of the triangles (corner positions given directly), with the given 80-byte header text.
inline std::vector<uint8_t> binarySTL(const std::vector<std::array<Vec3, 3>>& triangles,
                                      std::string_view header = "binary") {
    std::vector<uint8_t> out(84 + 50 * triangles.size(), 0);
    std::memcpy(out.data(), header.data(), std::min<size_t>(header.size(), 80));
    const auto n = uint32_t(triangles.size());
    std::memcpy(out.data() + 80, &n, 4);
    for (size_t i = 0; i < triangles.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const float v[3] = {triangles[i][c].x, triangles[i][c].y, triangles[i][c].z};
            std::memcpy(out.data() + 84 + 50 * i + 12 + 12 * c, v, 12);
        }
    return out;
}

// The closed tetrahedron with a corner at the origin and edges of `size` along the axes.
inline std::vector<std::array<Vec3, 3>> tetrahedronCorners(float size = 10) {
    const Vec3 o{0, 0, 0}, x{size, 0, 0}, y{0, size, 0}, z{0, 0, size};
    return {{o, y, x}, {o, x, z}, {x, y, z}, {o, z, y}};
}

// Triangles read straight from an OBJ text of "v" and triangular "f" lines (the bunny's form), without
// the reader under test.
inline TriangleMesh plainOBJTriangles(const std::vector<uint8_t>& bytes) {
    TriangleMesh m;
    std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("v ", 0) == 0) {
            Vec3 p;
            std::sscanf(line.c_str() + 2, "%f %f %f", &p.x, &p.y, &p.z);
            m.positions.push_back(p);
        } else if (line.rfind("f ", 0) == 0) {
            int a, b, c;
            std::sscanf(line.c_str() + 2, "%d %d %d", &a, &b, &c);
            m.triangles.push_back({a - 1, b - 1, c - 1});
        }
    }
    return m;
}

}  // namespace glyptane::testing
