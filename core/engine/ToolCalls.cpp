/*
 * Runs one named edit tool against the document and answers ok or an error. The name is checked
 * against a fixed list first, then the edit mode decides the path: object mode works on the
 * selected objects, the other modes work on the elements of the active object with options decoded
 * from JSON text. Both paths only read the selection and build command values; changes reach the
 * scene through the document's apply or applyGroup. A refusal found while building returns before
 * either is called, so it leaves the document as it was.
 */
#include "core/engine/ToolCalls.h"

#include <cmath>
#include <limits>

#include "core/document/JSONFields.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

using namespace command;

EngineError error(std::string key, std::vector<std::string> args = {}) { return EngineError{std::move(key), std::move(args)}; }

// The out parameter is written only when the key holds a number, so the default already in it
// survives a missing or mistyped key. The other two readers work the same way.
void readFloat(const rapidjson::Value& json, const char* key, float& out) {
    const rapidjson::Value* v = presentMember(json, key);
    if (v && v->IsNumber()) out = float(v->GetDouble());
}

// Integers only: 2 and 2.0 count, 2.5 and numbers beyond 64 bits keep the default.
void readInteger(const rapidjson::Value& json, const char* key, int64_t& out) {
    const rapidjson::Value* v = presentMember(json, key);
    if (!v || !v->IsNumber()) return;
    // Taken directly because a double cannot hold every integer above 2^53 exactly.
    if (v->IsInt64()) {
        out = v->GetInt64();
        return;
    }
    const double d = v->GetDouble();
    // The 9.0e18 bound stays below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 becomes
    // 3, while 2.5 fails the trunc test and 1e19 fails the bound.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) out = int64_t(d);
}

void readBool(const rapidjson::Value& json, const char* key, bool& out) {
    // Only JSON true and false count; 1 or "true" keeps the default.
    const rapidjson::Value* v = presentMember(json, key);
    if (v && v->IsBool()) out = v->GetBool();
}

CallResult applyCommand(Document& document, const SceneCommand& command, std::optional<std::string_view> label = std::nullopt) {
    auto result = document.apply(command, label);
    if (!result) return std::move(result).failure();
    return Reply::ok();
}

// flipNormals, recalcNormals, shadeSmooth and shadeFlat on every selected object; the rest need an edit mode.
CallResult runObjectTool(Document& document, const std::string& tool) {
    const bool objectTool = tool == "flipNormals" || tool == "recalcNormals" || tool == "shadeSmooth" || tool == "shadeFlat";
    if (!objectTool) return error("tool.needsEdit", {tool});
    const Selection& selection = document.selection();
    if (selection.objects.empty()) return error("tool.selectObject");
    const IDs ids(selection.objects.begin(), selection.objects.end());
    // Shading takes the whole id list in a single command, while the normals commands take one
    // object each and so need the group below.
    if (tool == "shadeSmooth" || tool == "shadeFlat") {
        return applyCommand(document, SetSmoothShading{ids, tool == "shadeSmooth"});
    }
    std::vector<SceneCommand> commands;
    for (const ObjectID& id : ids) {
        if (tool == "flipNormals") commands.push_back(FlipNormals{id, std::nullopt});
        else commands.push_back(RecalculateNormals{id});
    }
    // With three objects selected this applies three commands under one label.
    auto created = document.applyGroup(tool == "flipNormals" ? "Flip Normals" : "Recalculate Normals", commands);
    if (!created) return std::move(created).failure();
    return Reply::ok();
}

// Needs an element mode to be set, since the optional is dereferenced unchecked, and a name that
// isTool accepts, since the last line takes whatever is left.
CallResult runElementTool(Document& document, const std::string& tool, const EditToolOptions& options) {
    const ElementMode mode = *document.editMode().element;
    const std::optional<ObjectID> active = document.selection().active;
    const SceneObject* object = active ? document.scene().find(*active) : nullptr;
    // Having no active object and having an active id that the scene does not find give the same
    // answer.
    if (!object) return error("edit.selectFirst");
    if (object->isLocked) return error("edit.locked", {object->name});
    const ObjectID id = object->id;
    const Mesh& mesh = object->mesh;
    const MeshSelection& selection = document.selection().elements;
    const std::string modeName(elementModeName(mode));

    if (tool == "extrude") {
        if (selection.empty()) return error("tool.extrude.empty", {modeName});
        MeshSelection chosen = selection;
        // In face mode the selection can be non-empty yet list no faces, so they are derived from
        // the other elements. This fills the copy and leaves the document's selection alone.
        if (mode == ElementMode::face && chosen.faces.empty()) chosen.faces = selection.selectedFaces(mesh);
        return applyCommand(document, Extrude{id, std::move(chosen), mode, options.extrudeDistanceMm, std::nullopt});
    }
    if (tool == "inset") {
        IndexSet faces = selection.selectedFaces(mesh);
        if (faces.empty()) return error("tool.inset.noFaces");
        return applyCommand(document, Inset{id, std::move(faces), options.insetThicknessMm, options.insetIndividual});
    }
    if (tool == "bevel") {
        if (mode == ElementMode::vertex) {
            if (selection.vertices.empty()) return error("tool.bevel.noVertices");
            return applyCommand(document, Bevel{id, selection, ElementMode::vertex, options.bevelWidthMm, options.bevelSegments});
        }
        // Edge and face modes both bevel edges. Starting from an empty selection keeps the
        // selected vertices and faces out of the command.
        MeshSelection edges;
        edges.edges = selection.toolEdges(mesh);
        if (edges.edges.empty()) return error("tool.bevel.noEdges");
        return applyCommand(document, Bevel{id, std::move(edges), ElementMode::edge, options.bevelWidthMm, options.bevelSegments});
    }
    if (tool == "loopCut") {
        // the document keeps the selection to elements of the mesh, so the selected edges all exist
        std::optional<EdgeKey> edge;
        if (!selection.edges.empty()) {
            // With several edges selected, only the first in the container's order is cut, not the
            // one picked last.
            edge = *selection.edges.begin();
        } else {
            const std::set<EdgeKey> toolEdges = selection.toolEdges(mesh);
            if (!toolEdges.empty()) edge = *toolEdges.begin();
        }
        if (!edge) return error(mode == ElementMode::edge ? "tool.loopCut.tapEdge" : "tool.loopCut.needsEdge");
        // Counts below one are raised, so 0 or -3 cuts once; no upper limit is set here.
        return applyCommand(document, LoopCut{id, *edge, std::max<int64_t>(options.loopCuts, 1)});
    }
    if (tool == "subdivide") {
        IndexSet faces = selection.selectedFaces(mesh);
        // An empty set is passed as nullopt, so having no faces selected is not a refusal here,
        // unlike for inset.
        return applyCommand(document, Subdivide{id, faces.empty() ? std::nullopt : std::optional(std::move(faces))});
    }
    if (tool == "merge") {
        std::set<VertexIndex> vertices = selection.affectedVertices(mesh);
        // Merging by distance accepts any number of vertices, while the other modes need at least
        // two to join.
        if (options.mergeMode == command::MergeMode::byDistance) {
            // nothing selected welds the whole mesh
            if (vertices.empty())
                for (size_t v = 0; v < mesh.vertexCount(); ++v) vertices.insert(VertexIndex(v));
        } else if (vertices.size() < 2) {
            return error("tool.merge.needTwo");
        }
        return applyCommand(document, MergeVertices{id, std::move(vertices), options.mergeMode, options.mergeDistanceMm});
    }
    if (tool == "delete") {
        if (selection.empty()) return error("tool.delete.empty", {modeName});
        return applyCommand(document, DeleteElements{id, selection, mode});
    }
    if (tool == "flipNormals") {
        IndexSet faces = selection.selectedFaces(mesh);
        return applyCommand(document, FlipNormals{id, faces.empty() ? std::nullopt : std::optional(std::move(faces))});
    }
    if (tool == "recalcNormals") return applyCommand(document, RecalculateNormals{id});
    // Only shadeSmooth and shadeFlat get this far, so anything that is not shadeSmooth means flat.
    return applyCommand(document, SetSmoothShading{{id}, tool == "shadeSmooth"});
}

// Matches exactly, including case. A name added here also needs its own branch in runElementTool,
// or it would end up as flat shading there.
bool isTool(std::string_view tool) {
    static constexpr std::string_view tools[] = {"extrude", "inset", "bevel", "loopCut", "subdivide", "merge",
                                                 "delete", "flipNormals", "recalcNormals", "shadeSmooth", "shadeFlat"};
    for (std::string_view known : tools)
        if (tool == known) return true;
    return false;
}

}  // namespace

EditToolOptions decodeEditToolOptions(std::string_view text) {
    EditToolOptions options;
    rapidjson::Document json;
    if (!json::parse(text, json) || !json.IsObject()) return options;
    readFloat(json, "extrudeDistanceMm", options.extrudeDistanceMm);
    readFloat(json, "insetThicknessMm", options.insetThicknessMm);
    readBool(json, "insetIndividual", options.insetIndividual);
    readFloat(json, "bevelWidthMm", options.bevelWidthMm);
    readInteger(json, "bevelSegments", options.bevelSegments);
    readInteger(json, "loopCuts", options.loopCuts);
    if (const rapidjson::Value* v = presentMember(json, "mergeMode"); v && v->IsString()) {
        // An unknown mode name keeps the default, as a mistyped key does.
        if (auto mode = command::mergeModeFromName(std::string_view(v->GetString(), v->GetStringLength()))) options.mergeMode = *mode;
    }
    readFloat(json, "mergeDistanceMm", options.mergeDistanceMm);
    return options;
}

CallResult runToolCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    const std::string tool = args.tool.value_or("");
    // Must come before the dispatch: runObjectTool would report an unknown name as needing edit
    // mode, and runElementTool would shade the object flat.
    if (!isTool(tool)) {
        // a caller's fault, never a person's: the tool buttons and keys only send the names above
        std::string why = "not a tool: ";
        why += tool;
        return error("engine.badJSON", {std::move(why)});
    }
    // The options are decoded only for the element path, as no object tool takes any.
    if (document.editMode().isObject()) return runObjectTool(document, tool);
    return runElementTool(document, tool, decodeEditToolOptions(args.options.value_or("")));
}

}  // namespace glyptane
