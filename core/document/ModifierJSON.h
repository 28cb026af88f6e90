#pragma once
// JSON forms of Modifier and ModifierEntry.
//
// Modifier: one key, the case name, holding the settings under "_0"; every settings key is required:
//   {"mirror":{"_0":{"axis":0,"merge":true,"mergeDistance":0.01}}}
//   {"subdivision":{"_0":{"levels":2}}}
//   {"array":{"_0":{"count":2,"relativeOffset":[1.1,0,0],"constantOffset":[0,0,0],"useRelative":true}}}
//   {"solidify":{"_0":{"thickness":2,"offset":-1}}}
// ModifierEntry: {"id":"<UUID text>","isEnabled":true,"modifier":{...}}
// Decoding does not sanitise; the commands and the project reader do that.
#include <rapidjson/document.h>

#include "core/interface/Expected.h"
#include "core/interface/JSONValue.h"
#include "geometry/Modifier.h"

namespace glyptane {

Expected<Modifier> decodeModifier(const rapidjson::Value& value);
JSONValue modifierJSON(const Modifier& modifier);

Expected<ModifierEntry> decodeModifierEntry(const rapidjson::Value& value);
JSONValue modifierEntryJSON(const ModifierEntry& entry);

}  // namespace glyptane
