#pragma once
// The lighting environment of the renderer's image-based lighting, computed once at start on the
// processor and uploaded: the radiance of a studio sky, a cube map of it prefiltered for GGX, and nine
// spherical-harmonic coefficients of its diffuse irradiance. (The split-sum table is EnvBrdfLut.h.)
//
// Directions are unit vectors in world space, Z up.
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "geometry/Math.h"

namespace glyptane::engine {

inline constexpr int kEnvCubeSize = 64;          // side of a level-0 face
inline constexpr int kEnvMipLevels = 6;          // 64, 32, 16, 8, 4, 2
inline constexpr int kPrefilterSamples = 96;     // GGX half-vectors per prefiltered texel
inline constexpr int kShThetaCells = 64;         // the projection's direction cells: 64 x 128
inline constexpr int kShCoefficients = 9;
// The real spherical-harmonic basis constants: band 0; band 1; band 2 (xy, yz, xz); 3z^2 - 1; x^2 - y^2.
inline constexpr float kShBasisConstants[5] = {0.282095f, 0.488603f, 1.092548f, 0.315392f, 0.546274f};

using Radiance = std::function<Vec3(Vec3)>;
using ShCoefficients = std::array<Vec3, kShCoefficients>;

// The studio sky: a grey horizon blending into a pale blue zenith above and a dark floor below, a bright
// key lobe around the key light's direction and a cool fill lobe opposite it.
Vec3 studioSky(Vec3 direction);

// The unit direction through the centre of texel (column i, row j) of face `face` (0 +X, 1 -X, 2 +Y,
// 3 -Y, 4 +Z, 5 -Z) of a cube of side `size`, in the cube-map convention both graphics interfaces sample
// with (row 0 is the first row uploaded).
Vec3 cubeTexelDirection(int face, int i, int j, int size);

// The GGX-prefiltered radiance around direction n for level `level` (alpha = max(0.0001, (level / 5)^2)):
// n serves as normal, view and reflection direction; 96 Hammersley half-vectors, the radiance of each
// reflected direction weighted by its cosine to n (directions at or below n's horizon skipped). Level 0
// is the radiance itself.
Vec3 prefilteredRadiance(const Radiance& radiance, Vec3 n, int level);

struct EnvironmentCube {
    // RGBA floats (alpha 1): level 0 first; within a level face by face (+X, -X, +Y, -Y, +Z, -Z), each face
    // row by row, texel by texel.
    std::vector<float> texels;

    static int levelSize(int level) { return kEnvCubeSize >> level; }
    // Offset of a level's first float in `texels`.
    static size_t levelOffset(int level);
    static size_t floatCount() { return levelOffset(kEnvMipLevels); }
    Vec3 texel(int level, int face, int i, int j) const;
};

// Every level of the cube for the radiance, each texel from the radiance function directly (never from a
// finer level).
EnvironmentCube prefilteredEnvironment(const Radiance& radiance);

// The nine basis functions at a unit direction, in coefficient order.
std::array<float, kShCoefficients> shBasis(Vec3 d);
// Projects the radiance on the basis over 64 x 128 (theta, phi) cells (cell centres, weight
// sin(theta) (pi / 64)^2) and scales the bands by 1, 2/3 and 1/4, so that evaluateSh gives the diffuse
// irradiance divided by pi.
ShCoefficients irradianceSh(const Radiance& radiance);
Vec3 evaluateSh(const ShCoefficients& sh, Vec3 n);

// The studio sky's coefficients, computed on first use and kept.
const ShCoefficients& studioSkySh();

}  // namespace glyptane::engine
