#pragma once
// KeywordPlanner: the offline planner. It turns a short English request ("a red mug", "three stacked
// cubes", "make it bigger") into a BuildPlan with no network and no language model: lower-casing,
// number and unit normalisation, clause splitting, a fixed cascade of pattern recognisers, a handful of
// object templates and a small state of what earlier clauses created. It never touches the document;
// it only reads the names of the scene's objects. Unknown words are ignored and a clause it cannot place
// gives a warning; the only failure is a plan without steps ("plan.nothingRecognised").
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/BuildPlan.h"
#include "core/interface/Expected.h"

namespace glyptane {

struct KeywordPlan {
    BuildPlan plan;  // as the parser wrote it, before the plan sanitiser
    std::vector<PlanMessage> warnings;
};

class KeywordPlanner {
public:
    // The plan for the request, or MessageError "plan.nothingRecognised".
    static Expected<KeywordPlan> plan(std::string_view request, const std::vector<std::string>& sceneNames);
};

}  // namespace glyptane
