/*
 * Converts boolean operations to and from their external names and words which shape a notClosed
 * error refers to.
 */
#include "geometry/boolean/BooleanTypes.h"

namespace glyptane {

std::string_view booleanOpName(BooleanOp op) {
    switch (op) {
        case BooleanOp::unite: return "union";
        case BooleanOp::difference: return "difference";
        case BooleanOp::intersect: return "intersect";
    }
    // Reached only when op holds none of the three enumerators, since each case above returns.
    return "union";
}

std::optional<BooleanOp> booleanOpFromName(std::string_view name) {
    if (name == "union") return BooleanOp::unite;
    if (name == "difference") return BooleanOp::difference;
    if (name == "intersect") return BooleanOp::intersect;
    return std::nullopt;
}

std::string MeshBooleanError::which() const {
    return shape == BooleanShape::first ? "The first shape" : "The second shape";
}

}  // namespace glyptane
