#pragma once
// The calls viewers and panels read after every change: state, renderList, summary, bounds, mesh,
// evaluatedMesh, overlay and renderProject. All but state's object list describe the display scene
// (the scene with the preview overrides applied). None of them fails: an id that names no object
// answers null.
#include <string>

#include "core/document/Transform.h"
#include "core/interface/CallTable.h"

namespace glyptane {

// state -> objects, revision, undo/redo flags and labels, selection, active, editMode, pivot, and
// activeInfo / elements where they apply
CallResult stateCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// renderList -> {"bounds":B,"objects":[...]}: the visible objects with matrices, colours and revisions
CallResult renderListCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// summary -> counts, size, triangles and the one-line-per-object text the planners read
CallResult summaryCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// bounds: ids, elements -> {"max":[...],"min":[...]} or null
CallResult boundsCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// mesh: id -> {"counts":[V, I, H, J]} with the render buffers as bytes, or null
CallResult meshCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// evaluatedMesh: id -> {"positions":[...],"faces":[[...]],"smoothShading":b} written directly, or null
CallResult evaluatedMeshCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// overlay: dotRadius, dark -> {"revision":R,"matrix":[...],"counts":[...]} with the buffers, or null
CallResult overlayCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// renderProject -> {"ok":true} with a project file of the display scene's evaluated meshes
CallResult renderProjectCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

// The Euler angles in degrees [rx, ry, rz] of rotation = Rx(rx) Ry(ry) Rz(rz), from a quaternion.
Vec3 eulerDegrees(const Quaternion& rotation);

// A number of the summary text: rounded to one decimal, without a fraction when whole ("20", "2.5").
std::string summaryNumber(double value);

}  // namespace glyptane
