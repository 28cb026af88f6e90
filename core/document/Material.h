#pragma once
// Material: an object's surface look. The default is "Clay" (233/255, 201/255, 168/255, 1), metallic 0,
// roughness 0.6. Every material that enters the scene from a command or a file is sanitised: colour
// components and metallic clamped to 0..1 (non-finite -> 0), roughness clamped to 0..1 (non-finite ->
// 0.6); the name stays as given.
#include <string>

namespace glyptane {

struct ColorRGBA {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};

struct Material {
    std::string name = "Clay";
    ColorRGBA baseColor{233.0f / 255.0f, 201.0f / 255.0f, 168.0f / 255.0f, 1.0f};
    float metallic = 0;
    float roughness = 0.6f;

    static Material clay() { return {}; }
    friend bool operator==(const Material&, const Material&) = default;
};

Material sanitized(Material material);

}  // namespace glyptane
