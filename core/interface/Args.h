#pragma once
// Args: the one record every call's JSON argument text is decoded into.
//
// Decoding is lenient by design: a key that is absent or null leaves its field absent, unknown keys are
// ignored, and text that fails to decode for any reason (malformed JSON, a known key of the wrong type)
// decodes as "{}", so the call runs with every field absent. Nested structures (commands, options,
// cameras, plans) arrive as JSON text inside string fields and are decoded by the call itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glyptane {

struct Args {
    std::optional<std::string> id;
    std::optional<std::vector<std::string>> ids;
    std::optional<std::string> active;
    std::optional<bool> extend;
    std::optional<bool> elements;
    std::optional<std::string> mode;
    std::optional<std::string> tool;
    std::optional<std::string> options;
    std::optional<std::string> camera;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> x0;
    std::optional<double> y0;
    std::optional<double> x1;
    std::optional<double> y1;
    std::optional<double> density;
    std::optional<std::vector<double>> origin;
    std::optional<std::vector<double>> direction;
    std::optional<double> dotRadius;
    std::optional<bool> dark;
    std::optional<std::string> command;
    std::optional<int64_t> bytes;
    std::optional<std::string> fileName;
    std::optional<std::string> defaultName;
    std::optional<std::string> label;
    std::optional<int64_t> simplifyTo;
    std::optional<bool> asNewDocument;
    std::optional<int64_t> physicalMemory;
    std::optional<int64_t> availableMemory;
    std::optional<std::string> voice;
    std::optional<std::string> voiceArgs;
    std::optional<std::string> payload;

    // Decodes argument text; never fails (see above). Empty text counts as "{}".
    static Args decode(std::string_view jsonText);
};

}  // namespace glyptane
