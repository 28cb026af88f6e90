/*
 * Translates scene commands to and from JSON. Decoding finds the single key among the case names,
 * takes the decoder at the same index of a table, and lets it read the payload's fields one by one
 * until one fails; the reason travels back through Payload::why into the error. Encoding visits
 * the command with an Encoder, which builds the payload object and notes in a flag whether it met
 * a number that is not finite, in which case no text is produced. The field keys are spelled out
 * once on each side, so a change to a command's fields has to be made in both halves.
 */
#include "core/document/SceneCommandJSON.h"

#include <array>
#include <cmath>

#include "core/document/JSONFields.h"
#include "core/document/MeshJSON.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"

namespace glyptane {

using rapidjson::Value;
using namespace command;

namespace {

// --- decoding ---

// Reads the fields of one case's payload object.
struct Payload {
    // A reference into the parsed document, which has to outlive the Payload.
    const Value& object;
    // Holds the readers for single values; the F macro below reaches them through this member.
    FieldDecoder decode{};
    // Reason for the latest failure. It has meaning only after field or optional has returned
    // false.
    std::string why;

    // Reads a required field. The reader fills out and returns true, or leaves its reason in why
    // and returns false. Callers chain these calls with &&, so the first failure stops the reading
    // and its reason is the one that survives.
    template <class T, class F>
    bool field(const char* key, T& out, F&& read) {
        const Value* v = presentMember(object, key);
        if (!v) {
            why = std::string("missing \"") + key + "\"";
            return false;
        }
        if (read(*v, out, why)) return true;
        // Puts the key in front of the reader's reason, so the message shows which field was at
        // fault.
        why = std::string("\"") + key + "\": " + why;
        return false;
    }
    // Reads a field that may be absent: absence succeeds and leaves out empty, but a value that is
    // present and malformed still fails the whole command.
    template <class T, class F>
    bool optional(const char* key, std::optional<T>& out, F&& read) {
        if (!presentMember(object, key)) {
            out.reset();
            return true;
        }
        // Read into a temporary, so out is set only after the value has been read in full.
        T value{};
        // Goes through field, although the key is known to be present, to get the same error
        // wording.
        if (!field(key, value, read)) return false;
        out = std::move(value);
        return true;
    }
};

// Wraps one FieldDecoder member as a reader that field and optional can call. It captures a
// variable named p, so it works only where the Payload has that name. The auto& parameter lets the
// same macro serve targets of different types.
#define F(member) [&p](const Value& v, auto& o, std::string& w) { return p.decode.member(v, o, w); }

using CaseDecoder = bool (*)(Payload&, SceneCommand&);

// Stores the finished command in the variant if its fields were read. The value must come in by
// reference: the decoders pass c and, in the same call, the expression that fills c, and C++ does
// not fix the order of those arguments. By the time the body runs, c is complete through the
// reference, whereas a by-value copy could have been made too early. On failure out stays as it
// was.
template <class T>
bool assign(SceneCommand& out, T&& value, bool ok) {
    if (ok) out = std::forward<T>(value);
    return ok;
}

// Entry i decodes alternative i of the SceneCommand variant and is chosen by the index of the case
// name, so the order must be that of the variant and of the name table. The lambdas outside F
// capture nothing, which is what lets them convert to plain function pointers. Payload keys that
// an entry does not ask for are ignored.
constexpr CaseDecoder kDecoders[] = {
    [](Payload& p, SceneCommand& out) {
        AddPrimitive c;
        // Only the specification is required; {"_0": ...} alone is a complete payload.
        return assign(out, c, p.field("_0", c.spec, F(primitiveSpec)) && p.optional("position", c.position, F(vector)) &&
                                  p.optional("name", c.name, F(string)) && p.optional("material", c.material, F(material)));
    },
    [](Payload& p, SceneCommand& out) {
        AddMesh c;
        // knownSound has no key, so a command encoded with it set to true comes back with false
        // and does not compare equal to the first one.
        return assign(out, c, p.field("_0", c.mesh, F(mesh)) && p.field("name", c.name, F(string)) &&
                                  p.optional("position", c.position, F(vector)) &&
                                  p.optional("material", c.material, F(material)));
    },
    [](Payload& p, SceneCommand& out) {
        DeleteObjects c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)));
    },
    [](Payload& p, SceneCommand& out) {
        DuplicateObjects c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("offset", c.offset, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        RenameObject c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.name, F(string)));
    },
    [](Payload& p, SceneCommand& out) {
        SetVisibility c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("_1", c.visible, F(boolean)));
    },
    [](Payload& p, SceneCommand& out) {
        SetLocked c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("_1", c.locked, F(boolean)));
    },
    [](Payload& p, SceneCommand& out) {
        SetParent c;
        // No "parent" key means the top level, not an error: the optional stays empty.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.optional("parent", c.parent, F(objectID)));
    },
    [](Payload& p, SceneCommand& out) {
        Reorder c;
        // Only the type is checked at this stage. Whether the index fits the scene cannot be known
        // without the scene.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("toIndex", c.toIndex, F(integer)));
    },
    [](Payload& p, SceneCommand& out) {
        JoinObjects c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)));
    },
    [](Payload& p, SceneCommand& out) {
        SetTransform c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.transform, F(transform)));
    },
    [](Payload& p, SceneCommand& out) {
        Translate c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("by", c.by, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        Rotate c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("by", c.by, F(quaternion)) &&
                                  p.field("pivot", c.pivot, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        Scale c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("by", c.by, F(vector)) &&
                                  p.field("pivot", c.pivot, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        SetDimensions c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.size, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        ApplyTransform c;
        return assign(out, c, p.field("_0", c.id, F(objectID)));
    },
    [](Payload& p, SceneCommand& out) {
        SetMaterial c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("_1", c.material, F(material)));
    },
    [](Payload& p, SceneCommand& out) {
        SetSmoothShading c;
        return assign(out, c, p.field("_0", c.ids, F(objectIDs)) && p.field("_1", c.smooth, F(boolean)));
    },
    [](Payload& p, SceneCommand& out) {
        AddModifier c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.modifier, F(modifier)));
    },
    [](Payload& p, SceneCommand& out) {
        UpdateModifier c;
        // Unlabelled keys count positions among all fields: entryID is field 1 but has a label, so
        // the modifier at position 2 is "_2" and there is no "_1".
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("entryID", c.entryID, F(uuid)) &&
                                  p.field("_2", c.modifier, F(modifier)));
    },
    [](Payload& p, SceneCommand& out) {
        SetModifierEnabled c;
        // The flag is the third field, so its key is "_2", as in updateModifier.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("entryID", c.entryID, F(uuid)) &&
                                  p.field("_2", c.enabled, F(boolean)));
    },
    [](Payload& p, SceneCommand& out) {
        RemoveModifier c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("entryID", c.entryID, F(uuid)));
    },
    [](Payload& p, SceneCommand& out) {
        MoveModifier c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("entryID", c.entryID, F(uuid)) &&
                                  p.field("toIndex", c.toIndex, F(integer)));
    },
    [](Payload& p, SceneCommand& out) {
        ApplyModifiers c;
        return assign(out, c, p.field("_0", c.id, F(objectID)));
    },
    [](Payload& p, SceneCommand& out) {
        Boolean c;
        // A reader with the same shape as those from F, needed because the operation is stored as
        // a name. IsString comes first since GetString may be called only on a string, and the
        // explicit length keeps the comparison from stopping at an embedded null character.
        auto op = [](const Value& v, BooleanOp& o, std::string& w) {
            auto parsed = v.IsString() ? booleanOpFromName(std::string_view(v.GetString(), v.GetStringLength()))
                                       : std::nullopt;
            // On failure o is not touched; only the reason is written.
            if (!parsed) w = "expected \"union\", \"difference\" or \"intersect\"";
            else o = *parsed;
            return parsed.has_value();
        };
        return assign(out, c, p.field("_0", c.op, op) && p.field("target", c.target, F(objectID)) &&
                                  p.field("tool", c.tool, F(objectID)) &&
                                  p.field("deleteTool", c.deleteTool, F(boolean)));
    },
    [](Payload& p, SceneCommand& out) {
        SetMesh c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.mesh, F(mesh)));
    },
    [](Payload& p, SceneCommand& out) {
        MoveElements c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.selection, F(meshSelection)) &&
                                  p.field("by", c.by, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        TransformElements c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.selection, F(meshSelection)) &&
                                  p.field("by", c.by, F(matrix)));
    },
    [](Payload& p, SceneCommand& out) {
        Extrude c;
        // The offset is required even when a direction is given; only the direction may be left
        // out.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.selection, F(meshSelection)) &&
                                  p.field("mode", c.mode, F(elementMode)) && p.field("offset", c.offset, F(number)) &&
                                  p.optional("direction", c.direction, F(vector)));
    },
    [](Payload& p, SceneCommand& out) {
        Inset c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("faces", c.faces, F(indexSet)) &&
                                  p.field("thickness", c.thickness, F(number)) &&
                                  p.field("individual", c.individual, F(boolean)));
    },
    [](Payload& p, SceneCommand& out) {
        Bevel c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.selection, F(meshSelection)) &&
                                  p.field("mode", c.mode, F(elementMode)) && p.field("width", c.width, F(number)) &&
                                  p.field("segments", c.segments, F(integer)));
    },
    [](Payload& p, SceneCommand& out) {
        LoopCut c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("edge", c.edge, F(edgeKey)) &&
                                  p.field("cuts", c.cuts, F(integer)));
    },
    [](Payload& p, SceneCommand& out) {
        Subdivide c;
        // A missing "faces" gives an empty optional, which differs from "faces": [], a present but
        // empty set.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.optional("faces", c.faces, F(indexSet)));
    },
    [](Payload& p, SceneCommand& out) {
        DeleteElements c;
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.selection, F(meshSelection)) &&
                                  p.field("mode", c.mode, F(elementMode)));
    },
    [](Payload& p, SceneCommand& out) {
        MergeVertices c;
        // Same pattern as the reader in boolean, over the merge mode names.
        auto mode = [](const Value& v, MergeMode& o, std::string& w) {
            auto parsed = v.IsString() ? mergeModeFromName(std::string_view(v.GetString(), v.GetStringLength()))
                                       : std::nullopt;
            if (!parsed) w = "expected \"atCenter\", \"atFirst\" or \"byDistance\"";
            else o = *parsed;
            return parsed.has_value();
        };
        // The distance must be present for every mode, including atCenter and atFirst, since the
        // fields are read without regard to one another.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.field("_1", c.vertices, F(indexSet)) &&
                                  p.field("mode", c.mode, mode) && p.field("distance", c.distance, F(number)));
    },
    [](Payload& p, SceneCommand& out) {
        FlipNormals c;
        // As in subdivide, no "faces" key and an empty list stay two different values.
        return assign(out, c, p.field("_0", c.id, F(objectID)) && p.optional("faces", c.faces, F(indexSet)));
    },
    [](Payload& p, SceneCommand& out) {
        RecalculateNormals c;
        return assign(out, c, p.field("_0", c.id, F(objectID)));
    },
    [](Payload& p, SceneCommand& out) {
        Triangulate c;
        return assign(out, c, p.field("_0", c.id, F(objectID)));
    },
    [](Payload& p, SceneCommand& out) {
        AddSketchExtrusion c;
        // The key "_0" holds the whole sketch with its plane; the name and the material sit beside
        // it, not inside.
        return assign(out, c, p.field("_0", c.sketch, F(sketchExtrusion)) && p.optional("name", c.name, F(string)) &&
                                  p.optional("material", c.material, F(material)));
    },
    [](Payload& p, SceneCommand& out) {
        AddSketchRevolution c;
        return assign(out, c, p.field("_0", c.sketch, F(sketchRevolution)) && p.optional("name", c.name, F(string)) &&
                                  p.optional("material", c.material, F(material)));
    },
};
// Guards the count only. Two swapped entries would compile and read one command as another.
static_assert(std::size(kDecoders) == kSceneCommandCaseCount);

#undef F

// --- encoding ---

struct Encoder {
    // Goes from true to false once and is not set back, so a single bad number anywhere marks the
    // whole command. An Encoder therefore serves one command.
    bool finite = true;

    // Floats of a payload go through here because JSON has no form for NaN or infinity. The value
    // is still returned, so building goes on undisturbed and the decision is left to
    // encodeSceneCommand.
    JSONValue num(float f) {
        if (!std::isfinite(f)) finite = false;
        return f;
    }
    JSONValue vec(Vec3 v) {
        JSONValue a = JSONValue::array();
        for (int i = 0; i < 3; ++i) a.push(num(v[i]));
        return a;
    }
    // The order is x, y, z, w with the scalar last, so the identity rotation is written as [0, 0,
    // 0, 1].
    JSONValue quat(const Quaternion& q) {
        JSONValue a = JSONValue::array();
        for (float f : {q.x, q.y, q.z, q.w}) a.push(num(f));
        return a;
    }
    // An object id is wrapped as {"rawValue": "..."}, unlike a modifier's entryID, which is
    // written as a bare string.
    JSONValue id(const ObjectID& id) {
        JSONValue o = JSONValue::object();
        o.set("rawValue", id.text());
        return o;
    }
    JSONValue ids(const IDs& list) {
        JSONValue a = JSONValue::array();
        for (const ObjectID& i : list) a.push(id(i));
        return a;
    }
    // All four fields are written, so a material has one fixed shape whether or not its values are
    // defaults.
    JSONValue material(const Material& m) {
        JSONValue color = JSONValue::object();
        color.set("r", num(m.baseColor.r));
        color.set("g", num(m.baseColor.g));
        color.set("b", num(m.baseColor.b));
        color.set("a", num(m.baseColor.a));
        JSONValue o = JSONValue::object();
        o.set("name", m.name);
        o.set("baseColor", std::move(color));
        o.set("metallic", num(m.metallic));
        o.set("roughness", num(m.roughness));
        return o;
    }
    JSONValue transform(const Transform& t) {
        JSONValue o = JSONValue::object();
        o.set("position", vec(t.position));
        o.set("rotation", quat(t.rotation));
        o.set("scale", vec(t.scale));
        return o;
    }
    // The mesh text is made by meshJSON and inserted as it is, so its coordinates bypass num. The
    // loop checks them instead; without it a NaN position would not clear the flag.
    JSONValue mesh(const Mesh& m) {
        for (Vec3 p : m.positions())
            if (!isFinite(p)) finite = false;
        return JSONValue::raw(meshJSON(m));
    }
    // Produces an object whose one key is the modifier's case name, holding {"_0": settings}, the
    // same nesting as a command itself.
    JSONValue modifier(const Modifier& m) {
        struct Settings {
            // A local struct has no access to the enclosing object, so it carries a reference. It
            // must be a reference and not a copy, or a bad number in the settings would clear the
            // flag of the copy only.
            Encoder& e;
            JSONValue operator()(const MirrorSettings& s) const {
                JSONValue o = JSONValue::object();
                o.set("axis", s.axis);
                o.set("merge", s.merge);
                o.set("mergeDistance", e.num(s.mergeDistance));
                return o;
            }
            JSONValue operator()(const SubdivisionSettings& s) const {
                JSONValue o = JSONValue::object();
                o.set("levels", s.levels);
                return o;
            }
            JSONValue operator()(const ArraySettings& s) const {
                JSONValue o = JSONValue::object();
                o.set("count", s.count);
                o.set("relativeOffset", e.vec(s.relativeOffset));
                o.set("constantOffset", e.vec(s.constantOffset));
                o.set("useRelative", s.useRelative);
                return o;
            }
            JSONValue operator()(const SolidifySettings& s) const {
                JSONValue o = JSONValue::object();
                o.set("thickness", e.num(s.thickness));
                o.set("offset", e.num(s.offset));
                return o;
            }
        };
        JSONValue payload = JSONValue::object();
        payload.set("_0", std::visit(Settings{*this}, m));
        JSONValue o = JSONValue::object();
        o.set(modifierCaseName(m), std::move(payload));
        return o;
    }
    // Static because integers cannot fail the finite check. A std::set iterates in ascending
    // order, so equal sets give the same list.
    static JSONValue indices(const std::set<int32_t>& set) {
        JSONValue a = JSONValue::array();
        for (int32_t i : set) a.push(i);
        return a;
    }
    static JSONValue edge(EdgeKey e) {
        JSONValue o = JSONValue::object();
        o.set("a", e.a);
        o.set("b", e.b);
        return o;
    }
    static JSONValue selection(const MeshSelection& s) { return meshSelectionJSON(s); }
    // The outer array runs over columns and the inner one over rows: element m(0, 3), first row
    // and last column, lands at [3][0].
    JSONValue matrix(const Mat4& m) {
        JSONValue columns = JSONValue::array();
        for (int c = 0; c < 4; ++c) {
            JSONValue column = JSONValue::array();
            for (int r = 0; r < 4; ++r) column.push(num(float(m(r, c))));
            columns.push(std::move(column));
        }
        return columns;
    }
    // Each point becomes a pair [x, y], and the list is wrapped in an object under "points".
    JSONValue polygon(const Polygon2D& p) {
        JSONValue points = JSONValue::array();
        for (const auto& point : p.points) {
            JSONValue pair = JSONValue::array();
            pair.push(num(point[0]));
            pair.push(num(point[1]));
            points.push(std::move(pair));
        }
        JSONValue o = JSONValue::object();
        o.set("points", std::move(points));
        return o;
    }
    JSONValue plane(const SketchPlane& p) {
        JSONValue o = JSONValue::object();
        o.set("origin", vec(p.origin));
        o.set("rotation", quat(p.rotation));
        return o;
    }
    // The kind is written by name and not by enumerator value, so reordering the enumerators
    // leaves the JSON form unchanged.
    JSONValue spec(const PrimitiveSpec& s) {
        JSONValue o = JSONValue::object();
        o.set("kind", primitiveKindName(s.kind));
        o.set("size", vec(s.size));
        o.set("segments", s.segments);
        o.set("rings", s.rings);
        return o;
    }

    // The payload object of each case.
    JSONValue operator()(const AddPrimitive& c) {
        JSONValue o = JSONValue::object();
        o.set("_0", spec(c.spec));
        // An absent optional is left out and not written as null; the decoder's optional reads the
        // missing key back as empty.
        if (c.position) o.set("position", vec(*c.position));
        if (c.name) o.set("name", *c.name);
        if (c.material) o.set("material", material(*c.material));
        return o;
    }
    JSONValue operator()(const AddMesh& c) {
        JSONValue o = JSONValue::object();
        // knownSound is deliberately without a key here, matching the decoder, which does not read
        // one.
        o.set("_0", mesh(c.mesh));
        o.set("name", c.name);
        if (c.position) o.set("position", vec(*c.position));
        if (c.material) o.set("material", material(*c.material));
        return o;
    }
    JSONValue operator()(const DeleteObjects& c) { return object({{"_0", ids(c.ids)}}); }
    JSONValue operator()(const DuplicateObjects& c) { return object({{"_0", ids(c.ids)}, {"offset", vec(c.offset)}}); }
    JSONValue operator()(const RenameObject& c) { return object({{"_0", id(c.id)}, {"_1", c.name}}); }
    JSONValue operator()(const SetVisibility& c) { return object({{"_0", ids(c.ids)}, {"_1", c.visible}}); }
    JSONValue operator()(const SetLocked& c) { return object({{"_0", ids(c.ids)}, {"_1", c.locked}}); }
    JSONValue operator()(const SetParent& c) {
        JSONValue o = object({{"_0", id(c.id)}});
        // Without a parent the key is omitted, which decodes to the top level again.
        if (c.parent) o.set("parent", id(*c.parent));
        return o;
    }
    JSONValue operator()(const Reorder& c) { return object({{"_0", id(c.id)}, {"toIndex", c.toIndex}}); }
    JSONValue operator()(const JoinObjects& c) { return object({{"_0", ids(c.ids)}}); }
    JSONValue operator()(const SetTransform& c) { return object({{"_0", id(c.id)}, {"_1", transform(c.transform)}}); }
    JSONValue operator()(const Translate& c) { return object({{"_0", ids(c.ids)}, {"by", vec(c.by)}}); }
    JSONValue operator()(const Rotate& c) {
        return object({{"_0", ids(c.ids)}, {"by", quat(c.by)}, {"pivot", vec(c.pivot)}});
    }
    JSONValue operator()(const Scale& c) {
        return object({{"_0", ids(c.ids)}, {"by", vec(c.by)}, {"pivot", vec(c.pivot)}});
    }
    JSONValue operator()(const SetDimensions& c) { return object({{"_0", id(c.id)}, {"_1", vec(c.size)}}); }
    JSONValue operator()(const ApplyTransform& c) { return object({{"_0", id(c.id)}}); }
    JSONValue operator()(const SetMaterial& c) { return object({{"_0", ids(c.ids)}, {"_1", material(c.material)}}); }
    JSONValue operator()(const SetSmoothShading& c) { return object({{"_0", ids(c.ids)}, {"_1", c.smooth}}); }
    JSONValue operator()(const AddModifier& c) { return object({{"_0", id(c.id)}, {"_1", modifier(c.modifier)}}); }
    JSONValue operator()(const UpdateModifier& c) {
        // "_2" and not "_1", because entryID takes up position 1; the decoder asks for the same
        // keys.
        return object({{"_0", id(c.id)}, {"entryID", c.entryID.text()}, {"_2", modifier(c.modifier)}});
    }
    JSONValue operator()(const SetModifierEnabled& c) {
        return object({{"_0", id(c.id)}, {"entryID", c.entryID.text()}, {"_2", c.enabled}});
    }
    JSONValue operator()(const RemoveModifier& c) { return object({{"_0", id(c.id)}, {"entryID", c.entryID.text()}}); }
    JSONValue operator()(const MoveModifier& c) {
        return object({{"_0", id(c.id)}, {"entryID", c.entryID.text()}, {"toIndex", c.toIndex}});
    }
    JSONValue operator()(const ApplyModifiers& c) { return object({{"_0", id(c.id)}}); }
    JSONValue operator()(const Boolean& c) {
        // Written through booleanOpName, whose texts booleanOpFromName accepts on the way back.
        return object({{"_0", booleanOpName(c.op)},
                       {"target", id(c.target)},
                       {"tool", id(c.tool)},
                       {"deleteTool", c.deleteTool}});
    }
    JSONValue operator()(const SetMesh& c) { return object({{"_0", id(c.id)}, {"_1", mesh(c.mesh)}}); }
    JSONValue operator()(const MoveElements& c) {
        return object({{"_0", id(c.id)}, {"_1", selection(c.selection)}, {"by", vec(c.by)}});
    }
    JSONValue operator()(const TransformElements& c) {
        // The selection is built by a static helper and so cannot clear the finite flag; the
        // matrix goes through num and can.
        return object({{"_0", id(c.id)}, {"_1", selection(c.selection)}, {"by", matrix(c.by)}});
    }
    JSONValue operator()(const Extrude& c) {
        JSONValue o = object({{"_0", id(c.id)},
                              {"_1", selection(c.selection)},
                              {"mode", elementModeName(c.mode)},
                              {"offset", num(c.offset)}});
        // Added after the fixed fields because an initializer list cannot leave out a member on a
        // condition.
        if (c.direction) o.set("direction", vec(*c.direction));
        return o;
    }
    JSONValue operator()(const Inset& c) {
        return object({{"_0", id(c.id)},
                       {"faces", indices(c.faces)},
                       {"thickness", num(c.thickness)},
                       {"individual", c.individual}});
    }
    JSONValue operator()(const Bevel& c) {
        return object({{"_0", id(c.id)},
                       {"_1", selection(c.selection)},
                       {"mode", elementModeName(c.mode)},
                       {"width", num(c.width)},
                       {"segments", c.segments}});
    }
    JSONValue operator()(const LoopCut& c) {
        return object({{"_0", id(c.id)}, {"edge", edge(c.edge)}, {"cuts", c.cuts}});
    }
    JSONValue operator()(const Subdivide& c) {
        JSONValue o = object({{"_0", id(c.id)}});
        // An empty set is still written, as [], so that it does not turn into an absent one when
        // read back.
        if (c.faces) o.set("faces", indices(*c.faces));
        return o;
    }
    JSONValue operator()(const DeleteElements& c) {
        return object({{"_0", id(c.id)}, {"_1", selection(c.selection)}, {"mode", elementModeName(c.mode)}});
    }
    JSONValue operator()(const MergeVertices& c) {
        // The distance is written for every mode because the decoder requires it.
        return object({{"_0", id(c.id)},
                       {"_1", indices(c.vertices)},
                       {"mode", mergeModeName(c.mode)},
                       {"distance", num(c.distance)}});
    }
    JSONValue operator()(const FlipNormals& c) {
        JSONValue o = object({{"_0", id(c.id)}});
        // Keeps absent and empty apart, as for subdivide.
        if (c.faces) o.set("faces", indices(*c.faces));
        return o;
    }
    JSONValue operator()(const RecalculateNormals& c) { return object({{"_0", id(c.id)}}); }
    JSONValue operator()(const Triangulate& c) { return object({{"_0", id(c.id)}}); }
    JSONValue operator()(const AddSketchExtrusion& c) {
        // A sketch without holes still gets "holes": [], so the key is there in every encoded
        // sketch.
        JSONValue holes = JSONValue::array();
        for (const Polygon2D& h : c.sketch.holes) holes.push(polygon(h));
        JSONValue sketch = object({{"outline", polygon(c.sketch.outline)},
                                   {"holes", std::move(holes)},
                                   {"height", num(c.sketch.height)},
                                   {"plane", plane(c.sketch.plane)}});
        // The sketch is nested one level down under "_0", while the name and material are keys of
        // the payload itself.
        JSONValue o = object({{"_0", std::move(sketch)}});
        if (c.name) o.set("name", *c.name);
        if (c.material) o.set("material", material(*c.material));
        return o;
    }
    JSONValue operator()(const AddSketchRevolution& c) {
        JSONValue sketch = object({{"profile", polygon(c.sketch.profile)},
                                   {"segments", c.sketch.segments},
                                   {"plane", plane(c.sketch.plane)}});
        // Same layout as the extrusion: sketch under "_0", the optional fields next to it.
        JSONValue o = object({{"_0", std::move(sketch)}});
        if (c.name) o.set("name", *c.name);
        if (c.material) o.set("material", material(*c.material));
        return o;
    }

    // Builds an object from key and value pairs. The elements of an initializer list are const, so
    // each value is copied into the result even when the caller moved it into the list.
    static JSONValue object(std::initializer_list<std::pair<std::string_view, JSONValue>> members) {
        JSONValue o = JSONValue::object();
        for (const auto& [key, value] : members) o.set(key, value);
        return o;
    }
};

}  // namespace

// Turns {"caseName": {fields}} into a command. The checks run from the outside in, so each message
// names the outermost level that is wrong.
Expected<SceneCommand> decodeSceneCommand(const Value& value) {
    if (!value.IsObject()) return JSONDecodeError{"A command must be an object, found " + std::string(json::typeName(value))};
    // This also makes the MemberBegin below valid: an empty object has no first member to
    // dereference.
    if (value.MemberCount() != 1) return JSONDecodeError{"A command must have exactly one key, the case name"};
    const auto& member = *value.MemberBegin();
    std::string_view name(member.name.GetString(), member.name.GetStringLength());
    // Case names are compared exactly. The position found is the one thing linking the name to its
    // decoder.
    for (size_t i = 0; i < kSceneCommandCaseCount; ++i) {
        if (commandCaseName(i) != name) continue;
        if (!member.value.IsObject())
            return JSONDecodeError{"\"" + std::string(name) + "\" must hold an object, found " +
                                   json::typeName(member.value)};
        Payload payload{member.value};
        // Starts as the first alternative, an AddPrimitive with default fields, and is replaced
        // only if the decoder succeeds, so this placeholder does not reach the caller.
        SceneCommand command;
        // The parts join up from outer to inner, as in: duplicateObjects: missing "offset".
        if (!kDecoders[i](payload, command)) return JSONDecodeError{std::string(name) + ": " + payload.why};
        return command;
    }
    return JSONDecodeError{"Unknown command \"" + std::string(name) + "\""};
}

// Parses the text and passes the result to the overload above, so bad syntax and a bad command
// give differently worded errors. The document is destroyed on return, so nothing in the command
// may point into it.
Expected<SceneCommand> decodeSceneCommand(std::string_view text) {
    rapidjson::Document document;
    std::string error;
    if (!json::parse(text, document, &error)) return JSONDecodeError{"The command is not JSON: " + error};
    return decodeSceneCommand(document);
}

// Gives the compact inverse of decodeSceneCommand, or nullopt when the command contains a NaN or
// an infinity.
std::optional<std::string> encodeSceneCommand(const SceneCommand& command) {
    Encoder encoder;
    // The encoder is passed as an lvalue, so the calls act on this very object and the flag can be
    // read afterwards.
    JSONValue payload = std::visit(encoder, command);
    // Must follow the visit, which is what sets the flag. The payload built so far is discarded,
    // so no partial text gets out.
    if (!encoder.finite) return std::nullopt;
    JSONValue out = JSONValue::object();
    out.set(commandCaseName(command), std::move(payload));
    return out.write();
}

}  // namespace glyptane
