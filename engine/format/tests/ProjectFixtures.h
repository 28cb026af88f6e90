/*
 * Builds project text by joining JSON fragments: objectJson fills one object from an
 * ObjectFixture, and projectJson wraps a list of them with fixed dates and an empty selection.
 * Nothing is escaped or checked, so a test can put in malformed or unusual parts on purpose.
 */
#pragma once
// Small render projects written out as text, for the reader and session tests.
#include <string>
#include <vector>

namespace glyptane::engine::fixtures {

// One triangle in the xy plane, 10 mm sides: vertex 0 at the origin, 1 along x, 2 along y.
inline const std::string kTriangle = R"({"faces":[[0,1,2]],"positions":[0,0,0,10,0,0,0,10,0],"smoothShading":false})";
inline const std::string kIdentity = R"({"position":[0,0,0],"rotation":[0,0,0,1],"scale":[1,1,1]})";
// The same values as a default ProjectMaterial in shortest float form, for example 168/255 as
// 0.65882355.
inline const std::string kClay =
    R"({"baseColor":{"a":1,"b":0.65882355,"g":0.7882353,"r":0.9137255},"metallic":0,"name":"Clay","roughness":0.6})";

inline const char* const kIdA = "0A7E6B2C-1111-4A5A-9B7C-000000000001";
inline const char* const kIdB = "0A7E6B2C-1111-4A5A-9B7C-000000000002";
inline const char* const kIdC = "0A7E6B2C-1111-4A5A-9B7C-000000000003";

// The defaults give a complete object, so a test sets only what it is about. Objects left at the
// default share kIdA; distinct ones need their own id.
struct ObjectFixture {
    std::string id = kIdA;
    std::string name = "Thing";
    std::string mesh = kTriangle;
    std::string transform = kIdentity;
    std::string material = kClay;
    std::string modifiers = "[]";
    bool visible = true;
    std::string parent;  // id, or empty
    std::string kind;    // primitive kind, or empty
};

inline std::string objectJson(const ObjectFixture& o) {
    std::string out = R"({"id":{"rawValue":")" + o.id + R"("},"isLocked":false,"isVisible":)" +
                      (o.visible ? "true" : "false") + R"(,"material":)" + o.material + R"(,"mesh":)" + o.mesh +
                      R"(,"modifiers":)" + o.modifiers + R"(,"name":")" + o.name + "\"";
    if (!o.parent.empty()) out += R"(,"parent":{"rawValue":")" + o.parent + "\"}";
    if (!o.kind.empty()) out += R"(,"primitiveKind":")" + o.kind + "\"";
    out += R"(,"transform":)" + o.transform + "}";
    return out;
}

// formatVersion is pasted in without quotes, so "2" becomes the number 2, and a quoted or
// fractional value can be tried too.
inline std::string projectJson(const std::vector<ObjectFixture>& objects, const std::string& formatVersion = "1") {
    std::string list;
    for (const auto& o : objects) list += (list.empty() ? "" : ",") + objectJson(o);
    return R"({"appVersion":"0.1.0","createdAt":"2026-03-14T09:26:53Z","formatVersion":)" + formatVersion +
           R"(,"modifiedAt":"2026-03-14T09:30:00Z","scene":{"objects":[)" + list +
           R"(]},"selection":{"elements":{"edges":[],"faces":[],"vertices":[]},"objects":[]}})";
}

}  // namespace glyptane::engine::fixtures
