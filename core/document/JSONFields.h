#pragma once
// Decoding the JSON forms of the document's value types from rapidjson values, shared by the scene
// command decoder and the project reader. Each function fills out and returns true, or returns false
// with a short description in why (used for "engine.badJSON" and diagnostics).
//
// Forms: ObjectID {"rawValue":"<UUID>"}; vector [x,y,z]; quaternion [x,y,z,w]; Transform
// {"position","rotation","scale"}; Material {"name","baseColor":{"r","g","b","a"},"metallic","roughness"};
// PrimitiveSpec {"kind","size","segments","rings"}; Mesh as MeshJSON.h describes; Modifier as
// ModifierJSON.h; MeshSelection {"vertices","edges":[{"a","b"}],"faces"}; Selection
// {"objects":[ObjectID],"active":ObjectID?,"elements":MeshSelection} (a missing set of an element
// selection is empty, as in MeshJSON.h). Unknown keys are ignored; an
// optional key that is null counts as absent.
//
// In project files a non-finite float is the string "inf", "-inf" or "nan"; FieldDecoder accepts those
// strings wherever a float belongs when nonFiniteText is set, and nowhere otherwise.
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/document/Material.h"
#include "core/document/ObjectID.h"
#include "core/document/Selection.h"
#include "core/document/SketchTypes.h"
#include "core/document/Transform.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSelection.h"
#include "geometry/Modifier.h"
#include "geometry/Primitives.h"

namespace glyptane {

struct FieldDecoder {
    bool nonFiniteText = false;

    bool number(const rapidjson::Value& v, float& out, std::string& why) const;
    bool number(const rapidjson::Value& v, double& out, std::string& why) const;
    bool integer(const rapidjson::Value& v, int64_t& out, std::string& why) const;
    bool boolean(const rapidjson::Value& v, bool& out, std::string& why) const;
    bool string(const rapidjson::Value& v, std::string& out, std::string& why) const;
    bool uuid(const rapidjson::Value& v, Uuid& out, std::string& why) const;  // bare UUID text
    bool objectID(const rapidjson::Value& v, ObjectID& out, std::string& why) const;
    bool objectIDs(const rapidjson::Value& v, std::vector<ObjectID>& out, std::string& why) const;
    bool vector(const rapidjson::Value& v, Vec3& out, std::string& why) const;
    bool quaternion(const rapidjson::Value& v, Quaternion& out, std::string& why) const;
    bool transform(const rapidjson::Value& v, Transform& out, std::string& why) const;
    bool material(const rapidjson::Value& v, Material& out, std::string& why) const;
    bool primitiveSpec(const rapidjson::Value& v, PrimitiveSpec& out, std::string& why) const;
    bool primitiveKind(const rapidjson::Value& v, PrimitiveKind& out, std::string& why) const;
    bool mesh(const rapidjson::Value& v, Mesh& out, std::string& why) const;
    bool modifier(const rapidjson::Value& v, Modifier& out, std::string& why) const;
    bool modifierEntry(const rapidjson::Value& v, ModifierEntry& out, std::string& why) const;
    bool indexSet(const rapidjson::Value& v, std::set<int32_t>& out, std::string& why) const;
    bool edgeKey(const rapidjson::Value& v, EdgeKey& out, std::string& why) const;
    bool meshSelection(const rapidjson::Value& v, MeshSelection& out, std::string& why) const;
    bool selection(const rapidjson::Value& v, Selection& out, std::string& why) const;
    bool elementMode(const rapidjson::Value& v, ElementMode& out, std::string& why) const;
    bool matrix(const rapidjson::Value& v, Mat4& out, std::string& why) const;  // four columns of four
    bool polygon(const rapidjson::Value& v, Polygon2D& out, std::string& why) const;
    bool sketchPlane(const rapidjson::Value& v, SketchPlane& out, std::string& why) const;
    bool sketchExtrusion(const rapidjson::Value& v, SketchExtrusion& out, std::string& why) const;
    bool sketchRevolution(const rapidjson::Value& v, SketchRevolution& out, std::string& why) const;
};

// A member of an object that is present and not null, or nullptr.
const rapidjson::Value* presentMember(const rapidjson::Value& object, const char* key);

}  // namespace glyptane
