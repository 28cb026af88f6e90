/*
 * Writes the shared constants as one JSON object, taking each value from the C++ constant or
 * record size itself so that the text follows any change to them.
 */
#include "engine/render/RenderConstants.h"

#include <cstdio>

#include "engine/render/EnvBrdfLut.h"
#include "engine/render/Environment.h"
#include "engine/render/FrameRecord.h"

namespace glyptane::engine {

std::string renderConstantsJson() {
    std::string out = "{";
    // Values go in verbatim and must already be valid JSON. Only the opening brace is present
    // before the first pair, hence the size test for the comma.
    auto add = [&](const char* name, const std::string& value) {
        if (out.size() > 1) out += ',';
        out += '"';
        out += name;
        out += "\":";
        out += value;
    };
    add("FRAME_RECORD_BYTES", std::to_string(sizeof(FrameRecord)));
    add("OBJECT_RECORD_BYTES", std::to_string(sizeof(ObjectRecord)));
    add("ENV_BRDF_SIZE", std::to_string(kEnvBrdfSize));
    add("ENV_CUBE_SIZE", std::to_string(kEnvCubeSize));
    add("ENV_MIP_LEVELS", std::to_string(kEnvMipLevels));
    std::string basis = "[";
    for (float c : kShBasisConstants) {
        char number[32];
        // Nine significant digits are enough to restore a float exactly.
        std::snprintf(number, sizeof number, "%.9g", double(c));
        if (basis.size() > 1) basis += ',';
        basis += number;  // appended, not concatenated: g++ 12 warns falsely on the temporary at -O3
    }
    basis += ']';
    add("SH_BASIS", basis);
    out += '}';
    return out;
}

}  // namespace glyptane::engine
