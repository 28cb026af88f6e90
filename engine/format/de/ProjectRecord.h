#pragma once
// The render project as the engine keeps it: the core's project file (its objects with their meshes,
// transforms, materials and modifier lists, the selection, the dates and versions), read and repaired.
// The engine draws from it and writes it back (projectJson) with the meshes it has sculpted since.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geometry/Math.h"
#include "geometry/Mesh.h"
#include "geometry/Modifier.h"

namespace glyptane::engine {

struct ProjectTransform {
    Vec3 position{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};  // quaternion x, y, z, w
    Vec3 scale{1, 1, 1};
    friend bool operator==(const ProjectTransform&, const ProjectTransform&) = default;
};

struct ProjectMaterial {
    std::string name = "Clay";
    std::array<float, 4> baseColor{233.0f / 255.0f, 201.0f / 255.0f, 168.0f / 255.0f, 1};  // r, g, b, a
    float metallic = 0;
    float roughness = 0.6f;
    friend bool operator==(const ProjectMaterial&, const ProjectMaterial&) = default;
};

struct ProjectModifierEntry {
    std::string id;  // the entry's UUID text, kept as read
    Modifier modifier;
    bool isEnabled = true;
    friend bool operator==(const ProjectModifierEntry&, const ProjectModifierEntry&) = default;
};

struct ProjectObject {
    std::string id;  // UUID text in upper case (other ids are kept as given)
    std::string name;
    Mesh mesh;
    ProjectTransform transform;
    ProjectMaterial material;
    std::vector<ProjectModifierEntry> modifiers;
    std::optional<std::string> parent;
    bool isVisible = true;
    bool isLocked = false;
    std::optional<std::string> primitiveKind;
};

struct ProjectEdge {
    int64_t a = 0, b = 0;
    friend bool operator==(const ProjectEdge&, const ProjectEdge&) = default;
};

struct ProjectSelection {
    std::vector<std::string> objects;
    std::optional<std::string> active;
    std::vector<ProjectEdge> edges;
    std::vector<int64_t> faces;
    std::vector<int64_t> vertices;
};

// A date as the file gave it: ISO 8601 text or seconds since 2001-01-01 (written back the same way).
using ProjectDate = std::variant<std::string, double>;

struct RenderProject {
    int64_t formatVersion = 1;
    std::string appVersion;
    std::optional<std::string> cameraState;
    ProjectDate createdAt;
    ProjectDate modifiedAt;
    std::vector<ProjectObject> objects;
    ProjectSelection selection;
};

}  // namespace glyptane::engine
