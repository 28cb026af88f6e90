#pragma once
// The millimetre grid on the ground plane as a line list of 7-float vertices (position, straight-alpha
// colour in linear light): for i = -10 .. 10 except 0 the lines x = 10 i and y = 10 i from -100 to 100 mm,
// (0.30, 0.30, 0.32) at alpha 0.18, or (0.25, 0.25, 0.27) at alpha 0.35 when i is a multiple of 5; then
// the X axis in (0.85, 0.20, 0.25) and the Y axis in (0.45, 0.75, 0.15), both at alpha 0.7.
#include <vector>

namespace glyptane::engine {

std::vector<float> gridLineVertices();

}  // namespace glyptane::engine
