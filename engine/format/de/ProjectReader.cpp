/*
 * Decodes a project document from JSON text into a RenderProject. Small typed readers fill one
 * field each and report failure as false; the readers for transforms, materials, modifiers,
 * objects and the selection are chained from them, so one failure stops the decoding. Values of
 * the right type but out of range are mostly repaired instead. The version is checked before the
 * rest of the document, and parent links are resolved last, once all object ids are known.
 */
#include "engine/format/de/ProjectReader.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/format/de/MeshReader.h"
#include "engine/format/json/JsonReader.h"
#include "geometry/Primitives.h"
#include "geometry/Uuid.h"

namespace glyptane::engine {

const char* const kNotAProjectMessage = "This file isn't a Glyptane project, or it is damaged.";

namespace {

using Value = rapidjson::Value;

// Every decoding step answers false on a missing key or a wrong type; the document then fails as a whole
// with the not-a-project message (the detail is not shown to anyone).
const Value* need(const Value& object, const char* key) {
    const Value* v = json::member(object, key);
    // An explicit null reads like a missing key. Optional fields may therefore be written as null,
    // while for a required one null is a failure.
    return v && !v->IsNull() ? v : nullptr;
}

bool readString(const Value& object, const char* key, std::string& out) {
    const Value* v = need(object, key);
    if (!v || !v->IsString()) return false;
    // The length is passed along so that text containing a zero character is not cut short.
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

bool readBool(const Value& object, const char* key, bool& out) {
    const Value* v = need(object, key);
    if (!v || !v->IsBool()) return false;
    out = v->GetBool();
    return true;
}

bool readFloatKey(const Value& object, const char* key, float& out) {
    const Value* v = need(object, key);
    return v && json::readFloat(*v, out);
}

// Takes the pointer from need() directly, so a missing key fails here. On failure out may be
// partly written, so callers must not use it then.
bool readFloats(const Value* v, float* out, rapidjson::SizeType count) {
    if (!v || !v->IsArray() || v->Size() != count) return false;
    for (rapidjson::SizeType i = 0; i < count; ++i)
        if (!json::readFloat((*v)[i], out[i])) return false;
    return true;
}

bool readVec3(const Value& object, const char* key, Vec3& out) {
    // Read into a temporary first, so out changes only when all three numbers are good.
    float values[3];
    if (!readFloats(need(object, key), values, 3)) return false;
    out = {values[0], values[1], values[2]};
    return true;
}

// UUID text in the canonical upper-case form; other ids as given.
std::string canonicalId(std::string text) {
    // Ids are later compared as plain text, so object, parent and selection ids must all pass
    // through here: a parent written in lower case then still matches an object whose id is in
    // upper case.
    if (auto uuid = Uuid::parse(text)) return uuid->text();
    return text;
}

bool readObjectId(const Value* v, std::string& out) {
    if (!v || !v->IsObject()) return false;
    if (!readString(*v, "rawValue", out)) return false;
    out = canonicalId(std::move(out));
    return true;
}

// Accepts text or a number and stores whichever the file holds, without converting between them.
bool readDate(const Value& object, const char* key, ProjectDate& out) {
    const Value* v = need(object, key);
    if (!v) return false;
    if (v->IsString()) {
        out = std::string(v->GetString(), v->GetStringLength());
        return true;
    }
    if (v->IsNumber()) {
        out = v->GetDouble();
        return true;
    }
    return false;
}

bool readTransform(const Value* v, ProjectTransform& out) {
    if (!v || !v->IsObject()) return false;
    if (!readVec3(*v, "position", out.position) || !readFloats(need(*v, "rotation"), out.rotation.data(), 4) ||
        !readVec3(*v, "scale", out.scale))
        return false;
    const bool finite = isFinite(out.position) && isFinite(out.scale) &&
                        std::all_of(out.rotation.begin(), out.rotation.end(), [](float c) { return std::isfinite(c); });
    // One non-finite component resets position, rotation and scale together, whereas a material is
    // repaired value by value.
    if (!finite) out = ProjectTransform{};
    return true;
}

// The finite test must come first, because std::clamp would pass a NaN through. An infinity also
// takes the fallback instead of the nearer limit: 1.7 becomes 1, but +infinity becomes nonFinite.
float clampUnit(float value, float nonFinite) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : nonFinite; }

bool readMaterial(const Value* v, ProjectMaterial& out) {
    if (!v || !v->IsObject()) return false;
    const Value* color = need(*v, "baseColor");
    if (!color || !color->IsObject()) return false;
    if (!readString(*v, "name", out.name) || !readFloatKey(*color, "r", out.baseColor[0]) ||
        !readFloatKey(*color, "g", out.baseColor[1]) || !readFloatKey(*color, "b", out.baseColor[2]) ||
        !readFloatKey(*color, "a", out.baseColor[3]) || !readFloatKey(*v, "metallic", out.metallic) ||
        !readFloatKey(*v, "roughness", out.roughness))
        return false;
    repairMaterial(out);
    return true;
}

bool readIntegerKey(const Value& object, const char* key, int64_t& out) {
    const Value* v = need(object, key);
    return v && json::readInteger(*v, out);
}

// Expects an object with a single member that is named after the modifier and holds the settings
// under "_0", as in {"subdivision": {"_0": {"levels": 2}}}.
bool readModifier(const Value* v, Modifier& out) {
    if (!v || !v->IsObject() || v->MemberCount() != 1) return false;
    const auto& member = *v->MemberBegin();
    std::string_view name(member.name.GetString(), member.name.GetStringLength());
    const Value* s = need(member.value, "_0");
    if (!s || !s->IsObject()) return false;
    if (name == "mirror") {
        MirrorSettings m;
        int64_t axis = 0;
        // The range is tested on the 64-bit value, so the cast to int below cannot turn a huge
        // number into a valid axis.
        if (!readIntegerKey(*s, "axis", axis) || axis < 0 || axis > 2 || !readBool(*s, "merge", m.merge) ||
            !readFloatKey(*s, "mergeDistance", m.mergeDistance))
            return false;
        m.axis = int(axis);
        out = m;
    } else if (name == "subdivision") {
        SubdivisionSettings m;
        if (!readIntegerKey(*s, "levels", m.levels)) return false;
        out = m;
    } else if (name == "array") {
        ArraySettings m;
        if (!readIntegerKey(*s, "count", m.count) || !readVec3(*s, "relativeOffset", m.relativeOffset) ||
            !readVec3(*s, "constantOffset", m.constantOffset) || !readBool(*s, "useRelative", m.useRelative))
            return false;
        out = m;
    } else if (name == "solidify") {
        SolidifySettings m;
        if (!readFloatKey(*s, "thickness", m.thickness) || !readFloatKey(*s, "offset", m.offset)) return false;
        out = m;
    } else {
        // An unknown modifier fails the whole document; it is not skipped.
        return false;
    }
    // The branches above check little more than types; numeric settings such as levels and count
    // go through sanitize here, for all modifier kinds alike.
    out = sanitize(out);
    return true;
}

bool readModifiers(const Value* v, std::vector<ProjectModifierEntry>& out) {
    if (!v || !v->IsArray()) return false;
    for (const auto& item : v->GetArray()) {
        ProjectModifierEntry entry;
        // The modifier id is taken as written, not through canonicalId as object ids are.
        if (!item.IsObject() || !readString(item, "id", entry.id) || !readModifier(need(item, "modifier"), entry.modifier) ||
            !readBool(item, "isEnabled", entry.isEnabled))
            return false;
        out.push_back(std::move(entry));
    }
    return true;
}

bool readObject(const Value& v, ProjectObject& out) {
    if (!v.IsObject()) return false;
    if (!readObjectId(need(v, "id"), out.id) || !readString(v, "name", out.name) ||
        !readBool(v, "isVisible", out.isVisible) || !readBool(v, "isLocked", out.isLocked) ||
        !readTransform(need(v, "transform"), out.transform) || !readMaterial(need(v, "material"), out.material) ||
        !readModifiers(need(v, "modifiers"), out.modifiers))
        return false;
    const Value* mesh = need(v, "mesh");
    if (!mesh) return false;
    // Faces with bad indices are dropped inside this call, so only a malformed mesh record makes
    // the object fail.
    auto decoded = readProjectMesh(*mesh);
    if (!decoded) return false;
    out.mesh = std::move(decoded).value();
    // Whether the parent exists cannot be decided yet, as it may come later in the list;
    // readRenderProject settles that at the end.
    if (const Value* parent = need(v, "parent")) {
        std::string id;
        if (!readObjectId(parent, id)) return false;
        out.parent = std::move(id);
    }
    if (const Value* kind = need(v, "primitiveKind")) {
        if (!kind->IsString()) return false;
        std::string name(kind->GetString(), kind->GetStringLength());
        // The name is checked against the known primitives, but the text itself is what gets
        // stored.
        if (!primitiveKindFromName(name)) return false;
        out.primitiveKind = std::move(name);
    }
    return true;
}

bool readIndexList(const Value& object, const char* key, std::vector<int64_t>& out) {
    const Value* v = need(object, key);
    if (!v) return true;  // an absent set is empty
    if (!v->IsArray()) return false;
    for (const auto& item : v->GetArray()) {
        int64_t i = 0;
        if (!json::readInteger(item, i)) return false;
        out.push_back(i);
    }
    return true;
}

// Checks form only: ids and element indices are not compared with the objects or meshes they refer
// to. The objects list and the elements object are required, while active and the three element
// lists may be absent.
bool readSelection(const Value* v, ProjectSelection& out) {
    if (!v || !v->IsObject()) return false;
    const Value* objects = need(*v, "objects");
    if (!objects || !objects->IsArray()) return false;
    for (const auto& item : objects->GetArray()) {
        std::string id;
        if (!readObjectId(&item, id)) return false;
        out.objects.push_back(std::move(id));
    }
    if (const Value* active = need(*v, "active")) {
        std::string id;
        if (!readObjectId(active, id)) return false;
        out.active = std::move(id);
    }
    const Value* elements = need(*v, "elements");
    if (!elements || !elements->IsObject()) return false;
    if (!readIndexList(*elements, "faces", out.faces) || !readIndexList(*elements, "vertices", out.vertices)) return false;
    if (const Value* edges = need(*elements, "edges")) {
        if (!edges->IsArray()) return false;
        for (const auto& edge : edges->GetArray()) {
            ProjectEdge e;
            if (!edge.IsObject() || !readIntegerKey(edge, "a", e.a) || !readIntegerKey(edge, "b", e.b)) return false;
            out.edges.push_back(e);
        }
    }
    return true;
}

}  // namespace

void repairMaterial(ProjectMaterial& material) {
    for (float& c : material.baseColor) c = clampUnit(c, 0);
    material.metallic = clampUnit(material.metallic, 0);
    // Roughness falls back to 0.6 when it is not finite; a finite value outside the range still
    // goes to the nearer limit, so -2 becomes 0.
    material.roughness = clampUnit(material.roughness, 0.6f);
}

Result<RenderProject> readRenderProject(std::string_view text) {
    const Failure notAProject{kNotAProjectMessage};
    rapidjson::Document document;
    if (!json::parse(text, document)) return notAProject;
    int64_t version = 0;
    // The version is read before anything else is looked at, so a file in a newer format gets the
    // message about updating even if its other fields have changed shape. With the checks below,
    // only version 1 goes further.
    if (!document.IsObject() || !readIntegerKey(document, "formatVersion", version)) return notAProject;
    if (version > 1)
        return Failure{"This project was made with a newer version of Glyptane (format " + std::to_string(version) +
                       "). Update the app to open it."};
    if (version < 1) return Failure{"This project uses an old format (" + std::to_string(version) + ") that can't be opened."};

    RenderProject project;
    project.formatVersion = version;
    const Value* scene = need(document, "scene");
    const Value* objects = scene ? need(*scene, "objects") : nullptr;
    if (!objects || !objects->IsArray()) return notAProject;
    if (!readSelection(need(document, "selection"), project.selection) ||
        !readDate(document, "createdAt", project.createdAt) || !readDate(document, "modifiedAt", project.modifiedAt) ||
        !readString(document, "appVersion", project.appVersion))
        return notAProject;
    if (const Value* camera = need(document, "cameraState")) {
        if (!camera->IsString()) return notAProject;
        project.cameraState = std::string(camera->GetString(), camera->GetStringLength());
    }
    // Sized up front so that each object is decoded in place, in file order.
    project.objects.resize(objects->Size());
    for (rapidjson::SizeType i = 0; i < objects->Size(); ++i)
        if (!readObject((*objects)[i], project.objects[i])) return notAProject;

    // Needs a pass of its own after all objects are read, because a child may be listed before its
    // parent.
    std::unordered_set<std::string> ids;
    for (const auto& object : project.objects) ids.insert(object.id);
    // An object that names itself or an id not in the file as its parent loses the link and
    // becomes a top-level object; the project still opens.
    for (auto& object : project.objects)
        if (object.parent && (*object.parent == object.id || !ids.count(*object.parent))) object.parent.reset();
    return project;
}

}  // namespace glyptane::engine
