// The sketch solid scene commands (an extruded outline, a revolved profile). Building the solids is not
// part of this core yet, so both are refused with a clear message and change nothing.
#include "core/document/CommandCases.h"

namespace glyptane::command {

Run run(Scene&, const AddSketchExtrusion&) { return notAvailable(); }
Run run(Scene&, const AddSketchRevolution&) { return notAvailable(); }

}  // namespace glyptane::command
