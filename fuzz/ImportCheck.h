#pragma once
// The steps after an import reader, shared by the STL and OBJ harnesses: the file loaded with the
// default limits, prepared (simplified to half for every other input, so the decimator meets outside
// data too) and added to a fresh document, whose meshes must then all be valid. Every failure on the way
// must be a refusal with a message, never anything else.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/engine/EngineDocument.h"
#include "core/exchange/EngineImport.h"
#include "fuzz/FuzzCheck.h"

namespace glyptane::fuzz {

inline bool isRefusal(const Failure& failure) {
    return std::holds_alternative<MessageError>(failure) || std::holds_alternative<CommandError>(failure);
}

inline void checkImport(std::string_view fileName, std::span<const uint8_t> bytes) {
    const ImportLimits limits =
        ImportLimits::compute(ImportLimits::kDefaultPhysicalMemory, ImportLimits::kDefaultAvailableMemory);
    auto loaded = EngineImport::load(fileName, bytes, limits);
    if (!loaded) return check(isRefusal(loaded.failure()), "a load failure that is not a refusal");
    EngineImport::Options options;
    const int64_t triangles = loaded->triangleCount();
    if (bytes.size() % 2 == 1 && triangles > 8) options.simplifyTo = triangles / 2;
    auto prepared = EngineImport::prepare(std::move(*loaded), options);
    if (!prepared) return check(isRefusal(prepared.failure()), "a prepare failure that is not a refusal");
    EngineDocument engine;
    auto created = EngineImport::apply(engine, *prepared, false, "Import");
    if (!created) return check(isRefusal(created.failure()), "an import that fails other than by a refusal");
    check(created->size() == prepared->parts.size(), "not every part became an object");
    for (const SceneObject& object : engine.document.scene().objects) {
        const auto problems = object.mesh.validate();
        check(problems.empty(), "an imported mesh is invalid", problems.empty() ? "" : problems.front());
    }
}

}  // namespace glyptane::fuzz
