#pragma once
// The JSON form of SceneCommand: an object with exactly one key, the case name, whose value is an object
// of the case's fields ("_0", "_1", "_2" for unlabelled fields, the label for labelled ones). Optional
// fields may be left out or null; unknown keys are ignored. Example:
//   {"renameObject":{"_0":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"_1":"Lid"}}
//
// Decoding refuses (JSONDecodeError, "engine.badJSON") a case name that does not exist, more or fewer
// than one key at the top level, a missing required field and a value of the wrong type.
// Encoding writes the same form with sorted keys; it refuses a command holding a non-finite number,
// which JSON cannot carry.
#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/document/SceneCommand.h"
#include "core/interface/Expected.h"

namespace glyptane {

Expected<SceneCommand> decodeSceneCommand(std::string_view text);
Expected<SceneCommand> decodeSceneCommand(const rapidjson::Value& value);

std::optional<std::string> encodeSceneCommand(const SceneCommand& command);

}  // namespace glyptane
