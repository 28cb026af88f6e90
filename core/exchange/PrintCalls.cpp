/*
 * Answers two read-only questions about printing the scene: what is wrong with the chosen objects,
 * and which commands would mend it. Both calls decode the request through the same helper, so they
 * judge the same objects in the same placement. The check flattens the objects into one mesh and
 * reports on it, while the plan hands the scene to the planner and encodes the resulting commands.
 * Each reply carries the document's revision, which ties the answer to the state it was made from.
 */
#include "core/exchange/PrintCalls.h"

#include "core/document/SceneCommandJSON.h"
#include "core/engine/EngineDocument.h"
#include "core/exchange/MeshFlattener.h"
#include "core/exchange/PrintFixPlanner.h"
#include "core/exchange/PrintabilityChecker.h"

namespace glyptane {

namespace {

// The request as the check reads it: the objects and modifiers of the export, always z up.
Expected<ExportRequest> checkRequest(const Args& args) {
    // A missing command is decoded as empty text, and a decoding failure goes back to the caller
    // unchanged.
    auto request = decodeExportRequest(args.command.value_or(""));
    if (!request) return std::move(request).failure();
    request->format = ExportFormat::stl;
    request->merge = true;
    return request;
}

JSONValue vec(Vec3 v) {
    JSONValue a = JSONValue::array();
    a.push(v.x);
    a.push(v.y);
    a.push(v.z);
    return a;
}

}  // namespace

CallResult printCheckCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    auto request = checkRequest(args);
    if (!request) return std::move(request).failure();
    const Document& document = engine->document;
    const std::vector<FlatMesh> meshes = MeshFlattener::flatten(document.scene(), *request);
    const FlatMesh merged = meshes.size() == 1 ? FlatMesh{} : MeshFlattener::merge(meshes, "");
    // A single mesh is used where it stands, without a copy; none or several go through merge. The
    // reference stays valid because both candidates live until the call returns.
    const FlatMesh& all = meshes.size() == 1 ? meshes.front() : merged;
    const BuildPlate plate;
    const PrintabilityReport report = PrintabilityChecker::check(all.positions, all.triangles, plate);

    JSONValue issues = JSONValue::array();
    for (const PrintIssue& issue : report.sortedIssues()) {
        JSONValue item = JSONValue::object();
        item.set("args", JSONValue::strings(issue.args()));
        item.set("canAutoFix", issue.canAutoFix);
        item.set("key", issue.key());
        item.set("kind", categoryName(issue.kind.category));
        item.set("severity", severityName(issue.severity));
        issues.push(std::move(item));
    }
    // Stays null when the report's box is empty, so the reader of the reply must allow for missing
    // bounds.
    JSONValue bounds;
    if (!report.bounds.isEmpty()) {
        bounds = JSONValue::object();
        bounds.set("max", vec(report.bounds.max));
        bounds.set("min", vec(report.bounds.min));
    }
    JSONValue fields = JSONValue::object();
    fields.set("area", report.surfaceAreaMm2);
    fields.set("bounds", std::move(bounds));
    fields.set("issues", std::move(issues));
    fields.set("plate", vec(plate.sizeMm));
    fields.set("printable", report.printable());
    fields.set("revision", document.revision());
    fields.set("triangles", report.triangleCount);
    fields.set("volume", report.volumeMm3);
    return Reply::payload(fields);
}

CallResult fixPlanCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    auto request = checkRequest(args);
    if (!request) return std::move(request).failure();
    const Document& document = engine->document;
    const PrintFixPlanner::Plan plan = PrintFixPlanner::plan(document.scene(), *request);

    std::string commands = "[";
    for (const SceneCommand& command : plan.commands) {
        // the planner's meshes come from finite ones and its lift from a finite box
        std::optional<std::string> text = encodeSceneCommand(command);
        if (!text) continue;
        // The opening bracket is one character, so a greater length means a command is already in
        // the list. An empty plan yields [].
        if (commands.size() > 1) commands += ',';
        commands += *text;
    }
    commands += ']';
    JSONValue fields = JSONValue::object();
    fields.set("commands", JSONValue::raw(std::move(commands)));
    fields.set("moved", plan.movedToPlate);
    fields.set("repaired", plan.repairedObjects);
    fields.set("revision", document.revision());
    return Reply::payload(fields);
}

}  // namespace glyptane
