/*
 * Writes a scene with its selection and dates as pretty JSON and reads such text back. Writing
 * streams straight into one string, with the keys put in sorted order by hand. Reading first
 * locates the top-level members without decoding them, checks the format version, then decodes the
 * small members through rapidjson and the meshes directly from the text. Each object is repaired
 * and measured against the size budget as it arrives; the parent links are repaired once the
 * objects are all known. Damage that can be mended is mended, while broken JSON or a missing
 * required member refuses the whole file.
 */
#include "core/document/ProjectFile.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/document/CommandRunner.h"
#include "core/document/JSONFields.h"
#include "core/interface/Base64.h"
#include "core/interface/InfoCall.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"
#include "geometry/MeshBudget.h"

namespace glyptane {

// --- writing ---

namespace {

// Pretty JSON written straight into text: the caller writes keys in sorted order.
class PrettyWriter {
public:
    // Keeps a reference to the string, which must outlive the writer.
    explicit PrettyWriter(std::string& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The key takes the comma and line break of the element; afterKey_ then tells the value that
    // follows to add neither.
    void key(std::string_view name) {
        element();
        json::appendString(out_, name);
        out_.append(" : ");
        afterKey_ = true;
    }
    // Starts an element of an array (or the value after a key).
    void element() {
        // Values pass through here before writing themselves. After a key there is nothing to add;
        // otherwise a comma goes before any element but the first of its level, and a new line
        // before each one. At the top level there is no open bracket, so nothing is written.
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_.push_back(',');
            first_.back() = false;
            newline();
        }
    }
    void string(std::string_view s) {
        element();
        json::appendString(out_, s);
    }
    void boolean(bool b) {
        element();
        out_.append(b ? "true" : "false");
    }
    void integer(int64_t i) {
        element();
        json::appendInteger(out_, i);
    }
    void number(float f) {
        element();
        appendNumber(f);
    }
    // [a,b,c] on one line.
    void numbers(std::span<const float> values) {
        // Only the list as a whole counts as an element. Its items go to the text directly, which
        // is what keeps them on one line.
        element();
        out_.push_back('[');
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) out_.push_back(',');
            appendNumber(values[i]);
        }
        out_.push_back(']');
    }
    template <class Int>
    void integers(std::span<const Int> values) {
        element();
        out_.push_back('[');
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) out_.push_back(',');
            appendInt(int64_t(values[i]));
        }
        out_.push_back(']');
    }
    // The whole face list on one line, [[0,1,2],[0,2,3],...]: it is most of a large file.
    void faces(const FaceList& list) {
        element();
        out_.push_back('[');
        const auto& offsets = list.offsets();
        const auto& indices = list.indices();
        // Face f owns the corners from offsets[f] up to, not including, offsets[f + 1]: offsets 0,
        // 4, 7 mean a quad and a triangle. Comparing f + 1 with the size also copes with an empty
        // offset list, where size() - 1 would wrap.
        for (size_t f = 0; f + 1 < offsets.size(); ++f) {
            if (f) out_.push_back(',');
            out_.push_back('[');
            for (uint32_t k = offsets[f]; k < offsets[f + 1]; ++k) {
                if (k != offsets[f]) out_.push_back(',');
                appendInt(indices[k]);
            }
            out_.push_back(']');
        }
        out_.push_back(']');
    }
    void appendNumber(float f) {
        // JSON has no literal for these values, so they are written as strings, which
        // Cursor::number turns back into floats.
        if (std::isnan(f)) {
            out_.append("\"nan\"");
        } else if (std::isinf(f)) {
            out_.append(f > 0 ? "\"inf\"" : "\"-inf\"");
        } else {
            json::appendFloat(out_, f);
        }
    }
    void appendInt(int64_t v) {
        // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run
        // out of room and its error code needs no check.
        char buffer[24];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    }
    std::string& out() { return out_; }

private:
    void open(char c) {
        // Called before the new level is pushed, so the comma and indent belong to the level the
        // bracket stands in.
        element();
        out_.push_back(c);
        first_.push_back(true);
    }
    void close(char c) {
        bool empty = first_.back();
        // Popped before the line break, so the closing bracket lines up with the line that opened
        // it. An empty object or array closes at once, as {} or [].
        first_.pop_back();
        if (!empty) newline();
        out_.push_back(c);
    }
    void newline() {
        out_.push_back('\n');
        out_.append(2 * first_.size(), ' ');
    }

    std::string& out_;
    std::vector<bool> first_;  // per open level: no element written yet
    // True between a key and its value; the value's element() call clears it.
    bool afterKey_ = false;
};

void writeID(PrettyWriter& w, const ObjectID& id) {
    w.beginObject();
    w.key("rawValue");
    w.string(id.text());
    w.endObject();
}

// Reads three floats starting at x, so the components of Vec3 must stay adjacent and in order.
void writeVector(PrettyWriter& w, Vec3 v) { w.numbers(std::span<const float>(&v.x, 3)); }

void writeMaterial(PrettyWriter& w, const Material& m) {
    w.beginObject();
    w.key("baseColor");
    w.beginObject();
    w.key("a");
    w.number(m.baseColor.a);
    w.key("b");
    w.number(m.baseColor.b);
    w.key("g");
    w.number(m.baseColor.g);
    w.key("r");
    w.number(m.baseColor.r);
    w.endObject();
    w.key("metallic");
    w.number(m.metallic);
    w.key("name");
    w.string(m.name);
    w.key("roughness");
    w.number(m.roughness);
    w.endObject();
}

// Positions are written as one flat list, x, y, z for each vertex in turn.
void writeMesh(PrettyWriter& w, const Mesh& mesh) {
    w.beginObject();
    w.key("faces");
    w.faces(mesh.faces());
    w.key("positions");
    const auto& positions = mesh.positions();
    // Views the vertices as plain floats, which needs Vec3 to be exactly three floats without
    // padding. An empty mesh has no first element to point at, hence the null pointer with length
    // 0.
    w.numbers(std::span<const float>(positions.empty() ? nullptr : &positions.data()->x, positions.size() * 3));
    w.key("smoothShading");
    w.boolean(mesh.smoothShading());
    w.endObject();
}

// Streams the form decodeModifier reads, without building a JSON tree. The writer does not sort,
// so the keys below must be listed in alphabetical order and spelled as decodeModifier expects; a
// setting added there has to be added here too.
void writeModifier(PrettyWriter& w, const Modifier& modifier) {
    w.beginObject();
    w.key(modifierCaseName(modifier));
    w.beginObject();
    w.key("_0");
    w.beginObject();
    struct Settings {
        PrettyWriter& w;
        void operator()(const MirrorSettings& s) const {
            w.key("axis");
            w.integer(s.axis);
            w.key("merge");
            w.boolean(s.merge);
            w.key("mergeDistance");
            w.number(s.mergeDistance);
        }
        void operator()(const SubdivisionSettings& s) const {
            w.key("levels");
            w.integer(s.levels);
        }
        void operator()(const ArraySettings& s) const {
            w.key("constantOffset");
            writeVector(w, s.constantOffset);
            w.key("count");
            w.integer(s.count);
            w.key("relativeOffset");
            writeVector(w, s.relativeOffset);
            w.key("useRelative");
            w.boolean(s.useRelative);
        }
        void operator()(const SolidifySettings& s) const {
            w.key("offset");
            w.number(s.offset);
            w.key("thickness");
            w.number(s.thickness);
        }
    };
    std::visit(Settings{w}, modifier);
    w.endObject();
    w.endObject();
    w.endObject();
}

void writeTransform(PrettyWriter& w, const Transform& t) {
    w.beginObject();
    w.key("position");
    writeVector(w, t.position);
    w.key("rotation");
    // The rotation goes out as four adjacent floats starting at its x.
    w.numbers(std::span<const float>(&t.rotation.x, 4));
    w.key("scale");
    writeVector(w, t.scale);
    w.endObject();
}

// Writes the members decodeObject requires unconditionally. Leaving one out would make the saved
// file unreadable, so the two lists must be changed together.
void writeObject(PrettyWriter& w, const SceneObject& o) {
    w.beginObject();
    w.key("id");
    writeID(w, o.id);
    w.key("isLocked");
    w.boolean(o.isLocked);
    w.key("isVisible");
    w.boolean(o.isVisible);
    w.key("material");
    writeMaterial(w, o.material);
    w.key("mesh");
    writeMesh(w, o.mesh);
    w.key("modifiers");
    w.beginArray();
    for (const ModifierEntry& entry : o.modifiers) {
        w.beginObject();
        w.key("id");
        w.string(entry.id.text());
        w.key("isEnabled");
        w.boolean(entry.isEnabled);
        w.key("modifier");
        writeModifier(w, entry.modifier);
        w.endObject();
    }
    w.endArray();
    w.key("name");
    w.string(o.name);
    // An object at the top level has no parent key at all, which the reader takes as no parent;
    // primitiveKind below works the same way.
    if (o.parent) {
        w.key("parent");
        writeID(w, *o.parent);
    }
    if (o.primitiveKind) {
        w.key("primitiveKind");
        w.string(primitiveKindName(*o.primitiveKind));
    }
    w.key("transform");
    writeTransform(w, o.transform);
    w.endObject();
}

void writeSelection(PrettyWriter& w, const Selection& s) {
    w.beginObject();
    // With no active object the key is left out instead of written as null.
    if (s.active) {
        w.key("active");
        writeID(w, *s.active);
    }
    w.key("elements");
    w.beginObject();
    w.key("edges");
    w.beginArray();
    for (EdgeKey e : s.elements.edges) {
        w.beginObject();
        w.key("a");
        w.integer(e.a);
        w.key("b");
        w.integer(e.b);
        w.endObject();
    }
    w.endArray();
    // Copied into vectors because integers() takes a span, which needs contiguous memory.
    const std::vector<int32_t> faces(s.elements.faces.begin(), s.elements.faces.end());
    const std::vector<VertexIndex> vertices(s.elements.vertices.begin(), s.elements.vertices.end());
    w.key("faces");
    w.integers(std::span<const int32_t>(faces));
    w.key("vertices");
    w.integers(std::span<const VertexIndex>(vertices));
    w.endObject();
    w.key("objects");
    w.beginArray();
    for (const ObjectID& id : s.objects) writeID(w, id);
    w.endArray();
    w.endObject();
}

// A rough guess used only to reserve memory, so an error costs a regrowth or some spare room. A
// cube with 8 vertices, 6 faces and 24 corners counts 2048 + 264 + 96 + 192 = 2600 bytes, on top
// of the fixed 4096.
size_t estimatedSize(const Scene& scene) {
    size_t bytes = 4096;
    for (const SceneObject& o : scene.objects)
        bytes += 2048 + o.mesh.vertexCount() * 3 * 11 + o.mesh.faceCount() * 16 + o.mesh.faces().cornerCount() * 8;
    return bytes;
}

}  // namespace

// Builds the whole file in memory and returns it. The top-level keys are listed in sorted order,
// like those of the helpers, and the text ends with a line break, which the reader skips as white
// space.
std::string writeProject(const Scene& scene, const Selection& selection, Date createdAt, Date modifiedAt,
                         const std::optional<std::vector<uint8_t>>& cameraState) {
    std::string out;
    out.reserve(estimatedSize(scene));
    PrettyWriter w(out);
    w.beginObject();
    w.key("appVersion");
    w.string(kCoreVersion);
    // The camera record is opaque bytes, so it is stored as Base64 text, and only when there is
    // one.
    if (cameraState) {
        w.key("cameraState");
        w.string(base64::encode(*cameraState));
    }
    w.key("createdAt");
    w.string(isoText(createdAt));
    w.key("formatVersion");
    w.integer(kProjectFormatVersion);
    w.key("modifiedAt");
    w.string(isoText(modifiedAt));
    w.key("scene");
    w.beginObject();
    w.key("objects");
    w.beginArray();
    for (const SceneObject& o : scene.objects) writeObject(w, o);
    w.endArray();
    w.endObject();
    w.key("selection");
    writeSelection(w, selection);
    w.endObject();
    out.push_back('\n');
    return out;
}

// --- reading ---

namespace {

using rapidjson::Value;

ProjectFormatError notAProject() { return ProjectFormatError{ProjectFormatError::Kind::notAProject, 0}; }
MessageError tooLargeProject() { return MessageError{"project.tooLarge", {}}; }

// Takes either a number of seconds or an ISO text. On failure out keeps its old value and the
// caller refuses the file.
bool readDate(const Value& v, Date& out) {
    if (v.IsNumber()) {
        auto date = dateFromSecondsSince2001(v.GetDouble());
        if (date) out = *date;
        return date.has_value();
    }
    if (!v.IsString()) return false;
    auto date = parseISODate(std::string_view(v.GetString(), v.GetStringLength()));
    if (date) out = *date;
    return date.has_value();
}

bool hasRepeatedIndex(Face face) {
    // Small faces are compared pair by pair, at most 28 comparisons for 8 corners, which avoids
    // allocating for the bulk of a usual mesh. Larger ones are sorted in a copy, where equal
    // indices end up side by side.
    if (face.size() < 9) {
        for (size_t i = 0; i < face.size(); ++i)
            for (size_t j = i + 1; j < face.size(); ++j)
                if (face[i] == face[j]) return true;
        return false;
    }
    std::vector<VertexIndex> sorted(face.begin(), face.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// A sound face has at least three corners, indices from 0 to vertexCount - 1, and no vertex twice.
// The index reader turns values beyond 32 bits into -1, which fails the range test here.
bool faceIsSound(Face face, int64_t vertexCount) {
    if (face.size() < 3) return false;
    for (VertexIndex v : face)
        if (v < 0 || v >= vertexCount) return false;
    return !hasRepeatedIndex(face);
}

// The mesh with non-finite positions at the origin and unsound faces dropped; the mesh itself when it
// is valid.
Mesh repairedMesh(const Mesh& mesh) {
    const auto vertexCount = int64_t(mesh.vertexCount());
    bool positionsSound = std::all_of(mesh.positions().begin(), mesh.positions().end(), [](Vec3 p) { return isFinite(p); });
    bool facesSound = true;
    for (Face face : mesh.faces()) {
        if (!faceIsSound(face, vertexCount)) {
            facesSound = false;
            // One bad face is enough to need the rebuild below, which tests them all again.
            break;
        }
    }
    if (positionsSound && facesSound) return mesh;
    Mesh out = mesh;
    if (!positionsSound) {
        std::vector<Vec3> positions = mesh.positions();
        for (Vec3& p : positions)
            if (!isFinite(p)) p = Vec3{};
        out = out.withPositions(std::move(positions));
    }
    if (!facesSound) {
        FaceList faces;
        faces.reserve(mesh.faceCount(), mesh.faces().cornerCount());
        for (Face face : mesh.faces())
            if (faceIsSound(face, vertexCount)) faces.push_back(face);
        out = out.withFaces(std::move(faces));
    }
    return out;
}

// Every member of an object but its mesh, which the caller reads.
bool decodeObject(const FieldDecoder& d, const Value& v, SceneObject& o, std::string& why) {
    if (!v.IsObject()) return false;
    auto need = [&](const char* key) -> const Value* {
        const Value* m = presentMember(v, key);
        if (!m) why = std::string("an object has no \"") + key + "\"";
        return m;
    };
    // The required members are looked up together before any is decoded, so a missing one refuses
    // the object at once. Here why receives the text of the last missing key.
    const Value *id = need("id"), *locked = need("isLocked"), *visible = need("isVisible"),
                *material = need("material"), *modifiers = need("modifiers"), *name = need("name"),
                *transform = need("transform");
    if (!id || !locked || !visible || !material || !modifiers || !name || !transform) return false;
    if (!d.objectID(*id, o.id, why) || !d.boolean(*locked, o.isLocked, why) ||
        !d.boolean(*visible, o.isVisible, why) || !d.material(*material, o.material, why) ||
        !d.string(*name, o.name, why) || !d.transform(*transform, o.transform, why))
        return false;
    if (!modifiers->IsArray()) return false;
    for (const Value& entry : modifiers->GetArray()) {
        ModifierEntry e;
        // One unreadable entry refuses the whole object, since dropping it would silently change
        // the shape.
        if (!d.modifierEntry(entry, e, why)) return false;
        o.modifiers.push_back(std::move(e));
    }
    // Stored as read. Whether the parent exists can only be judged by repairHierarchy, because it
    // may come later in the file.
    if (const Value* parent = presentMember(v, "parent")) {
        ObjectID p;
        if (!d.objectID(*parent, p, why)) return false;
        o.parent = p;
    }
    if (const Value* kind = presentMember(v, "primitiveKind")) {
        PrimitiveKind k;
        if (!d.primitiveKind(*kind, k, why)) return false;
        o.primitiveKind = k;
    }
    return true;
}

// Mends values that decoded but cannot be used. readProject calls it before measuring the object,
// so the size is worked out from a sound mesh and sanitised settings.
void repairObject(SceneObject& o) {
    o.mesh = repairedMesh(o.mesh);
    if (!o.transform.isValid()) o.transform = Transform::identity();
    // Decoding does not sanitise modifier settings, so it has to happen here.
    for (ModifierEntry& entry : o.modifiers) entry.modifier = sanitize(entry.modifier);
    o.material = sanitized(std::move(o.material));
}

// Ids used twice get fresh ids for their later uses; parents that are the object itself or name no
// object are removed; a loop of parents is cut at its first object in scene order.
void repairHierarchy(Scene& scene) {
    ObjectIDSet seen;
    for (SceneObject& o : scene.objects)
        if (!seen.insert(o.id).second) o.id = ObjectID::random();
    for (SceneObject& o : scene.objects)
        if (o.parent && (*o.parent == o.id || !seen.count(*o.parent))) o.parent.reset();
    std::unordered_map<ObjectID, size_t, ObjectIDHash> index;
    for (size_t i = 0; i < scene.objects.size(); ++i) index.emplace(scene.objects[i].id, i);
    // 0: not visited, 1: on the current walk, 2: known to reach the top level
    std::vector<uint8_t> state(scene.objects.size(), 0);
    std::vector<size_t> walk;
    for (size_t start = 0; start < scene.objects.size(); ++start) {
        walk.clear();
        size_t i = start;
        // Climbs from start through the parents, marking each object, until it reaches the top
        // level or an object already seen. Objects settled by an earlier walk stop it at once, so
        // no object is walked twice.
        while (state[i] == 0) {
            state[i] = 1;
            walk.push_back(i);
            const auto& parent = scene.objects[i].parent;
            if (!parent) break;
            i = index.at(*parent);
        }
        // A walk that ended at the top level also stops on an object in state 1, but that one has
        // no parent, which tells the two cases apart.
        if (state[i] == 1 && scene.objects[i].parent) {
            // the walk came back to itself: cut the loop at its first object in scene order
            auto loopStart = std::find(walk.begin(), walk.end(), i);
            // Only the part of the walk from loopStart on is the loop. With parents 0 to 1, 1 to 2
            // and 2 to 1, the walk is 0, 1, 2 and returns to 1; the loop is 1, 2, so object 1
            // loses its parent, and 0 and 2 stay under it.
            scene.objects[*std::min_element(loopStart, walk.end())].parent.reset();
        }
        // With the loop cut, the whole walk now leads to the top level.
        for (size_t k : walk) state[k] = 2;
    }
}

// A pull reader over the file's text. Project files are mostly one or two huge number arrays per mesh;
// those are read straight from the text (numbers by fast_float, correctly rounded to float), and every
// other member, small by nature, is handed to rapidjson as its own text. Members are located by a
// skipping scan, so the version is checked before anything else is decoded.
class Cursor {
public:
    // Nothing is copied: the spans handed out point into this text, which must outlive them and
    // the cursor.
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool atEnd() {
        ws();
        return p_ == end_;
    }
    // Steps past c if it comes next. On a mismatch only white space has been skipped, so the
    // caller can try something else.
    bool consume(char c) {
        ws();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool peek(char c) {
        ws();
        return p_ < end_ && *p_ == c;
    }
    // The text between the quotes of a string, escapes left as they are.
    bool rawString(std::string_view& out) {
        ws();
        if (p_ >= end_ || *p_ != '"') return false;
        const char* start = ++p_;
        while (p_ < end_ && *p_ != '"') {
            // Steps over the character after a backslash, so an escaped quote does not end the
            // string. A backslash as the last character of the text fails.
            if (*p_ == '\\' && ++p_ == end_) return false;
            // JSON does not allow raw control characters inside a string.
            if (static_cast<unsigned char>(*p_) < 0x20) return false;
            ++p_;
        }
        if (p_ >= end_) return false;
        out = std::string_view(start, size_t(p_ - start));
        ++p_;
        return true;
    }
    // The text of one value, skipped without decoding (its structure is checked by whoever reads it).
    bool skipValue(std::string_view& span) {
        ws();
        const char* start = p_;
        if (p_ >= end_) return false;
        if (*p_ == '"') {
            std::string_view ignored;
            if (!rawString(ignored)) return false;
        } else if (*p_ == '{' || *p_ == '[') {
            // one tight pass over the bytes, tracking only strings and nesting: this runs over every mesh
            // once before the real reading starts
            int depth = 0;
            // Both kinds of bracket share one depth count, so a mismatched pair gets through here
            // and is left for the reader of the span to refuse.
            do {
                if (p_ >= end_) return false;
                const char c = *p_++;
                if (c == '"') {
                    for (;;) {
                        const void* quote = std::memchr(p_, '"', size_t(end_ - p_));
                        if (!quote) return false;
                        const char* q = static_cast<const char*>(quote);
                        // A quote is escaped when an odd number of backslashes stands before it:
                        // one backslash hides the quote, while two are an escaped backslash and
                        // the string ends. The count does not go back past the point where this
                        // search began.
                        size_t backslashes = 0;
                        while (q - backslashes > p_ && q[-1 - std::ptrdiff_t(backslashes)] == '\\') ++backslashes;
                        p_ = q + 1;
                        if (backslashes % 2 == 0) break;  // not an escaped quote
                    }
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    --depth;
                }
            } while (depth > 0);
        } else {
            // Takes the run of characters a number, true, false or null can consist of, without
            // checking that it is one of them.
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '-' || *p_ == '+' || *p_ == '.'))
                ++p_;
            // Nothing was taken, so a stray character stands where a value should be.
            if (p_ == start) return false;
        }
        span = std::string_view(start, size_t(p_ - start));
        return true;
    }
    // The elements of the array the cursor is at (the elements of its top level, without reading them),
    // as far as the matching bracket or the end of the text; 0 when it is not at an array.
    size_t countElements() {
        ws();
        if (p_ >= end_ || *p_ != '[') return 0;
        size_t commas = 0;
        bool any = false;
        int depth = 0;
        // Scans with its own pointer, so the cursor stays at the opening bracket and the array can
        // still be read afterwards.
        for (const char* q = p_; q < end_; ++q) {
            const char c = *q;
            if (c == '"') {
                for (++q; q < end_ && *q != '"'; ++q)
                    if (*q == '\\' && q + 1 < end_) ++q;
                if (q == end_) break;
            } else if (c == '[' || c == '{') {
                // At depth 1 a bracket opens a nested element, so the array is not empty. The
                // outermost bracket is met at depth 0 and does not count. Two triples such as
                // [[0,0,0],[1,0,0]] have one comma at depth 1 and give 2.
                if (depth++ == 1) any = true;
            } else if (c == ']' || c == '}') {
                if (--depth == 0) break;
            } else if (depth == 1 && c == ',') {
                ++commas;
            } else if (depth == 1 && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                any = true;
            }
        }
        return any ? commas + 1 : 0;
    }
    // A value that nothing reads, skipped and checked to be JSON all the same: a file with broken JSON
    // anywhere is not a project, whatever member the break is in.
    bool skipCheckedValue() {
        std::string_view span;
        return skipValue(span) && isJSON(span);
    }
    static bool isJSON(std::string_view span) {
        // The parsed tree is thrown away; only whether the parse succeeded matters.
        rapidjson::Document document;
        return json::parse(span, document);
    }
    // Walks the members of an object, calling member(key) with the cursor before each value; member
    // reads (or skips) the value.
    template <class F>
    bool members(F&& member) {
        if (!consume('{')) return false;
        if (consume('}')) return true;
        do {
            std::string_view key;
            // The callback must consume exactly one value, or the comma or closing brace expected
            // next is not found and the walk fails. A comma before the closing brace is refused
            // too, since another key has to follow it.
            if (!rawString(key) || !consume(':') || !member(key)) return false;
        } while (consume(','));
        return consume('}');
    }
    // Walks the elements of an array.
    template <class F>
    bool elements(F&& element) {
        // Follows the same contract as members(): element consumes one value and returns false to
        // stop. An empty array succeeds without a call.
        if (!consume('[')) return false;
        if (consume(']')) return true;
        do {
            if (!element()) return false;
        } while (consume(','));
        return consume(']');
    }
    // A number, or one of the strings "inf", "-inf", "nan".
    bool number(float& out) {
        ws();
        if (p_ < end_ && *p_ == '"') {
            std::string_view text;
            if (!rawString(text)) return false;
            if (text == "inf") return out = std::numeric_limits<float>::infinity(), true;
            if (text == "-inf") return out = -std::numeric_limits<float>::infinity(), true;
            if (text == "nan") return out = std::numeric_limits<float>::quiet_NaN(), true;
            return false;
        }
        // A number starts with a minus sign or a digit, so forms such as .5 or +5 are refused
        // before fast_float sees them.
        if (p_ >= end_ || !(*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))) return false;
        auto result = fast_float::from_chars(p_, end_, out);
        if (result.ec != std::errc()) {
            if (result.ec != std::errc::result_out_of_range) return false;
            double wide = 0;  // beyond float range: as the double rounds to float (inf) or towards zero
            // Reads the same text again as a double and narrows it: 1e39 becomes infinity, which
            // repairedMesh later moves to the origin when it stands in a position.
            auto again = fast_float::from_chars(p_, end_, wide);
            if (again.ec != std::errc() && again.ec != std::errc::result_out_of_range) return false;
            out = float(wide);
            result = again;
        }
        p_ = result.ptr;
        return true;
    }
    // A face index: an integral number; values outside the 32-bit range read as -1 (out of range).
    bool index(VertexIndex& out) {
        // Reads plain digits by hand, which covers nearly any real face list, and falls back to
        // fast_float for other spellings of a whole number.
        ws();
        const char* start = p_;
        bool negative = p_ < end_ && *p_ == '-';
        if (negative) ++p_;
        int64_t value = 0;
        const char* digits = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && p_ - digits < 12) value = value * 10 + (*p_++ - '0');
        if (p_ == digits) return false;
        if (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E')) {
            p_ = start;  // a long or written-out integer ("2.0", "1e2")
            double d = 0;
            auto result = fast_float::from_chars(p_, end_, d);
            // 2.0 reads as 2 and 1e2 as 100, but 1.5 is no index and refuses the file.
            if (result.ec != std::errc() || d != std::trunc(d)) return false;
            p_ = result.ptr;
            out = (d >= -2147483648.0 && d <= 2147483647.0) ? VertexIndex(d) : -1;
            return true;
        }
        if (negative) value = -value;
        // 5000000000 does not fit 32 bits and becomes -1. The file still opens, and repairedMesh
        // drops the face that holds it.
        out = (value >= INT32_MIN && value <= INT32_MAX) ? VertexIndex(value) : -1;
        return true;
    }
    // [i, j, k, ...] as one face.
    bool indexArray(FaceList& faces) {
        if (!consume('[')) return false;
        faces.beginFace();
        ws();
        // An empty list still makes a face, one without corners, which repairedMesh drops later.
        if (p_ < end_ && *p_ == ']') return ++p_, true;
        for (;;) {
            VertexIndex v;
            if (!index(v)) return false;
            faces.pushCorner(v);
            ws();
            if (p_ >= end_) return false;
            const char c = *p_++;
            // After an index only a comma or the closing bracket may follow. On failure a
            // half-filled face stays in the list, so the caller must discard the list.
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }
    bool literal(bool& out) {
        ws();
        // What follows the word is not looked at here; in a text such as truex the next expected
        // comma or bracket is missing and the read fails there.
        if (size_t(end_ - p_) >= 4 && std::string_view(p_, 4) == "true") return p_ += 4, out = true, true;
        if (size_t(end_ - p_) >= 5 && std::string_view(p_, 5) == "false") return p_ += 5, out = false, true;
        return false;
    }
    bool null() {
        ws();
        if (size_t(end_ - p_) >= 4 && std::string_view(p_, 4) == "null") return p_ += 4, true;
        return false;
    }

private:
    // The next character to read; it moves forward as values are taken and does not pass end_.
    const char* p_;
    const char* end_;
};

bool readIndices(Cursor& c, FaceList& faces) { return c.indexArray(faces); }

// A mesh record; false with tooLarge set as soon as it holds more vertices or fan triangles than a mesh
// may (MeshBudget.h), before the rest is read.
bool readMesh(Cursor& c, Mesh& out, bool& tooLarge) {
    std::vector<Vec3> positions;
    FaceList faces;
    int64_t triangles = 0;
    bool smooth = false, havePositions = false, haveFaces = false;
    bool ok = c.members([&](std::string_view key) {
        if (key == "positions") {
            havePositions = true;
            // A null counts as an absent member, so the mesh is refused at the end for lacking
            // positions.
            if (c.null()) return havePositions = false, true;
            std::vector<float> flat;
            bool triples = false;
            // counted before reading: a list past the budget is refused before it takes memory, and a
            // list within it is read without regrowing
            const size_t count = c.countElements();
            // The higher of the two limits, three numbers for each vertex, because the form of the
            // list is not known yet. Triples are held to the lower limit at the first element.
            if (count > size_t(3 * kMaxMeshVertices)) {
                tooLarge = true;
                return false;
            }
            bool read = c.elements([&] {
                // Runs at the first element, while both lists are still empty: its form decides
                // which list reserves room for count entries.
                if (flat.empty() && positions.empty()) {
                    if (!c.peek('[')) {
                        flat.reserve(count);
                    } else if (count > size_t(kMaxMeshVertices)) {
                        tooLarge = true;  // as many triples as that are past the budget whatever they hold
                        return false;
                    } else {
                        positions.reserve(count);
                    }
                }
                if (c.peek('[')) {
                    triples = true;
                    Vec3 p;
                    int k = 0;
                    // The test on k comes before the write, so a fourth number fails without going
                    // past the end of p. A list that is too short ends with k below 3 and is
                    // refused next.
                    bool inner = c.elements([&] { return k < 3 && c.number(p[k++]); });
                    if (!inner || k != 3) return false;
                    positions.push_back(p);
                    tooLarge = int64_t(positions.size()) > kMaxMeshVertices;
                    return !tooLarge;
                }
                float f;
                // A plain number after a triple is refused here; the opposite mix, a triple after
                // numbers, is caught once the list is read.
                if (triples || !c.number(f)) return false;
                flat.push_back(f);
                tooLarge = int64_t(flat.size()) > 3 * kMaxMeshVertices;
                return !tooLarge;
            });
            if (!read || (triples && !flat.empty()) || flat.size() % 3 != 0) return false;
            if (!triples) {
                positions.resize(flat.size() / 3);
                // Copies the numbers over the vertices in one go, relying on Vec3 being three
                // packed floats, just as writeMesh does.
                if (!flat.empty()) std::memcpy(&positions.data()->x, flat.data(), flat.size() * sizeof(float));
            }
            return true;
        }
        if (key == "faces") {
            haveFaces = true;
            if (c.null()) return haveFaces = false, true;
            return c.elements([&] {
                // The corner count before the face gives the size of the face after it is read.
                const size_t before = faces.cornerCount();
                bool read = false;
                if (!c.peek('{')) {
                    read = readIndices(c, faces);
                } else {
                    bool found = false;
                    // The object form must hold indices; its other members are skipped but still
                    // have to be JSON.
                    read = c.members([&](std::string_view faceKey) {
                        if (faceKey != "indices") return c.skipCheckedValue();
                        found = true;
                        return readIndices(c, faces);
                    }) && found;
                }
                // A face with n corners splits into n - 2 triangles: going from 8 to 12 corners is
                // a quad and adds 2. Faces with fewer than three corners add 0, not a negative
                // number.
                triangles += std::max<int64_t>(int64_t(faces.cornerCount() - before) - 2, 0);
                tooLarge = triangles > kMaxMeshTriangles;
                return read && !tooLarge;
            });
        }
        // A null leaves the default, false.
        if (key == "smoothShading") return c.null() || c.literal(smooth);
        return c.skipCheckedValue();
    });
    if (!ok || !havePositions || !haveFaces) return false;
    out = Mesh(std::move(positions), std::move(faces), smooth);
    return true;
}

// One object: the mesh read by the cursor, the other members gathered into one small JSON text.
bool readObject(Cursor& c, const FieldDecoder& d, SceneObject& o, bool& tooLarge) {
    // The mesh stands between other members of the object, so those are collected on the way and
    // decoded together at the end. The text holds all but the mesh and stays small even when the
    // mesh is huge.
    std::string rest = "{";
    bool haveMesh = false;
    bool ok = c.members([&](std::string_view key) {
        if (key == "mesh") {
            haveMesh = true;
            return readMesh(c, o.mesh, tooLarge);
        }
        std::string_view span;
        if (!c.skipValue(span)) return false;
        // More than the opening brace means a member is already there, so a comma is needed.
        if (rest.size() > 1) rest.push_back(',');
        // Key and value go back in as they stood in the file, escapes included, so the joined text
        // parses to the same members.
        rest.append("\"").append(key).append("\":").append(span);
        return true;
    });
    rest.push_back('}');
    rapidjson::Document document;
    std::string why;
    return ok && haveMesh && json::parse(rest, document) && decodeObject(d, document, o, why);
}

}  // namespace

// Returns the repaired contents, or an error that tells a file that is no project from one of
// another format version and from one that is too large. The map holds views into text, which must
// stay alive during the call.
Expected<ProjectContents> readProject(std::string_view text) {
    // the top level's members, located but not yet decoded
    std::unordered_map<std::string_view, std::string_view> top;
    Cursor cursor(text);
    bool scanned = cursor.members([&](std::string_view key) {
        std::string_view span;
        if (!cursor.skipValue(span)) return false;
        // A key that appears twice keeps its last value.
        top[key] = span;
        return true;
    });
    // Anything but white space after the closing brace refuses the file.
    if (!scanned || !cursor.atEnd()) return notAProject();
    // members read below are checked by their readers; the others must still be JSON
    for (const auto& [key, span] : top) {
        const bool read = key == "formatVersion" || key == "appVersion" || key == "createdAt" ||
                          key == "modifiedAt" || key == "selection" || key == "scene";
        if (!read && !Cursor::isJSON(span)) return notAProject();
    }
    FieldDecoder d{true};
    std::string why;
    // a small member as a rapidjson value (nullptr when absent or not JSON)
    std::vector<std::unique_ptr<rapidjson::Document>> parsed;
    auto member = [&](std::string_view key) -> const Value* {
        auto it = top.find(key);
        if (it == top.end()) return nullptr;
        auto document = std::make_unique<rapidjson::Document>();
        // A null member is treated like an absent one.
        if (!json::parse(it->second, *document) || document->IsNull()) return nullptr;
        parsed.push_back(std::move(document));
        return parsed.back().get();
    };

    int64_t formatVersion = 0;
    const Value* version = member("formatVersion");
    if (!version || !d.integer(*version, formatVersion, why)) return notAProject();
    // Checked before the remaining members are decoded, because another format may shape them
    // differently. Only format 1 goes on: 2 is reported as newer and 0 as unsupported, both with
    // the number for the message.
    if (formatVersion >= 2) return ProjectFormatError{ProjectFormatError::Kind::newerVersion, formatVersion};
    if (formatVersion <= 0) return ProjectFormatError{ProjectFormatError::Kind::unsupportedVersion, formatVersion};

    ProjectContents contents;
    const Value* appVersion = member("appVersion");
    const Value* createdAt = member("createdAt");
    const Value* modifiedAt = member("modifiedAt");
    const Value* selection = member("selection");
    if (!appVersion || !d.string(*appVersion, contents.appVersion, why)) return notAProject();
    if (!createdAt || !readDate(*createdAt, contents.createdAt)) return notAProject();
    if (!modifiedAt || !readDate(*modifiedAt, contents.modifiedAt)) return notAProject();
    if (!selection || !d.selection(*selection, contents.selection, why)) return notAProject();

    auto scene = top.find("scene");
    if (scene == top.end()) return notAProject();
    // A second cursor over the span of the scene alone, so the objects are read one at a time
    // without a tree for the whole scene.
    Cursor sceneCursor(scene->second);
    bool haveObjects = false, tooLarge = false;
    bool sceneRead = sceneCursor.members([&](std::string_view key) {
        if (key != "objects") return sceneCursor.skipCheckedValue();
        haveObjects = true;
        return sceneCursor.elements([&] {
            SceneObject o;
            if (!readObject(sceneCursor, d, o, tooLarge)) return false;
            // Must come before the size check, which works from the mesh and the modifier
            // settings.
            repairObject(o);
            // what the object evaluates to, counted without evaluating
            tooLarge = !evaluatedSize(o.mesh, o.modifiers).fits();
            if (tooLarge) return false;
            contents.scene.objects.push_back(std::move(o));
            return true;
        });
    });
    // Tested before the general failure below: going over a budget also makes the scene read fail,
    // and the user should hear that the project is too large, not that it is damaged. The total
    // for the scene is counted only when the read finished.
    if (tooLarge || (sceneRead && evaluatedSceneTriangles(contents.scene) > kMaxSceneTriangles))
        return tooLargeProject();
    if (!sceneRead || !haveObjects) return notAProject();
    // Needs the complete list, since a parent may come after its child.
    repairHierarchy(contents.scene);
    if (const Value* camera = member("cameraState"); camera && camera->IsString()) {
        // the camera record is the front end's; a damaged one costs only the view, so it is dropped
        contents.cameraState = base64::decode(std::string_view(camera->GetString(), camera->GetStringLength()));
    }
    return contents;
}

// The text to show for each kind of refusal; the two version errors include the number found in
// the file.
std::string projectFormatErrorDescription(const ProjectFormatError& error) {
    switch (error.kind) {
        case ProjectFormatError::Kind::notAProject: return "This file isn't a Glyptane project, or it is damaged.";
        case ProjectFormatError::Kind::newerVersion:
            return "This project was made with a newer version of Glyptane (format " + std::to_string(error.version) +
                   "). Update the app to open it.";
        case ProjectFormatError::Kind::unsupportedVersion:
            return "This project uses an old format (" + std::to_string(error.version) + ") that can't be opened.";
    }
    // Reached only if kind holds a value outside the enum; it falls back to the general message.
    return "This file isn't a Glyptane project, or it is damaged.";
}

}  // namespace glyptane
