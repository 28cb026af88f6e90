#pragma once
// PlanBuild: a build plan being built step by step on the live document, inside one undo group, so the
// whole build is one undo entry. planBegin opens it, planStep builds one step (names and boxes are those
// earlier steps really produced), planFinish closes the group. A step that fails leaves the steps before
// it applied in the group and closes the group at once; planFinish then only reports and forgets.
#include <vector>

#include "core/assistant/BuildPlan.h"
#include "core/assistant/PlanCompiler.h"

namespace glyptane {

struct PlanBuild {
    BuildPlan plan;  // sanitised
    PlanStepResolver resolver;
    std::vector<ObjectID> created;  // every id the build created, in order
    bool isOpen = true;              // the undo group is open and steps may run
};

}  // namespace glyptane
