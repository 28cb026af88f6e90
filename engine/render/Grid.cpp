/*
 * Builds the ground grid's line list, two vertices per line, with the coloured axes appended after
 * the grey lines.
 */
#include "engine/render/Grid.h"

namespace glyptane::engine {

std::vector<float> gridLineVertices() {
    std::vector<float> out;
    // 20 values of i times 2 lines, plus 2 axes, make 42 lines or 84 vertices of 7 floats.
    out.reserve(84 * 7);
    auto line = [&](float x0, float y0, float x1, float y1, const float (&color)[4]) {
        for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
            out.insert(out.end(), {x, y, 0.0f, color[0], color[1], color[2], color[3]});
        }
    };
    const float minor[4] = {0.30f, 0.30f, 0.32f, 0.18f};
    const float major[4] = {0.25f, 0.25f, 0.27f, 0.35f};
    for (int i = -10; i <= 10; ++i) {
        // The axes replace the two lines through the origin.
        if (i == 0) continue;
        const auto& color = i % 5 == 0 ? major : minor;
        const float at = float(10 * i);
        line(at, -100, at, 100, color);
        line(-100, at, 100, at, color);
    }
    const float xAxis[4] = {0.85f, 0.20f, 0.25f, 0.7f};
    const float yAxis[4] = {0.45f, 0.75f, 0.15f, 0.7f};
    line(-100, 0, 100, 0, xAxis);
    line(0, -100, 0, 100, yAxis);
    return out;
}

}  // namespace glyptane::engine
