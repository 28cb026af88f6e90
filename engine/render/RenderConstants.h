#pragma once
// The constants this module shares with the page's shaders (record sizes, the lookup textures' sizes,
// the spherical-harmonic basis), as compact JSON text with the page's names. The page keeps the same
// values in its shader constant table (engine/web/render/constants.ts); a test compares the two.
#include <string>

namespace glyptane::engine {

std::string renderConstantsJson();

}  // namespace glyptane::engine
