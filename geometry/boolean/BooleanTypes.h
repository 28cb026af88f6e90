#pragma once
// The values shared by the mesh boolean's parts: the operation, the failures, the outcome and the
// progress channel.
//
// BooleanOp        union, difference (first minus second) or intersection.
// MeshBooleanError why a boolean was refused: a shape with holes, too many triangles, nothing left, or
//                  shapes touching in a way no attempt could turn into a sound solid.
// BooleanOutcome   the result mesh, or a MeshBooleanError, or BooleanCancelled when the progress
//                  callback asked to stop (the core reports that as its cancellation error).
// BooleanProgress  called with fractions between 0 and 1; returning false stops the boolean at the next
//                  check. An empty callback never stops.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geometry/Math.h"
#include "geometry/Mesh.h"

namespace glyptane {

// "union" is a C++ keyword, hence unite; the JSON and display name is still "union".
enum class BooleanOp { unite, difference, intersect };

std::string_view booleanOpName(BooleanOp op);                       // "union", "difference", "intersect"
std::optional<BooleanOp> booleanOpFromName(std::string_view name);  // nullopt for anything else

enum class BooleanShape { first, second };

struct MeshBooleanError {
    enum class Kind { notClosed, tooComplex, emptyResult, cannotCombine };
    Kind kind = Kind::emptyResult;
    BooleanShape shape = BooleanShape::first;  // notClosed: which shape has holes
    long long triangles = 0;                   // tooComplex: the triangle count that was too high

    static MeshBooleanError notClosed(BooleanShape shape) { return {Kind::notClosed, shape, 0}; }
    static MeshBooleanError tooComplex(long long triangles) {
        return {Kind::tooComplex, BooleanShape::first, triangles};
    }
    static MeshBooleanError emptyResult() { return {Kind::emptyResult, BooleanShape::first, 0}; }
    static MeshBooleanError cannotCombine() { return {Kind::cannotCombine, BooleanShape::first, 0}; }

    // notClosed: "The first shape" or "The second shape" (the command replaces them by object names).
    std::string which() const;
    friend bool operator==(const MeshBooleanError&, const MeshBooleanError&) = default;
};

struct BooleanCancelled {
    friend bool operator==(BooleanCancelled, BooleanCancelled) = default;
};

using BooleanOutcome = std::variant<Mesh, MeshBooleanError, BooleanCancelled>;

using BooleanProgress = std::function<bool(double fraction)>;

// Maps the fractions 0..1 of one stage onto [from, to] of the caller's progress and remembers a
// request to stop, so that every later check of the stage stops too.
class ProgressRange {
public:
    ProgressRange(const BooleanProgress* progress, double from, double to)
        : progress_(progress), from_(from), to_(to) {}
    // Reports the fraction f of this stage; false when the boolean must stop.
    bool report(double f) {
        last_ = from_ + (to_ - from_) * f;
        return check();
    }
    // Asks again at the last reported fraction; false when the boolean must stop.
    bool check() {
        if (cancelled_) return false;
        if (progress_ && *progress_ && !(*progress_)(last_)) cancelled_ = true;
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }
    ProgressRange sub(double f0, double f1) const {
        ProgressRange inner(progress_, from_ + (to_ - from_) * f0, from_ + (to_ - from_) * f1);
        inner.cancelled_ = cancelled_;
        inner.last_ = inner.from_;
        return inner;
    }

private:
    const BooleanProgress* progress_;
    double from_, to_;
    double last_ = from_;
    bool cancelled_ = false;
};

}  // namespace glyptane
