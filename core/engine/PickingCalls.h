#pragma once
// The viewport's picking and element selection calls: object picking along a ray (pick), element taps
// (tapElement), rubber-band selection (boxSelect), growing a selection to its connected part
// (selectLinked) and emptying it (selectNoElements). The geometry is geometry/Picking's; these calls read
// their arguments, act on the edited object of the edit state and keep the remembered tapped vertex.
// None records an undo entry or changes the document's revision.
#include <optional>
#include <string_view>

#include "core/interface/CallTable.h"
#include "geometry/Picking.h"

namespace glyptane {

// pick: origin, direction -> the id text of the nearest visible object hit, or null (no "ok")
CallResult pickCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// tapElement: camera, x, y, density, extend -> {"count":n,"hit":"vertex"|"edge"|"face","ok":true},
// {"hit":null,"ok":true} or {"cleared":true,"hit":null,"ok":true}
CallResult tapElementCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// boxSelect: camera, x0, y0, x1, y1, extend -> {"count":n,"ok":true}; in object mode also "found"
CallResult boxSelectCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// selectLinked -> ok, or edit.linkedNeedsSelection
CallResult selectLinkedCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// selectNoElements -> ok
CallResult selectNoElementsCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

// The pick camera from its JSON text; none when the text is not a JSON object. Missing or mistyped
// numbers read as 0 (flags as false), vectors of other than 3 numbers as zero vectors, and a viewProj of
// other than 16 numbers as none (every point behind the camera).
std::optional<PickCamera> decodePickCamera(std::string_view text);

}  // namespace glyptane
