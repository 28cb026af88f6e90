/*
 * Turns each build step into scene commands and runs them at once on a PlanTarget. For every step
 * compileStep makes a StepCompiler, which resolves names to ids, measures world boxes, works out
 * placement and sends commands through its run helper. That helper records new ids in the resolver
 * and the created list, the state that steps share. Steps must therefore go in plan order with the
 * same target, resolver and list, since a later one may name or measure what an earlier one built.
 * An error ends the step, and commands that already ran stay applied on the target.
 */
#include "core/assistant/PlanCompiler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assistant/ColorNames.h"
#include "core/document/CommandCases.h"

namespace glyptane {

namespace {

// Used for the four side relations only; onTopOf puts the boxes in contact, and centeredOn and
// inside have no gap.
constexpr float kRelationGap = 2;

// Changes ASCII letters only, so the bytes of UTF-8 names pass through as they are. The resolver
// uses it for stored keys, requested names and scene names alike, which makes matching ignore case
// and outer blanks.
std::string lowerTrimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Compares whole strings, so the name must already have gone through lowerTrimmed.
bool isPronoun(std::string_view name) {
    static constexpr std::string_view words[] = {"last",      "it",       "that",         "this",
                                                 "them",      "previous", "last one",     "that one",
                                                 "this one",  "the last one", "the previous one", "one"};
    for (std::string_view w : words)
        if (name == w) return true;
    return false;
}

MessageError unknownTarget(std::string_view name) { return MessageError{"plan.unknownTarget", {std::string(name)}}; }

// A plain cast by value: ShapeKind and PrimitiveKind must list their shapes in the same order, or
// steps would build the wrong primitive.
PrimitiveKind primitiveKindOf(ShapeKind shape) { return PrimitiveKind(int(shape)); }

// Clamps while still a double, then narrows. The range is wider than the sanitizer's 1 to 500, so
// sizes from a sanitized plan pass unchanged.
float clampSize(double v) { return float(std::clamp(v, 0.1, 5000.0)); }

Vec3 offsets(const BuildStep& s) { return {float(s.x.value_or(0)), float(s.y.value_or(0)), float(s.z.value_or(0))}; }

// The axis must have unit length for the result to be a unit quaternion. Degrees times pi / 360 is
// half the angle in radians: 90 degrees gives 0.785, so sine and cosine are both about 0.707.
Quaternion axisAngle(Vec3 axis, double degrees) {
    const double half = degrees * std::numbers::pi / 360.0;
    const double sinHalf = std::sin(half);
    return Quaternion{float(axis.x * sinHalf), float(axis.y * sinHalf), float(axis.z * sinHalf), float(std::cos(half))};
}

// The name the object has in the scene now ("" when it is gone).
std::string nameOf(const Scene& scene, const ObjectID& id) {
    const SceneObject* object = scene.find(id);
    return object ? object->name : std::string();
}

// The object-space height of the evaluated mesh (what an array's constant offset is measured in).
float localHeight(const Scene& scene, const ObjectID& id) {
    // An id that is gone gives 0, which the array case raises to its minimum offset of 1.
    const SceneObject* object = scene.find(id);
    if (!object) return 0;
    return command::evaluatedMesh(*object).bounds().size().z;
}

}  // namespace

Expected<std::vector<ObjectID>> ScenePlanTarget::run(const SceneCommand& command, const std::string&) {
    auto outcome = runCommand(scene_, command);
    if (!outcome) return std::move(outcome).failure();
    // The working copy is replaced only after the command succeeded, so a refused command leaves
    // it as it was. The label has no use here.
    scene_ = std::move(outcome->scene);
    return std::move(outcome->result.createdObjects);
}

Expected<std::vector<ObjectID>> DocumentPlanTarget::run(const SceneCommand& command, const std::string& label) {
    auto result = document_.apply(command, label);
    if (!result) return std::move(result).failure();
    return std::move(result->createdObjects);
}

// Tries pronouns first, then names this build remembers, then scene names.
Expected<ObjectID> PlanStepResolver::resolve(std::string_view given, const Scene& scene) const {
    std::string name = lowerTrimmed(given);
    // Pronouns are tested before the prefix is cut, so that "that one" or "the last one" is
    // matched whole.
    if (isPronoun(name)) {
        if (auto id = last(scene)) return *id;
        return unknownTarget(given);
    }
    // Each prefix ends in a space, so "another" is not cut by "an". One prefix at most goes: "my
    // red ball" becomes "red ball".
    for (std::string_view prefix : {"the ", "my ", "a ", "an ", "that ", "this "}) {
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            name.erase(0, prefix.size());
            break;
        }
    }
    // A remembered name wins over a scene name, which keeps the plan's own names working when the
    // scene chose another. Entries outlive deleted objects, hence the check that the id still
    // exists.
    if (auto it = createdByName_.find(name); it != createdByName_.end() && scene.find(it->second)) return it->second;
    // Searches backwards, so among equal names the object latest in the scene's list is taken.
    for (auto it = scene.objects.rbegin(); it != scene.objects.rend(); ++it)
        if (lowerTrimmed(it->name) == name) return it->id;
    // The error carries the text as given, not the lower-cased and shortened form.
    return unknownTarget(given);
}

std::optional<ObjectID> PlanStepResolver::last(const Scene& scene) const {
    // Deleted ids stay in the list, so each one is checked against the scene.
    for (auto it = createdOrder_.rbegin(); it != createdOrder_.rend(); ++it)
        if (scene.find(*it)) return *it;
    if (!scene.objects.empty()) return scene.objects.back().id;
    return std::nullopt;
}

// A repeated name moves to the newer object. With created false, as rename uses it, the object
// gets a name but does not become the "last" one. The search for the id keeps an object remembered
// under two names from being listed twice.
void PlanStepResolver::remember(std::string_view name, const ObjectID& id, bool created) {
    std::string key = lowerTrimmed(name);
    if (!key.empty()) createdByName_[key] = id;
    if (created && std::find(createdOrder_.begin(), createdOrder_.end(), id) == createdOrder_.end())
        createdOrder_.push_back(id);
}

// Missing dimensions are filled in from those given, with a separate rule for each shape.
Vec3 primitiveSizeForStep(const BuildStep& s, ShapeKind shape) {
    switch (shape) {
        case ShapeKind::sphere: {
            // A sphere has one diameter: the first given of width, height and depth, else 20.
            float d = clampSize(s.width ? *s.width : s.height ? *s.height : s.depth ? *s.depth : 20);
            return {d, d, d};
        }
        case ShapeKind::torus: {
            std::optional<double> w = s.width ? s.width : s.depth;
            if (w) {
                float outer = clampSize(*w);
                // The tube is at most half the outer width. Width 30 gives a tube of 10 without a
                // height, and min(15, 20) = 15 with height 20.
                float tube = clampSize(std::min(*w / 2, s.height ? *s.height : *w / 3));
                return {outer, outer, tube};
            }
            if (s.height) return {32, 32, clampSize(*s.height)};
            return {32, 32, 8};
        }
        // A plane has no thickness, so a given height is ignored.
        case ShapeKind::plane: {
            float w = clampSize(s.width.value_or(20));
            float d = s.depth ? clampSize(*s.depth) : w;
            return {w, d, 0};
        }
        case ShapeKind::cube:
        case ShapeKind::cylinder:
        case ShapeKind::cone:
        case ShapeKind::blob: {
            // One base value fills the gaps, taken from width, then depth, then height. Height 50
            // alone gives 50 x 50 x 50; width 20 with height 50 gives 20 x 20 x 50.
            float b = clampSize(s.width ? *s.width : s.depth ? *s.depth : s.height ? *s.height : 20);
            return {b, s.depth ? clampSize(*s.depth) : b, s.height ? clampSize(*s.height) : b};
        }
    }
    return {20, 20, 20};
}

// Returns where the centre of the placed object goes, which is why half its size is added. For the
// side relations and centeredOn both undersides end at the same height. Example: leftOf a box
// starting at x = -10 with s.x = 20 gives -10 - 10 - 2 = -22, so the object's right face is at
// -12.
Vec3 relationPoint(SpatialRelation relation, const BoundingBox& r, Vec3 s) {
    const Vec3 c = r.center();
    // An empty reference has no usable faces, so the object is put at the origin with its
    // underside at z = 0.
    if (r.isEmpty()) return {0, 0, s.z / 2};
    switch (relation) {
        case SpatialRelation::onTopOf: return {c.x, c.y, r.max.z + s.z / 2};
        case SpatialRelation::leftOf: return {r.min.x - s.x / 2 - kRelationGap, c.y, r.min.z + s.z / 2};
        case SpatialRelation::rightOf: return {r.max.x + s.x / 2 + kRelationGap, c.y, r.min.z + s.z / 2};
        case SpatialRelation::inFrontOf: return {c.x, r.min.y - s.y / 2 - kRelationGap, r.min.z + s.z / 2};
        case SpatialRelation::behind: return {c.x, r.max.y + s.y / 2 + kRelationGap, r.min.z + s.z / 2};
        case SpatialRelation::centeredOn: return {c.x, c.y, r.min.z + s.z / 2};
        case SpatialRelation::inside: return c;
    }
    return c;
}

BoundingBox worldBox(const Scene& scene, const ObjectID& id) {
    BoundingBox box;
    const SceneObject* object = scene.find(id);
    if (!object) return box;
    const Mat4 world = scene.worldMatrix(id);
    const Mesh mesh = command::evaluatedMesh(*object);
    // Transforms every vertex instead of the corners of a local box, so the box stays tight around
    // a rotated object.
    for (const Vec3& p : mesh.positions()) box.include(world.transformPoint(Vec3d(p)).toFloat());
    return box;
}

namespace {

// Compiles one step, with one method for each action. It holds references to the step, target,
// resolver and list, so it must not outlive the compileStep call. A step that would change nothing
// returns success without running a command.
class StepCompiler {
public:
    StepCompiler(const BuildStep& step, size_t index, PlanTarget& target, PlanStepResolver& resolver,
                 std::vector<ObjectID>& created)
        : s_(step), index_(index), target_(target), resolver_(resolver), created_(created) {}

    Status compile() {
        switch (s_.action) {
            case BuildAction::addPrimitive: return addPrimitive();
            case BuildAction::move: return move();
            case BuildAction::rotate: return rotate();
            case BuildAction::scale: return scale();
            case BuildAction::setColor: return setColor();
            case BuildAction::addModifier: return addModifier();
            case BuildAction::boolean: return boolean();
            case BuildAction::duplicate: return duplicate();
            case BuildAction::rename: return rename();
            case BuildAction::remove: return remove();
        }
        return success();
    }

private:
    const Scene& scene() const { return target_.scene(); }

    // A step without a name means the "last" object, so follow-up steps may leave out their
    // target.
    Expected<ObjectID> resolve(const std::optional<std::string>& name) const {
        return resolver_.resolve(name ? std::string_view(*name) : std::string_view("last"), scene());
    }

    // The way every command of a step reaches the target. Names are read from the scene after the
    // command, so they are those the scene really gave. On failure neither the resolver nor the
    // created list changes.
    Expected<std::vector<ObjectID>> run(const SceneCommand& command) {
        auto ids = target_.run(command, defaultLabel(command));
        if (!ids) return ids;
        for (const ObjectID& id : *ids) {
            resolver_.remember(nameOf(scene(), id), id);
            created_.push_back(id);
        }
        return ids;
    }

    Status runOnly(const SceneCommand& command) {
        auto ids = run(command);
        if (!ids) return std::move(ids).failure();
        return success();
    }

    Status addPrimitive() {
        // Steps are counted from 0 internally and from 1 in messages.
        if (!s_.shape) return MessageError{"plan.missingShape", {std::to_string(index_ + 1)}};
        const Vec3 size = primitiveSizeForStep(s_, *s_.shape);
        Vec3 centre;
        if (!s_.relation && !s_.relativeTo) {
            // Without a reference, z is the height of the underside: z = 5 with height 20 puts the
            // centre at 15.
            centre = {float(s_.x.value_or(0)), float(s_.y.value_or(0)), float(s_.z.value_or(0)) + size.z / 2};
        } else {
            auto reference = resolve(s_.relativeTo);
            if (!reference) return std::move(reference).failure();
            const BoundingBox box = worldBox(scene(), *reference);
            // With a reference, x, y and z are offsets from the relation point, or from the box
            // centre when no relation is given. On top of a box ending at 20, height 10 and z = 3
            // give 20 + 5 + 3 = 28.
            centre = (s_.relation ? relationPoint(*s_.relation, box, size) : box.center()) + offsets(s_);
        }
        PrimitiveSpec spec = defaultPrimitiveSpec(primitiveKindOf(*s_.shape));
        spec.size = size;
        // For this action target is the new object's name, not something to look up.
        const std::string name = s_.target ? *s_.target : std::string(primitiveDisplayName(spec.kind));
        auto ids = run(command::AddPrimitive{spec, centre, name, std::nullopt});
        if (!ids) return std::move(ids).failure();
        if (ids->empty()) return success();
        const ObjectID id = ids->back();
        // the build knows the object by the name it asked for, also when the scene made it unique
        resolver_.remember(name, id);
        if (s_.rotationDegrees && std::isfinite(*s_.rotationDegrees)) {
            // Whole turns leave 0 and need no command; 450 becomes 90.
            const double angle = std::fmod(*s_.rotationDegrees, 360.0);
            if (angle != 0) {
                // Measured after the object exists, so it turns about its own centre and stays in
                // place.
                const Vec3 pivot = worldBox(scene(), id).center();
                return runOnly(command::Rotate{{id}, axisAngle({0, 0, 1}, angle), pivot});
            }
        }
        return success();
    }

    // Works out where the centre of the object's world box should go, then translates by the
    // difference.
    Status move() {
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        const BoundingBox box = worldBox(scene(), *id);
        const Vec3 size = box.size();
        const Vec3 centre = box.center();
        Vec3 next = centre;
        if (s_.relation) {
            auto reference = resolve(s_.relativeTo);
            if (!reference) return std::move(reference).failure();
            // An object cannot be placed against itself; this also covers a missing relativeTo
            // that resolves to the moved object.
            if (*reference == *id) return success();
            next = relationPoint(*s_.relation, worldBox(scene(), *reference), size) + offsets(s_);
        } else if (s_.relativeTo) {
            auto reference = resolve(s_.relativeTo);
            if (!reference) return std::move(reference).failure();
            next = worldBox(scene(), *reference).center() + offsets(s_);
        } else {
            // Absolute coordinates: an axis not given keeps its position. As in addPrimitive, z is
            // the underside, so z = 10 with height 20 gives centre 20.
            if (s_.x) next.x = float(*s_.x);
            if (s_.y) next.y = float(*s_.y);
            if (s_.z) next.z = float(*s_.z) + size.z / 2;
        }
        const Vec3 delta = next - centre;
        // Skips moves too small to matter, so that no command runs for them.
        if (length(delta) <= 0.0001f) return success();
        return runOnly(command::Translate{{*id}, delta});
    }

    Status rotate() {
        // Angles that turn nothing are settled before the name is resolved, so such a step
        // succeeds even with an unknown target.
        if (!s_.rotationDegrees || !std::isfinite(*s_.rotationDegrees)) return success();
        const double angle = std::fmod(*s_.rotationDegrees, 360.0);
        if (angle == 0) return success();
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        Vec3 axis{0, 0, 1};
        // Here x, y and z choose the axis. Exactly one non-zero value selects that axis, and its
        // sign sets the direction: y = -1 with 90 degrees turns by 90 about -Y. None or several
        // leave the vertical axis.
        const double components[3] = {s_.x.value_or(0), s_.y.value_or(0), s_.z.value_or(0)};
        int nonZero = 0, which = 0;
        for (int i = 0; i < 3; ++i)
            if (components[i] != 0) {
                ++nonZero;
                which = i;
            }
        if (nonZero == 1) {
            axis = {0, 0, 0};
            axis[which] = components[which] > 0 ? 1.0f : -1.0f;
        }
        const Vec3 pivot = worldBox(scene(), *id).center();
        return runOnly(command::Rotate{{*id}, axisAngle(axis, angle), pivot});
    }

    Status scale() {
        if (!s_.scaleFactor || !std::isfinite(*s_.scaleFactor) || *s_.scaleFactor <= 0 || *s_.scaleFactor == 1)
            return success();
        const float f = float(std::clamp(*s_.scaleFactor, 0.05, 20.0));
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        const BoundingBox box = worldBox(scene(), *id);
        const Vec3 c = box.center();
        // The pivot is the middle of the underside, so the object keeps its base height: from z =
        // 5 to 15, factor 2 gives 5 to 25. An empty box uses z = 0.
        return runOnly(command::Scale{{*id}, {f, f, f}, {c.x, c.y, box.isEmpty() ? 0 : box.min.z}});
    }

    Status setColor() {
        std::optional<ResolvedColor> color = s_.color ? resolveColor(*s_.color) : std::nullopt;
        // An unresolved colour does not block a finish; only when neither is usable is there
        // nothing to do.
        if (!color && !s_.finish) return success();
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        const SceneObject* object = scene().find(*id);
        // Starts from the object's present material, so whatever the step does not mention is
        // kept.
        Material material = object ? object->material : Material::clay();
        if (color) {
            material.name = color->name;
            material.baseColor = color->color;
        }
        if (s_.finish) {
            // A finish sets both values, so changing from metal to another finish also clears
            // metallic. A colour alone leaves them as they are.
            material.metallic = *s_.finish == SurfaceFinish::metal ? 1.0f : 0.0f;
            material.roughness = *s_.finish == SurfaceFinish::glossy ? 0.2f
                                 : *s_.finish == SurfaceFinish::metal ? 0.35f
                                                                      : 0.6f;
        }
        return runOnly(command::SetMaterial{{*id}, material});
    }

    Status addModifier() {
        if (!s_.modifier) return success();
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        Modifier modifier;
        switch (*s_.modifier) {
            case ModifierKind::subdivision: {
                // Rounded, then held within 1 to 3: 2.6 gives 3, and 7 gives 3 too. The amount
                // must be finite for the integer cast, as sanitizePlan leaves it.
                int64_t levels = s_.amount ? int64_t(std::clamp(std::round(*s_.amount), 1.0, 3.0)) : 2;
                modifier = SubdivisionSettings{levels};
                break;
            }
            case ModifierKind::array: {
                // amount has priority over count; either way the array has 2 to 50 elements.
                std::optional<double> n = s_.amount ? s_.amount : s_.count ? std::optional<double>(double(*s_.count)) : std::nullopt;
                ArraySettings array;
                array.count = n ? int64_t(std::clamp(std::round(*n), 2.0, 50.0)) : 2;
                const SpatialRelation relation = s_.relation.value_or(SpatialRelation::rightOf);
                switch (relation) {
                    case SpatialRelation::onTopOf:
                        array.useRelative = false;
                        array.relativeOffset = {0, 0, 0};
                        // Stacking steps by the object's own height, so the copies touch. The
                        // minimum of 1 keeps the copies of a flat object apart.
                        array.constantOffset = {0, 0, std::max(localHeight(scene(), *id), 1.0f)};
                        break;
                    case SpatialRelation::leftOf: array.relativeOffset = {-1.1f, 0, 0}; break;
                    case SpatialRelation::inFrontOf: array.relativeOffset = {0, -1.1f, 0}; break;
                    case SpatialRelation::behind: array.relativeOffset = {0, 1.1f, 0}; break;
                    // Also taken for centeredOn and inside, which give no direction for a row.
                    default: array.relativeOffset = {1.1f, 0, 0}; break;
                }
                modifier = array;
                break;
            }
            case ModifierKind::solidify: {
                float thickness = s_.amount ? float(std::clamp(*s_.amount, 0.2, 50.0)) : 2.0f;
                modifier = SolidifySettings{thickness, -1};
                break;
            }
            case ModifierKind::mirror: modifier = MirrorSettings{0, true, 0.01f}; break;
        }
        return runOnly(command::AddModifier{*id, modifier});
    }

    Status boolean() {
        // Unlike the target, a missing tool is an error and does not fall back to the last object.
        if (!s_.tool) return MessageError{"plan.missingTool", {}};
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        auto tool = resolver_.resolve(*s_.tool, scene());
        if (!tool) return std::move(tool).failure();
        if (*tool == *id) return success();
        // Union applies when the step names no operation.
        command::BooleanOp op = command::BooleanOp::union_;
        if (s_.booleanOp == BooleanKind::difference) op = command::BooleanOp::difference;
        if (s_.booleanOp == BooleanKind::intersect) op = command::BooleanOp::intersect;
        return runOnly(command::Boolean{op, *id, *tool, true});
    }

    Status duplicate() {
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        // count is the total with the original: 4 makes 3 copies. A missing count or 1 still makes
        // one copy.
        const int64_t copies = s_.count && *s_.count >= 2 ? std::min<int64_t>(*s_.count - 1, 50) : 1;
        // Each copy is made from the one before, so the offsets add up to a row: width 20 puts
        // copies at 25, 50 and 75. Stacked copies have no gap.
        ObjectID source = *id;
        for (int64_t i = 0; i < copies; ++i) {
            const Vec3 s = worldBox(scene(), source).size();
            Vec3 offset{s.x + 5, 0, 0};
            switch (s_.relation.value_or(SpatialRelation::rightOf)) {
                case SpatialRelation::onTopOf: offset = {0, 0, s.z}; break;
                case SpatialRelation::leftOf: offset = {-(s.x + 5), 0, 0}; break;
                case SpatialRelation::inFrontOf: offset = {0, -(s.y + 5), 0}; break;
                case SpatialRelation::behind: offset = {0, s.y + 5, 0}; break;
                default: break;
            }
            auto ids = run(command::DuplicateObjects{{source}, offset});
            if (!ids) return std::move(ids).failure();
            // Without a new id there is no source for the next copy.
            if (ids->empty()) break;
            source = ids->back();
        }
        return success();
    }

    Status rename() {
        // The new name comes from tool, else from relativeTo; target is the object to rename.
        const std::optional<std::string>& newName = s_.tool ? s_.tool : s_.relativeTo;
        if (!newName) return success();
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        auto ids = run(command::RenameObject{*id, *newName});
        if (!ids) return std::move(ids).failure();
        // Remembers both the name the scene gave and the name asked for, since they can differ.
        // Earlier names stay known as well.
        resolver_.remember(nameOf(scene(), *id), *id, false);
        resolver_.remember(*newName, *id, false);
        return success();
    }

    Status remove() {
        auto id = resolve(s_.target);
        if (!id) return std::move(id).failure();
        return runOnly(command::DeleteObjects{{*id}});
    }

    const BuildStep& s_;
    size_t index_;
    PlanTarget& target_;
    PlanStepResolver& resolver_;
    std::vector<ObjectID>& created_;
};

}  // namespace

Status compileStep(const BuildStep& step, size_t index, PlanTarget& target, PlanStepResolver& resolver,
                   std::vector<ObjectID>& created) {
    return StepCompiler(step, index, target, resolver, created).compile();
}

Expected<Scene> compilePlan(const BuildPlan& plan, const Scene& scene) {
    if (plan.steps.empty()) return MessageError{"plan.nothingRecognised", {}};
    // The target holds its own copy, so the caller's scene is untouched whatever happens.
    ScenePlanTarget target(scene);
    PlanStepResolver resolver;
    std::vector<ObjectID> created;
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        Status status = compileStep(plan.steps[i], i, target, resolver, created);
        // The first failing step ends the check, and the partly built copy is discarded.
        if (!status) return std::move(status).failure();
    }
    return target.scene();
}

}  // namespace glyptane
