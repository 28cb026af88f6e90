#pragma once
// Helpers shared by the engine state tests: a core whose document tests change directly (commands that
// must succeed) and read back through the calls, with ids as text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/document/tests/DocumentTestUtil.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"

namespace glyptane::testing {

struct TestCore {
    Core core;

    TestCore() { core.call("new", ""); }
    EngineDocument& engine() { return *core.engineDocument(); }
    Document& document() { return engine().document; }

    std::string call(std::string_view name, std::string_view args = "{}") { return core.call(name, args).json; }
    CallOutput output(std::string_view name, std::string_view args = "{}") { return core.call(name, args); }

    // A call whose argument is a nested JSON text ("command").
    std::string callWithCommand(std::string_view name, std::string_view command) {
        std::string args = "{\"command\":";
        json::appendString(args, command);
        return call(name, args + "}");
    }

    // A 20 mm cube resting on the ground at the origin unless placed elsewhere (position = its centre).
    ObjectID cube(Vec3 position = {0, 0, 10}, Vec3 size = {20, 20, 20}) { return addCube(document(), position, size); }
    ObjectID mesh(const Mesh& mesh, std::string name, std::optional<Vec3> position = Vec3{0, 0, 0}) {
        auto ids = applyOk(document(), command::AddMesh{mesh, std::move(name), position, std::nullopt});
        return ids.empty() ? ObjectID{} : ids[0];
    }
    void apply(const SceneCommand& command) { applyOk(document(), command); }
    void select(std::vector<ObjectID> ids, std::optional<ObjectID> active = std::nullopt) {
        Selection selection;
        selection.objects.insert(ids.begin(), ids.end());
        selection.active = active ? active : ids.empty() ? std::nullopt : std::optional(ids.back());
        document().setSelection(selection);
    }
};

inline std::string quoted(const ObjectID& id) { return "\"" + id.text() + "\""; }

// {"ids":["..",".."],"active":".."}
inline std::string idsArgs(const std::vector<ObjectID>& ids, std::optional<ObjectID> active = std::nullopt) {
    std::string out = "{\"ids\":[";
    for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + quoted(ids[i]);
    out += "]";
    if (active) out += ",\"active\":" + quoted(*active);
    return out + "}";
}

inline std::string idArgs(const ObjectID& id) { return "{\"id\":" + quoted(id) + "}"; }

// Little-endian arrays out of result bytes.
template <class T>
std::vector<T> readArray(const std::vector<uint8_t>& bytes, size_t& offset, size_t count) {
    std::vector<T> out(count);
    EXPECT_LE(offset + count * sizeof(T), bytes.size());
    if (offset + count * sizeof(T) <= bytes.size() && count) std::memcpy(out.data(), bytes.data() + offset, count * sizeof(T));
    offset += count * sizeof(T);
    return out;
}

// A lone triangle in the z = 0 plane, counter-clockwise seen from above:
//   2
//   |  .
//   0----1      0 = (0,0,0), 1 = (10,0,0), 2 = (0,10,0)
inline Mesh triangle() { return Mesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, FaceList{{0, 1, 2}}); }

}  // namespace glyptane::testing
