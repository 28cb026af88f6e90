/*
 * Turns parsed rapidjson values into the document's value types. Decoders for composite types
 * check the shape of the value first, then pull each member through required, which looks the key
 * up and hands the value to a smaller decoder, down to number, integer, string and the like. The
 * first failure stops the work, and its text travels outwards through why, gaining the key of each
 * required member it passes. Output is often written field by field, so after a failure the target
 * may be half filled and should be discarded. The one piece of shared state is the nonFiniteText
 * flag, which nested decoders see because they run on the same FieldDecoder.
 */
#include "core/document/JSONFields.h"

#include <cmath>
#include <limits>

#include "core/interface/JSONReader.h"

namespace glyptane {

using rapidjson::Value;

// The value must already be known to be an object, since FindMember requires one; callers check
// with requireObject or IsObject first. The pointer refers into the document, so it is good only
// while that document lives unchanged.
const Value* presentMember(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

namespace {

// Returning false lets a caller write the failure as a single return statement. The text is a
// separate string by the time why is overwritten, so it may itself be built from the old why.
bool fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

bool wrongType(std::string& why, const char* expected, const Value& v) {
    return fail(why, std::string("expected ") + expected + ", found " + json::typeName(v));
}

// Decodes a required member with decode(value, out, why), prefixing a failure with the key.
template <class T, class F>
bool required(const Value& object, const char* key, T& out, std::string& why, F&& decode) {
    // A member that is null gives the same "missing" message as one that is not there.
    const Value* v = presentMember(object, key);
    if (!v) return fail(why, std::string("missing \"") + key + "\"");
    if (decode(*v, out, why)) return true;
    // Each level puts its own key in front, so a material whose red component is a boolean fails
    // with a text starting "baseColor": "r": expected a number.
    why = std::string("\"") + key + "\": " + why;
    return false;
}

// Guards the member lookups that follow it: required and presentMember must not be reached with a
// value that is not an object.
bool requireObject(const Value& v, const char* what, std::string& why) {
    if (v.IsObject()) return true;
    return fail(why, std::string(what) + " must be an object, found " + json::typeName(v));
}

// A face index: an integral number. Values outside the 32-bit range can never name a vertex; they read
// as -1 so that validation (or the project repair) sees an out-of-range index.
bool faceIndex(const Value& v, VertexIndex& out) {
    // Plain 32-bit integers take this short path; the rest are judged as doubles, so 2.0 reads as
    // 2, 2.5 is refused and 3000000000 becomes -1.
    if (v.IsInt()) {
        out = v.GetInt();
        return true;
    }
    if (!v.IsNumber()) return false;
    double d = v.GetDouble();
    if (d != std::trunc(d)) return false;
    // The range is tested before the cast because converting a double that does not fit the
    // integer type is undefined behaviour.
    out = (d >= -2147483648.0 && d <= 2147483647.0) ? VertexIndex(d) : -1;
    return true;
}

}  // namespace

// Wraps a member function as a callable that required can invoke. The generic o parameter lets the
// type of the target field choose the overload, so number works for both float and double fields,
// and capturing this carries nonFiniteText along.
#define GLYPTANE_FIELD(member) [this](const Value& v, auto& o, std::string& w) { return this->member(v, o, w); }

// Integers are accepted as well and converted to double. The three texts must match exactly:
// "Infinity" or "NaN" falls through to the type error even when nonFiniteText is set.
bool FieldDecoder::number(const Value& v, double& out, std::string& why) const {
    if (v.IsNumber()) {
        out = v.GetDouble();
        return true;
    }
    if (nonFiniteText && v.IsString()) {
        std::string_view s(v.GetString(), v.GetStringLength());
        if (s == "inf") return out = std::numeric_limits<double>::infinity(), true;
        if (s == "-inf") return out = -std::numeric_limits<double>::infinity(), true;
        if (s == "nan") return out = std::numeric_limits<double>::quiet_NaN(), true;
    }
    return wrongType(why, "a number", v);
}

// Goes through the double overload so that the rules for non-finite text live in one place; why is
// already filled in when that call fails.
bool FieldDecoder::number(const Value& v, float& out, std::string& why) const {
    double d;
    if (!number(v, d, why)) return false;
    out = float(d);
    return true;
}

// Takes whole numbers however they are written, so 3.0 and 1e3 read as 3 and 1000 while 2.5 is
// refused.
bool FieldDecoder::integer(const Value& v, int64_t& out, std::string& why) const {
    if (v.IsInt64()) {
        out = v.GetInt64();
        return true;
    }
    if (v.IsNumber()) {
        double d = v.GetDouble();
        // The bound lies just under 2^63, about 9.223e18, so the cast below cannot overflow. A NaN
        // fails the first comparison and an infinity the second.
        if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
            out = int64_t(d);
            return true;
        }
    }
    return wrongType(why, "an integer", v);
}

// Strict: the numbers 0 and 1 are not taken as booleans.
bool FieldDecoder::boolean(const Value& v, bool& out, std::string& why) const {
    if (!v.IsBool()) return wrongType(why, "a boolean", v);
    out = v.GetBool();
    return true;
}

bool FieldDecoder::string(const Value& v, std::string& out, std::string& why) const {
    if (!v.IsString()) return wrongType(why, "a string", v);
    // The length is passed explicitly because a JSON string may contain a NUL character, at which
    // a plain C string copy would stop.
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

bool FieldDecoder::uuid(const Value& v, Uuid& out, std::string& why) const {
    if (!v.IsString()) return wrongType(why, "a UUID string", v);
    auto parsed = Uuid::parse(std::string_view(v.GetString(), v.GetStringLength()));
    if (!parsed) return fail(why, "not a UUID");
    out = *parsed;
    return true;
}

// The id is an object around the UUID text, so a malformed one is reported as "rawValue": not a
// UUID.
bool FieldDecoder::objectID(const Value& v, ObjectID& out, std::string& why) const {
    if (!requireObject(v, "an id", why)) return false;
    return required(v, "rawValue", out.rawValue, why, GLYPTANE_FIELD(uuid));
}

// Keeps the order and any duplicates of the array. Earlier contents of out are dropped, and after
// a failure it holds the ids that came before the bad element.
bool FieldDecoder::objectIDs(const Value& v, std::vector<ObjectID>& out, std::string& why) const {
    if (!v.IsArray()) return wrongType(why, "an array of ids", v);
    out.clear();
    out.reserve(v.Size());
    for (const Value& element : v.GetArray()) {
        ObjectID id;
        if (!objectID(element, id, why)) return false;
        out.push_back(id);
    }
    return true;
}

bool FieldDecoder::vector(const Value& v, Vec3& out, std::string& why) const {
    // The length is checked before any element is read, since indexing past the end of a rapidjson
    // array is not allowed. Four numbers are refused just as two are.
    if (!v.IsArray() || v.Size() != 3) return fail(why, "expected an array of 3 numbers");
    for (int i = 0; i < 3; ++i)
        if (!number(v[rapidjson::SizeType(i)], out[i], why)) return false;
    return true;
}

// The components are stored as given; nothing here normalises them, so a quaternion of any length
// passes.
bool FieldDecoder::quaternion(const Value& v, Quaternion& out, std::string& why) const {
    if (!v.IsArray() || v.Size() != 4) return fail(why, "expected an array of 4 numbers");
    return number(v[0], out.x, why) && number(v[1], out.y, why) && number(v[2], out.z, why) &&
           number(v[3], out.w, why);
}

bool FieldDecoder::transform(const Value& v, Transform& out, std::string& why) const {
    if (!requireObject(v, "a transform", why)) return false;
    // The && chain stops at the first bad member, so why describes that one and the later fields
    // keep their previous values.
    return required(v, "position", out.position, why, GLYPTANE_FIELD(vector)) &&
           required(v, "rotation", out.rotation, why, GLYPTANE_FIELD(quaternion)) &&
           required(v, "scale", out.scale, why, GLYPTANE_FIELD(vector));
}

// All four colour components are required, alpha included, although ColorRGBA has a default for
// it. Values are not clamped here; 1.5 comes through as 1.5, and bringing it into range is the job
// of sanitized in Material.cpp.
bool FieldDecoder::material(const Value& v, Material& out, std::string& why) const {
    if (!requireObject(v, "a material", why)) return false;
    auto color = [this](const Value& c, ColorRGBA& o, std::string& w) {
        if (!requireObject(c, "a colour", w)) return false;
        auto num = GLYPTANE_FIELD(number);
        return required(c, "r", o.r, w, num) && required(c, "g", o.g, w, num) && required(c, "b", o.b, w, num) &&
               required(c, "a", o.a, w, num);
    };
    auto num = GLYPTANE_FIELD(number);
    return required(v, "name", out.name, why, GLYPTANE_FIELD(string)) &&
           required(v, "baseColor", out.baseColor, why, color) && required(v, "metallic", out.metallic, why, num) &&
           required(v, "roughness", out.roughness, why, num);
}

bool FieldDecoder::primitiveKind(const Value& v, PrimitiveKind& out, std::string& why) const {
    if (!v.IsString()) return wrongType(why, "a primitive kind", v);
    auto kind = primitiveKindFromName(std::string_view(v.GetString(), v.GetStringLength()));
    // Quotes the name as received, so the message shows which kind was not recognised.
    if (!kind) return fail(why, "unknown primitive kind \"" + std::string(v.GetString(), v.GetStringLength()) + "\"");
    out = *kind;
    return true;
}

// Checks types only: a zero or negative size, segment count or ring count passes through, so the
// limits have to be applied by whoever uses the result.
bool FieldDecoder::primitiveSpec(const Value& v, PrimitiveSpec& out, std::string& why) const {
    if (!requireObject(v, "a primitive", why)) return false;
    return required(v, "kind", out.kind, why, GLYPTANE_FIELD(primitiveKind)) &&
           required(v, "size", out.size, why, GLYPTANE_FIELD(vector)) &&
           required(v, "segments", out.segments, why, GLYPTANE_FIELD(integer)) &&
           required(v, "rings", out.rings, why, GLYPTANE_FIELD(integer));
}

// Builds positions and faces in local variables and assigns out at the very end, so a failure
// leaves the caller's mesh as it was. Indices are not compared with the number of positions; a
// face naming vertex 9 of a three-vertex mesh is accepted here and left for validation.
bool FieldDecoder::mesh(const Value& v, Mesh& out, std::string& why) const {
    if (!requireObject(v, "a mesh", why)) return false;
    const Value* positionsValue = presentMember(v, "positions");
    const Value* facesValue = presentMember(v, "faces");
    if (!positionsValue) return fail(why, "a mesh needs \"positions\"");
    if (!facesValue) return fail(why, "a mesh needs \"faces\"");
    if (!positionsValue->IsArray()) return wrongType(why, "an array of positions", *positionsValue);
    if (!facesValue->IsArray()) return wrongType(why, "an array of faces", *facesValue);

    std::vector<Vec3> positions;
    const auto list = positionsValue->GetArray();
    // The first element decides the layout of the whole list: triples, or one flat run of numbers.
    // A list that mixes the two fails. An empty list goes to the flat branch, where 0 % 3 is 0,
    // and yields no positions.
    if (!list.Empty() && list[0].IsArray()) {
        positions.resize(list.Size());
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
            if (!vector(list[i], positions[i], why)) return fail(why, "a position must be [x, y, z]");
    } else {
        if (list.Size() % 3 != 0) return fail(why, "Position array length is not a multiple of 3");
        positions.resize(list.Size() / 3);
        // Views the positions as one run of floats, which relies on Vec3 being exactly three
        // packed floats. Element 7 of the list then lands in the y of positions[2]. An empty
        // vector has no first element to take the address of, hence the null.
        float* flat = positions.empty() ? nullptr : &positions.data()->x;
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            const Value& n = list[i];
            // Ordinary numbers, the bulk of a large mesh, are converted directly; only other
            // values go to number, which knows the non-finite texts.
            if (n.IsNumber()) {
                flat[i] = float(n.GetDouble());
            } else if (!number(n, flat[i], why)) {
                return fail(why, "positions must be numbers");
            }
        }
    }

    FaceList faces;
    size_t corners = 0;
    // Sizes the reservation. A face written as an object counts as 4 corners without looking
    // inside, so a triangle array plus one object gives 7.
    for (const Value& face : facesValue->GetArray()) corners += face.IsArray() ? face.Size() : 4;
    faces.reserve(facesValue->Size(), corners);
    for (const Value& face : facesValue->GetArray()) {
        const Value* indices = &face;
        // A face may be a bare index array or an object holding one under "indices"; both continue
        // below with the same pointer.
        if (face.IsObject()) {
            indices = presentMember(face, "indices");
            if (!indices) return fail(why, "a face object needs \"indices\"");
        }
        if (!indices->IsArray()) return wrongType(why, "a face (an array of indices)", *indices);
        // Opens the face that the following pushCorner calls fill, so it must come before them.
        // The number of corners is not checked: an empty array still starts a face.
        faces.beginFace();
        for (const Value& index : indices->GetArray()) {
            VertexIndex corner;
            if (!faceIndex(index, corner)) return fail(why, "face indices must be integers");
            faces.pushCorner(corner);
        }
    }

    // An absent or null flag means flat shading; a value of another type is an error instead of
    // being read as false.
    bool smooth = false;
    if (const Value* s = presentMember(v, "smoothShading"); s && !boolean(*s, smooth, why))
        return fail(why, "\"smoothShading\" must be a boolean");
    out = Mesh(std::move(positions), std::move(faces), smooth);
    return true;
}

// The single key names the kind of modifier and its value wraps the settings, as in
// {"subdivision":{"_0":{"levels":2}}}. Each case fills a local settings object and assigns out
// only when complete, so a failure leaves out unchanged.
bool FieldDecoder::modifier(const Value& v, Modifier& out, std::string& why) const {
    // Exactly one member is required, which also makes it valid to dereference MemberBegin on the
    // next line.
    if (!v.IsObject() || v.MemberCount() != 1) return fail(why, "a modifier is an object with one case");
    const auto& member = *v.MemberBegin();
    std::string_view name(member.name.GetString(), member.name.GetStringLength());
    if (!requireObject(member.value, "a modifier case", why)) return false;
    const Value* settings = presentMember(member.value, "_0");
    if (!settings || !settings->IsObject()) return fail(why, "a modifier needs its settings under \"_0\"");
    const Value& s = *settings;
    auto num = GLYPTANE_FIELD(number);
    auto integerField = GLYPTANE_FIELD(integer);
    auto boolField = GLYPTANE_FIELD(boolean);
    auto vec = GLYPTANE_FIELD(vector);
    if (name == "mirror") {
        MirrorSettings m;
        int64_t axis = 0;
        if (!required(s, "axis", axis, why, integerField) || !required(s, "merge", m.merge, why, boolField) ||
            !required(s, "mergeDistance", m.mergeDistance, why, num))
            return false;
        // Tested while still 64 bits wide: narrowing first could turn 4294967296 into 0 and let it
        // pass as a valid axis.
        if (axis < 0 || axis > 2) return fail(why, "\"axis\" must be 0, 1 or 2");
        m.axis = int(axis);
        out = m;
        return true;
    }
    if (name == "subdivision") {
        SubdivisionSettings m;
        // Any integer is accepted; neither the levels here nor the array's count below is limited
        // to a range.
        if (!required(s, "levels", m.levels, why, integerField)) return false;
        out = m;
        return true;
    }
    if (name == "array") {
        ArraySettings m;
        if (!required(s, "count", m.count, why, integerField) ||
            !required(s, "relativeOffset", m.relativeOffset, why, vec) ||
            !required(s, "constantOffset", m.constantOffset, why, vec) ||
            !required(s, "useRelative", m.useRelative, why, boolField))
            return false;
        out = m;
        return true;
    }
    if (name == "solidify") {
        SolidifySettings m;
        if (!required(s, "thickness", m.thickness, why, num) || !required(s, "offset", m.offset, why, num))
            return false;
        out = m;
        return true;
    }
    return fail(why, "unknown modifier \"" + std::string(name) + "\"");
}

// Failures from the inner decoder keep their own text behind the key, for example "modifier":
// "axis" must be 0, 1 or 2.
bool FieldDecoder::modifierEntry(const Value& v, ModifierEntry& out, std::string& why) const {
    if (!requireObject(v, "a modifier entry", why)) return false;
    return required(v, "id", out.id, why, GLYPTANE_FIELD(uuid)) &&
           required(v, "modifier", out.modifier, why, GLYPTANE_FIELD(modifier)) &&
           required(v, "isEnabled", out.isEnabled, why, GLYPTANE_FIELD(boolean));
}

// Duplicates collapse in the set, and negative indices are let through. Unlike faceIndex, which
// maps an index too large for 32 bits to -1, this one reports it as an error.
bool FieldDecoder::indexSet(const Value& v, std::set<int32_t>& out, std::string& why) const {
    if (!v.IsArray()) return wrongType(why, "an array of indices", v);
    out.clear();
    for (const Value& element : v.GetArray()) {
        int64_t i;
        if (!integer(element, i, why)) return false;
        if (i < INT32_MIN || i > INT32_MAX) return fail(why, "an index is out of range");
        out.insert(int32_t(i));
    }
    return true;
}

bool FieldDecoder::edgeKey(const Value& v, EdgeKey& out, std::string& why) const {
    if (!requireObject(v, "an edge", why)) return false;
    int64_t a = 0, b = 0;
    auto integerField = GLYPTANE_FIELD(integer);
    if (!required(v, "a", a, why, integerField) || !required(v, "b", b, why, integerField)) return false;
    // Both ends are checked at 64 bits before they are narrowed to VertexIndex, so a large value
    // cannot wrap round to some other vertex.
    if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX) return fail(why, "an index is out of range");
    out = EdgeKey(VertexIndex(a), VertexIndex(b));
    return true;
}

bool FieldDecoder::meshSelection(const Value& v, MeshSelection& out, std::string& why) const {
    if (!requireObject(v, "an element selection", why)) return false;
    // Clearing everything first is what makes a set without a key come out empty; it also matters
    // for the edges lambda, which inserts without clearing.
    out = {};
    auto set = GLYPTANE_FIELD(indexSet);
    auto edges = [this](const Value& list, std::set<EdgeKey>& o, std::string& w) {
        if (!list.IsArray()) return wrongType(w, "an array of edges", list);
        for (const Value& element : list.GetArray()) {
            EdgeKey e;
            if (!edgeKey(element, e, w)) return false;
            o.insert(e);
        }
        return true;
    };
    // each set may be left out (as MeshJSON.h reads it): an absent set is empty
    auto optional = [&](const char* key, auto& o, auto&& decode) {
        // Absence counts as success and leaves the set alone. When the key is present, required
        // looks it up again and adds the key to any error.
        return !presentMember(v, key) || required(v, key, o, why, decode);
    };
    return optional("vertices", out.vertices, set) && optional("edges", out.edges, edges) &&
           optional("faces", out.faces, set);
}

// The "elements" member must be present even though each set inside it may be left out. The active
// object is not compared with the selected ones, so it may name an object outside that list.
bool FieldDecoder::selection(const Value& v, Selection& out, std::string& why) const {
    if (!requireObject(v, "a selection", why)) return false;
    out = {};
    std::vector<ObjectID> objects;
    if (!required(v, "objects", objects, why, GLYPTANE_FIELD(objectIDs))) return false;
    out.objects.insert(objects.begin(), objects.end());
    if (const Value* active = presentMember(v, "active")) {
        ObjectID id;
        // Being optional, this member does not go through required and has to add its key to the
        // message itself.
        if (!objectID(*active, id, why)) return fail(why, "\"active\": " + why);
        out.active = id;
    }
    return required(v, "elements", out.elements, why, GLYPTANE_FIELD(meshSelection));
}

bool FieldDecoder::elementMode(const Value& v, ElementMode& out, std::string& why) const {
    if (!v.IsString()) return wrongType(why, "an element mode", v);
    auto mode = elementModeFromName(std::string_view(v.GetString(), v.GetStringLength()));
    if (!mode) return fail(why, "unknown element mode \"" + std::string(v.GetString(), v.GetStringLength()) + "\"");
    out = *mode;
    return true;
}

// The outer array runs over columns and the inner over rows, while Mat4 is addressed as (row,
// column): the number at v[3][0] is stored in out(0, 3).
bool FieldDecoder::matrix(const Value& v, Mat4& out, std::string& why) const {
    if (!v.IsArray() || v.Size() != 4) return fail(why, "expected four columns of four numbers");
    for (rapidjson::SizeType c = 0; c < 4; ++c) {
        const Value& column = v[c];
        if (!column.IsArray() || column.Size() != 4) return fail(why, "expected four columns of four numbers");
        for (rapidjson::SizeType r = 0; r < 4; ++r) {
            float f;
            if (!number(column[r], f, why)) return false;
            out(int(r), int(c)) = f;
        }
    }
    return true;
}

// Places no lower limit on the number of points, so an empty array gives an empty polygon.
bool FieldDecoder::polygon(const Value& v, Polygon2D& out, std::string& why) const {
    if (!requireObject(v, "a polygon", why)) return false;
    auto points = [this](const Value& list, std::vector<std::array<float, 2>>& o, std::string& w) {
        if (!list.IsArray()) return wrongType(w, "an array of points", list);
        o.clear();
        o.reserve(list.Size());
        for (const Value& p : list.GetArray()) {
            if (!p.IsArray() || p.Size() != 2) return fail(w, "a point must be [x, y]");
            std::array<float, 2> point;
            if (!number(p[0], point[0], w) || !number(p[1], point[1], w)) return false;
            o.push_back(point);
        }
        return true;
    };
    return required(v, "points", out.points, why, points);
}

bool FieldDecoder::sketchPlane(const Value& v, SketchPlane& out, std::string& why) const {
    if (!requireObject(v, "a sketch plane", why)) return false;
    return required(v, "origin", out.origin, why, GLYPTANE_FIELD(vector)) &&
           required(v, "rotation", out.rotation, why, GLYPTANE_FIELD(quaternion));
}

// The "holes" key is required, and a solid shape has to pass an empty array. A bad point inside a
// hole is reported as "holes": "points": a point must be [x, y].
bool FieldDecoder::sketchExtrusion(const Value& v, SketchExtrusion& out, std::string& why) const {
    if (!requireObject(v, "a sketch extrusion", why)) return false;
    auto holes = [this](const Value& list, std::vector<Polygon2D>& o, std::string& w) {
        if (!list.IsArray()) return wrongType(w, "an array of polygons", list);
        o.clear();
        for (const Value& p : list.GetArray()) {
            Polygon2D polygon2D;
            if (!polygon(p, polygon2D, w)) return false;
            // The polygon is moved because it owns its vector of points and is not needed again in
            // this round of the loop.
            o.push_back(std::move(polygon2D));
        }
        return true;
    };
    return required(v, "outline", out.outline, why, GLYPTANE_FIELD(polygon)) &&
           required(v, "holes", out.holes, why, holes) &&
           required(v, "height", out.height, why, GLYPTANE_FIELD(number)) &&
           required(v, "plane", out.plane, why, GLYPTANE_FIELD(sketchPlane));
}

// Only the form is decoded: the segment count may be any 64-bit integer, and the profile may have
// any number of points.
bool FieldDecoder::sketchRevolution(const Value& v, SketchRevolution& out, std::string& why) const {
    if (!requireObject(v, "a sketch revolution", why)) return false;
    return required(v, "profile", out.profile, why, GLYPTANE_FIELD(polygon)) &&
           required(v, "segments", out.segments, why, GLYPTANE_FIELD(integer)) &&
           required(v, "plane", out.plane, why, GLYPTANE_FIELD(sketchPlane));
}

#undef GLYPTANE_FIELD

}  // namespace glyptane
