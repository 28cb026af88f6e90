/*
 * Writes a project, or one mesh, as JSON by appending straight to one string, without building a
 * document first. writeProjectJson goes through the record from top to bottom and hands each
 * object, with the mesh that meshOf gives for its index, to appendObject, which in turn calls
 * appendMeshJson and appendModifier. Keys, commas and braces are literals in the code, so the
 * order of the statements is the order of the keys in the text.
 */
#include "engine/format/json/ProjectWriter.h"

#include "engine/format/json/JsonWriter.h"

namespace glyptane::engine {

namespace {

// Object ids are wrapped in an object with a rawValue key; the ids of modifier entries are not and
// go out as plain strings.
void appendId(std::string& out, const std::string& id) {
    out.append("{\"rawValue\":");
    json::appendString(out, id);
    out.push_back('}');
}

// The alternative held by the variant picks the form: text goes out as a quoted string, seconds as
// a bare number.
void appendDate(std::string& out, const ProjectDate& date) {
    if (const auto* text = std::get_if<std::string>(&date)) {
        json::appendString(out, *text);
    } else {
        json::appendDouble(out, std::get<double>(date));
    }
}

// std::visit picks the overload for the settings type held. A type added to Modifier needs its own
// overload here, or this no longer compiles. The settings sit under the modifier's name and then
// "_0", for example {"subdivision":{"_0":{"levels":2}}}.
void appendModifier(std::string& out, const Modifier& modifier) {
    struct Writer {
        std::string& out;
        void operator()(const MirrorSettings& s) const {
            out.append("{\"mirror\":{\"_0\":{\"axis\":");
            json::appendInteger(out, s.axis);
            out.append(",\"merge\":");
            json::appendBool(out, s.merge);
            out.append(",\"mergeDistance\":");
            json::appendFloat(out, s.mergeDistance);
            out.append("}}}");
        }
        void operator()(const SubdivisionSettings& s) const {
            out.append("{\"subdivision\":{\"_0\":{\"levels\":");
            json::appendInteger(out, s.levels);
            out.append("}}}");
        }
        void operator()(const ArraySettings& s) const {
            out.append("{\"array\":{\"_0\":{\"constantOffset\":");
            json::appendVec3(out, s.constantOffset);
            out.append(",\"count\":");
            json::appendInteger(out, s.count);
            out.append(",\"relativeOffset\":");
            json::appendVec3(out, s.relativeOffset);
            out.append(",\"useRelative\":");
            json::appendBool(out, s.useRelative);
            out.append("}}}");
        }
        void operator()(const SolidifySettings& s) const {
            out.append("{\"solidify\":{\"_0\":{\"offset\":");
            json::appendFloat(out, s.offset);
            out.append(",\"thickness\":");
            json::appendFloat(out, s.thickness);
            out.append("}}}");
        }
    };
    std::visit(Writer{out}, modifier);
}

void appendIntegers(std::string& out, const std::vector<int64_t>& values) {
    out.push_back('[');
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out.push_back(',');
        json::appendInteger(out, values[i]);
    }
    out.push_back(']');
}

// The mesh comes in separately and o.mesh is not read here, so the caller decides which geometry
// is written for the object.
void appendObject(std::string& out, const ProjectObject& o, const Mesh& mesh) {
    out.append("{\"id\":");
    appendId(out, o.id);
    out.append(",\"isLocked\":");
    json::appendBool(out, o.isLocked);
    out.append(",\"isVisible\":");
    json::appendBool(out, o.isVisible);
    out.append(",\"material\":{\"baseColor\":{\"a\":");
    // The colour is stored as r, g, b, a but its keys are written sorted, so the indices run from
    // 3 down to 0.
    json::appendFloat(out, o.material.baseColor[3]);
    out.append(",\"b\":");
    json::appendFloat(out, o.material.baseColor[2]);
    out.append(",\"g\":");
    json::appendFloat(out, o.material.baseColor[1]);
    out.append(",\"r\":");
    json::appendFloat(out, o.material.baseColor[0]);
    out.append("},\"metallic\":");
    json::appendFloat(out, o.material.metallic);
    out.append(",\"name\":");
    json::appendString(out, o.material.name);
    out.append(",\"roughness\":");
    json::appendFloat(out, o.material.roughness);
    out.append("},\"mesh\":");
    appendMeshJson(out, mesh);
    out.append(",\"modifiers\":[");
    for (size_t i = 0; i < o.modifiers.size(); ++i) {
        if (i) out.push_back(',');
        out.append("{\"id\":");
        json::appendString(out, o.modifiers[i].id);
        out.append(",\"isEnabled\":");
        json::appendBool(out, o.modifiers[i].isEnabled);
        out.append(",\"modifier\":");
        appendModifier(out, o.modifiers[i].modifier);
        out.push_back('}');
    }
    out.append("],\"name\":");
    json::appendString(out, o.name);
    // Optional keys in the middle of an object bring their own leading comma, which works because
    // "name" has been written before them.
    if (o.parent) {
        out.append(",\"parent\":");
        appendId(out, *o.parent);
    }
    if (o.primitiveKind) {
        out.append(",\"primitiveKind\":");
        json::appendString(out, *o.primitiveKind);
    }
    out.append(",\"transform\":{\"position\":");
    json::appendVec3(out, o.transform.position);
    out.append(",\"rotation\":");
    json::appendFloats(out, o.transform.rotation);
    out.append(",\"scale\":");
    json::appendVec3(out, o.transform.scale);
    out.append("}}");
}

}  // namespace

void appendMeshJson(std::string& out, const Mesh& mesh) {
    out.append("{\"faces\":[");
    // The faces are walked without an index, so a flag tells whether a comma is due.
    bool first = true;
    for (Face face : mesh.faces()) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('[');
        for (size_t k = 0; k < face.size(); ++k) {
            if (k) out.push_back(',');
            json::appendInteger(out, face[k]);
        }
        out.push_back(']');
    }
    out.append("],\"positions\":");
    const auto& p = mesh.positions();
    // Views the vertex array as one flat run of floats, so two vertices give six numbers. This
    // relies on Vec3 being exactly x, y, z with no padding. An empty mesh has no first element to
    // take the address of, so it passes a null pointer with length 0 and is written as [].
    json::appendFloats(out, std::span<const float>(p.empty() ? nullptr : &p.data()->x, p.size() * 3));
    out.append(",\"smoothShading\":");
    json::appendBool(out, mesh.smoothShading());
    out.push_back('}');
}

// meshOf is called once for each object, in order, and the mesh it refers to has to stay valid
// until appendObject returns.
std::string writeProjectJson(const RenderProject& project, const std::function<const Mesh&(size_t)>& meshOf) {
    std::string out = "{\"appVersion\":";
    json::appendString(out, project.appVersion);
    if (project.cameraState) {
        out.append(",\"cameraState\":");
        json::appendString(out, *project.cameraState);
    }
    out.append(",\"createdAt\":");
    appendDate(out, project.createdAt);
    out.append(",\"formatVersion\":");
    json::appendInteger(out, project.formatVersion);
    out.append(",\"modifiedAt\":");
    appendDate(out, project.modifiedAt);
    out.append(",\"scene\":{\"objects\":[");
    for (size_t i = 0; i < project.objects.size(); ++i) {
        if (i) out.push_back(',');
        appendObject(out, project.objects[i], meshOf(i));
    }
    out.append("]},\"selection\":{");
    const ProjectSelection& s = project.selection;
    // Here the optional key comes first in its object, so it carries a trailing comma; "elements"
    // follows in either case.
    if (s.active) {
        out.append("\"active\":");
        appendId(out, *s.active);
        out.push_back(',');
    }
    out.append("\"elements\":{\"edges\":[");
    for (size_t i = 0; i < s.edges.size(); ++i) {
        if (i) out.push_back(',');
        out.append("{\"a\":");
        json::appendInteger(out, s.edges[i].a);
        out.append(",\"b\":");
        json::appendInteger(out, s.edges[i].b);
        out.push_back('}');
    }
    out.append("],\"faces\":");
    appendIntegers(out, s.faces);
    out.append(",\"vertices\":");
    appendIntegers(out, s.vertices);
    out.append("},\"objects\":[");
    for (size_t i = 0; i < s.objects.size(); ++i) {
        if (i) out.push_back(',');
        appendId(out, s.objects[i]);
    }
    // Closes the list of selected objects, the selection and the whole document, in that order.
    out.append("]}}");
    return out;
}

}  // namespace glyptane::engine
