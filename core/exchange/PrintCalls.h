#pragma once
// The print check's calls. Both take command = ExportRequest JSON text (only "objects" and
// "applyModifiers" matter; the meshes are placed z up whatever the format) and only read the document.
//
// printCheck -> {"area":…,"bounds":{"max":[x,y,z],"min":[x,y,z]} or null,"issues":[…],
//                "plate":[220,220,250],"printable":b,"revision":r,"triangles":n,"volume":…}
//   with every chosen object's evaluated world mesh in one; each issue is
//   {"args":[texts],"canAutoFix":b,"key":"print.…","kind":"…","severity":"error"|"warning"|"info"},
//   errors first, then warnings, then infos, each group in order of detection.
// fixPlan    -> {"commands":[SceneCommand JSON],"moved":b,"repaired":n,"revision":r}: the front end
//   applies the commands with applyGroup {"label":"Fix for Printing","ifRevision":r}, which refuses with
//   "engine.changedMeanwhile" when the document changed after the plan was made.
#include "core/interface/CallTable.h"

namespace glyptane {

CallResult printCheckCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
CallResult fixPlanCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

}  // namespace glyptane
