#pragma once
// StepDisplay: what the Say-it sheet lists for each step of a plan, as JSON with the keys action, who,
// shape, size (number texts), name, relation, reference, elevation, offsets ({direction, millimetres}),
// sameReference, coordinates, degrees, axis, factor, color, finish, modifier, level, count, stacked,
// thickness, tool, booleanOp, copies, newName; only the keys that apply to the step are present.
//
// action is the step's action, except that the solidify and subdivision additions read "hollow" and
// "smooth". Sizes are the size the step will really build: one value for a sphere, two for a torus
// (outer diameter, tube) and a plane (width, depth), three otherwise (width, depth, height).
#include <string>

#include "core/assistant/BuildPlan.h"
#include "core/interface/JSONValue.h"

namespace glyptane {

JSONValue stepDisplayJSON(const BuildStep& step);
JSONValue stepDisplaysJSON(const BuildPlan& plan);

// One line of text for the step, as the sheet writes it ("Add Body cylinder 40 × 40 × 60 mm").
std::string stepDisplayLine(const BuildStep& step);

}  // namespace glyptane
