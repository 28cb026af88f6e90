/*
 * Builds the text and the schema that tell a language model how to answer with a build plan.
 * systemPrompt() joins fixed paragraphs and ends with an instruction for a tool call or for bare
 * JSON; userMessage() wraps the scene and the request. buildPlanSchema() works from the inside
 * out: stepFields() lists the fields of a step, fieldSchema() turns one row into a schema, and
 * objectSchema() gathers rows into an object, once for the step and again for the whole plan. The
 * flavour is passed down through these calls because the dialects differ at each level.
 */
#include "core/assistant/CloudSchema.h"

#include <vector>

#include "core/assistant/BuildPlan.h"

namespace glyptane {

namespace {

constexpr const char* kRole =
    "You are the modelling assistant inside Glyptane, a 3D modelling app. People describe an object they want "
    "to 3D print in their own words; you turn the description into a short plan of modelling steps that the app "
    "builds from primitives, one undoable step at a time.";

// The field descriptions in stepFields() repeat these axes and units, so a change here has to be
// made there as well.
constexpr const char* kConventions =
    "Conventions: units are millimetres. The ground is z = 0; x points right, y away from the viewer, z up. For "
    "addPrimitive, x and y place the object's centre and z is the height of its base above the ground. With a "
    "relation, x, y and z are small extra offsets. width is the size along X, depth along Y, height along Z. A "
    "sphere takes width only. A torus's width is its outer diameter and its height the thickness of the tube. "
    "Typical objects are 10 to 100 mm.";

// The sizes fit together under the conventions above: Hollow at 34 inside Body at 40 leaves a wall
// of (40 - 34) / 2 = 3 mm, and raising it 4 mm leaves a floor that thick. The table top has its
// base at z 45 because the legs are 45 high.
constexpr const char* kRecipes =
    "Prefer few steps (at most 12). Build compound things from primitives: a mug or cup is a cylinder Body "
    "(40 wide, 60 high), a cylinder Hollow 34 wide centeredOn Body raised 4 mm, a boolean difference of Body with "
    "tool Hollow, and a torus Handle (30 wide, 8 thick) rightOf Body, rotated 90 degrees about x; a table is a cube "
    "Top 100 x 60 x 5 at z 45 with four cylinder legs 6 wide and 45 high under its corners; a snowman is three "
    "spheres Bottom 40, Middle 30 and Head 20, each onTopOf the one below, coloured white; a house is a cube Base "
    "40 with a cone Roof 50 wide and 25 high onTopOf Base, coloured maroon; a tower is a cube 20 with an array "
    "modifier stacking copies onTopOf, amount the number of floors.";

// Several fields change meaning with the action: amount serves three modifiers, and tool holds the
// new name in a rename. The same double uses are spelled out in the field descriptions and must
// stay in step with them.
constexpr const char* kRules =
    "Rules: give objects short noun names. Place parts with relation and relativeTo instead of guessing "
    "coordinates; target \"last\" means the object created most recently. Colours and finishes (matte, glossy, "
    "metal) use setColor. rotate turns about the up axis unless exactly one of x, y, z is 1, which picks that axis. "
    "For addModifier, amount is the subdivision level, the array count or the solidify thickness in mm. For rename "
    "the new name goes in tool. Existing objects in the scene are targeted by their names. Do not describe; only "
    "produce steps.";

// Null is offered beside leaving a field out because the strict flavour requires all fields and
// lets the optional ones be null.
constexpr const char* kJSONAnswer =
    "Answer with a single JSON object with \"summary\" (one short sentence) and \"steps\" (1 to 12 step objects). "
    "Use only the documented field names and values; use null or leave out fields that don't apply to a step. "
    "Reply with the JSON only, without prose or code fences.";

// One row of the step table. values is filled for enumerations and empty otherwise, and a row that
// stops at the description is optional, since required defaults to false.
struct Field {
    const char* name;
    enum class Type { enumeration, string, number, integer } type;
    std::vector<std::string> values;
    const char* description;
    bool required = false;
};

// Takes the allowed values from the enum's own name function, so their spelling is not typed a
// second time in the table.
template <class E, size_t N>
std::vector<std::string> names(const E (&values)[N], std::string_view (*name)(E)) {
    std::vector<std::string> out;
    for (E v : values) out.emplace_back(name(v));
    return out;
}

const std::vector<Field>& stepFields() {
    using T = Field::Type;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Field> fields = [] {
        const BuildAction actions[] = {BuildAction::addPrimitive, BuildAction::move,     BuildAction::rotate,
                                       BuildAction::scale,        BuildAction::setColor, BuildAction::addModifier,
                                       BuildAction::boolean,      BuildAction::duplicate, BuildAction::rename,
                                       BuildAction::remove};
        const ShapeKind shapes[] = {ShapeKind::cube,  ShapeKind::sphere, ShapeKind::cylinder, ShapeKind::cone,
                                    ShapeKind::torus, ShapeKind::plane,  ShapeKind::blob};
        const SpatialRelation relations[] = {SpatialRelation::onTopOf,   SpatialRelation::leftOf, SpatialRelation::rightOf,
                                             SpatialRelation::inFrontOf, SpatialRelation::behind, SpatialRelation::inside,
                                             SpatialRelation::centeredOn};
        const SurfaceFinish finishes[] = {SurfaceFinish::matte, SurfaceFinish::glossy, SurfaceFinish::metal};
        const ModifierKind modifiers[] = {ModifierKind::mirror, ModifierKind::subdivision, ModifierKind::array,
                                          ModifierKind::solidify};
        const BooleanKind booleans[] = {BooleanKind::union_, BooleanKind::difference, BooleanKind::intersect};
        // Row order sets the order in which objectSchema() adds properties and, for gemini, the
        // propertyOrdering list. Only action is marked required; which other fields apply depends
        // on the action chosen.
        return std::vector<Field>{
            {"action", T::enumeration, names(actions, actionName), "The operation to perform.", true},
            {"target", T::string, {},
             "Name of the object this step targets. For addPrimitive this is the name to give the new object. Use "
             "'last' for the most recently created object."},
            {"shape", T::enumeration, names(shapes, shapeName), "Primitive shape for addPrimitive."},
            {"width", T::number, {}, "Width (X) in millimetres."},
            {"height", T::number, {}, "Height (Z, up) in millimetres."},
            {"depth", T::number, {}, "Depth (Y) in millimetres."},
            {"x", T::number, {}, "X position in millimetres (offset when a relation is given; axis for rotate)."},
            {"y", T::number, {}, "Y position in millimetres (offset when a relation is given; axis for rotate)."},
            {"z", T::number, {}, "Height of the base above the ground in millimetres (offset with a relation; axis for rotate)."},
            {"rotationDegrees", T::number, {}, "Rotation angle in degrees."},
            {"scaleFactor", T::number, {}, "Uniform scale factor for scale."},
            {"amount", T::number, {}, "Modifier amount: subdivision level, array count or solidify thickness in mm."},
            {"relation", T::enumeration, names(relations, relationName),
             "Relative placement instead of coordinates: onTopOf, leftOf, rightOf, inFrontOf, behind, inside, centeredOn."},
            {"relativeTo", T::string, {}, "Name of the reference object for relation."},
            {"color", T::string, {}, "Colour name (red, blue, ...) or hex like #FF8800 for setColor."},
            {"finish", T::enumeration, names(finishes, finishName), "Surface finish for setColor."},
            {"modifier", T::enumeration, names(modifiers, modifierKindName), "Modifier to add for addModifier."},
            {"booleanOp", T::enumeration, names(booleans, booleanKindName), "Boolean operation; the target remains."},
            {"tool", T::string, {}, "Tool object for boolean, or the new name for rename."},
            {"count", T::integer, {}, "Copies for duplicate/array."},
        };
    }();
    return fields;
}

// The gemini flavour uses upper-case type names, so string becomes STRING. The arithmetic holds
// for the letters a to z only, which covers the names passed in.
std::string typeName(const char* lowerName, SchemaFlavor flavor) {
    std::string name = lowerName;
    if (flavor == SchemaFlavor::gemini)
        for (char& c : name) c = char(c - 'a' + 'A');
    return name;
}

JSONValue fieldSchema(const Field& f, SchemaFlavor flavor) {
    JSONValue s = JSONValue::object();
    switch (f.type) {
        case Field::Type::enumeration:
            s.set("type", typeName("string", flavor));
            s.set("enum", JSONValue::strings(f.values));
            break;
        case Field::Type::string: s.set("type", typeName("string", flavor)); break;
        case Field::Type::number: s.set("type", typeName("number", flavor)); break;
        case Field::Type::integer: s.set("type", typeName("integer", flavor)); break;
    }
    s.set("description", f.description);
    // A required field leaves here, before either way of allowing null is applied.
    if (f.required) return s;
    if (flavor == SchemaFlavor::gemini) s.set("nullable", true);
    // The strict flavour has no optional fields, so null stands for one that does not apply. The
    // width row becomes an anyOf of {type: number} and {type: null}, with the description on the
    // wrapper.
    if (flavor == SchemaFlavor::openAIStrict) {
        JSONValue nullType = JSONValue::object();
        nullType.set("type", "null");
        JSONValue inner = JSONValue::object();
        // Plain strings and numbers have no enum, hence the lookup before copying. The description
        // is left behind because the wrapper carries it.
        for (const char* key : {"type", "enum"})
            if (const JSONValue* v = s.find(key)) inner.set(key, *v);
        JSONValue anyOf = JSONValue::array();
        anyOf.push(std::move(inner));
        anyOf.push(std::move(nullType));
        JSONValue wrapped = JSONValue::object();
        wrapped.set("anyOf", std::move(anyOf));
        wrapped.set("description", f.description);
        return wrapped;
    }
    return s;
}

JSONValue objectSchema(const std::vector<Field>& fields, const std::vector<std::pair<const char*, JSONValue>>& extra,
                       SchemaFlavor flavor) {
    JSONValue properties = JSONValue::object();
    JSONValue required = JSONValue::array();
    JSONValue order = JSONValue::array();
    for (const Field& f : fields) {
        properties.set(f.name, fieldSchema(f, flavor));
        order.push(f.name);
        // In the strict flavour all rows of a step are listed as required; in the others that is
        // action alone.
        if (f.required || flavor == SchemaFlavor::openAIStrict) required.push(f.name);
    }
    // Extra entries carry ready-made schemas and are required in every flavour, which is how
    // summary and steps join the plan.
    for (const auto& [name, schema] : extra) {
        properties.set(name, schema);
        order.push(name);
        required.push(name);
    }
    JSONValue s = JSONValue::object();
    s.set("type", typeName("object", flavor));
    s.set("properties", std::move(properties));
    s.set("required", std::move(required));
    // The list gives the gemini flavour an explicit property order; the other two flavours instead
    // forbid fields outside the schema.
    if (flavor == SchemaFlavor::gemini) s.set("propertyOrdering", std::move(order));
    else s.set("additionalProperties", false);
    return s;
}

}  // namespace

std::string systemPrompt(PromptStyle style) {
    std::string prompt = std::string(kRole) + "\n\n" + kConventions + "\n\n" + kRecipes + "\n\n" + kRules + "\n\n";
    if (style == PromptStyle::toolUse) {
        prompt += "Always answer by calling the ";
        prompt += kPlanToolName;
        prompt += " tool exactly once with the complete plan (a summary and 1 to 12 steps). Leave out fields that "
                  "don't apply to a step. Do not reply with plain text.";
    } else {
        prompt += kJSONAnswer;
    }
    return prompt;
}

std::string userMessage(std::string_view sceneText, std::string_view request) {
    std::string out = "Scene now:\n";
    out += sceneText;
    out += "\n\nUser: ";
    out += request;
    return out;
}

JSONValue buildPlanSchema(SchemaFlavor flavor) {
    JSONValue step = objectSchema(stepFields(), {}, flavor);
    JSONValue steps = JSONValue::object();
    steps.set("type", typeName("array", flavor));
    steps.set("items", std::move(step));
    steps.set("description", "Ordered modelling steps. Use as few steps as possible, at most 12.");
    // Only this flavour gets the limit as a schema keyword; for the others the 12-step limit is
    // stated in the description and the prompt.
    if (flavor == SchemaFlavor::gemini) steps.set("maxItems", 12);
    JSONValue summary = JSONValue::object();
    summary.set("type", typeName("string", flavor));
    summary.set("description", "One short friendly sentence describing what will be built.");
    // No table rows here: both members go in as extras, summary ahead of steps.
    return objectSchema({}, {{"summary", std::move(summary)}, {"steps", std::move(steps)}}, flavor);
}

}  // namespace glyptane
