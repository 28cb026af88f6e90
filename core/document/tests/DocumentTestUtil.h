#pragma once
// Helpers shared by the document's tests: applying commands that must succeed, reading the error a
// command was refused with, and small scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/document/Document.h"
#include "core/document/SceneCommandJSON.h"
#include "core/interface/Failure.h"

namespace glyptane::testing {

// The key and args a failure maps to, as one text: "command.invalidParameter: Names can't be empty."
inline std::string errorText(const Failure& failure) {
    ErrorKeyArgs mapped = mapFailure(failure);
    std::string text = mapped.key;
    for (size_t i = 0; i < mapped.args.size(); ++i) text += (i ? ", " : ": ") + mapped.args[i];
    return text;
}

template <class T>
std::string errorText(const Expected<T>& result) {
    return result ? std::string("(succeeded)") : errorText(result.failure());
}

// Applies a command that must succeed; the ids it created.
inline std::vector<ObjectID> applyOk(Document& document, const SceneCommand& command) {
    auto result = document.apply(command);
    EXPECT_TRUE(result.ok()) << errorText(result);
    return result ? result->createdObjects : std::vector<ObjectID>{};
}

// The error a command is refused with, checking that the refusal changed nothing.
inline std::string refusal(Document& document, const SceneCommand& command) {
    const Scene before = document.scene();
    const Selection selection = document.selection();
    const int64_t revision = document.revision();
    const size_t undoCount = document.undoStack().size();
    auto result = document.apply(command);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(document.scene(), before);
    EXPECT_EQ(document.selection(), selection);
    EXPECT_EQ(document.revision(), revision);
    EXPECT_EQ(document.undoStack().size(), undoCount);
    return errorText(result);
}

// Adds a cube (20 mm unless given) at a position and answers its id.
inline ObjectID addCube(Document& document, Vec3 position = {0, 0, 0}, Vec3 size = {20, 20, 20}) {
    PrimitiveSpec spec;
    spec.size = size;
    auto ids = applyOk(document, command::AddPrimitive{spec, position, std::nullopt, std::nullopt});
    return ids.empty() ? ObjectID{} : ids[0];
}

inline const SceneObject& object(const Document& document, const ObjectID& id) {
    const SceneObject* o = document.scene().find(id);
    EXPECT_NE(o, nullptr);
    static const SceneObject none;
    return o ? *o : none;
}

inline Vec3 worldPosition(const Scene& scene, const ObjectID& id) {
    return scene.worldMatrix(id).transformPoint(Vec3d{}).toFloat();
}

// Component-wise closeness of two vectors (float arithmetic through matrices).
inline ::testing::AssertionResult near(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult near(const Mat4& a, const Mat4& b, double tolerance = 1e-5) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

inline Quaternion aboutZ(double degrees) {
    double half = degrees * 3.14159265358979323846 / 360.0;
    return {0, 0, float(std::sin(half)), float(std::cos(half))};
}

}  // namespace glyptane::testing
