/*
 * Runs a boolean as a chain of attempts and hands back the first mesh that passes the soundness
 * check. Both shapes are repaired and tested for closedness, then the arrangement method runs
 * undisplaced, then with small offsets, and the BSP method comes last for small inputs. Each
 * attempt starts again from the same repaired copies. One progress range spans the chain, and a
 * cancellation at any stage ends it.
 */
#include "geometry/boolean/MeshBoolean.h"

#include <iterator>

#include "geometry/boolean/ArrangementBoolean.h"
#include "geometry/boolean/BspBoolean.h"
#include "geometry/boolean/MeshRepair.h"

namespace glyptane {

namespace {

bool isSound(const BooleanOutcome& outcome) {
    // An outcome holding an error or a cancellation gives a null pointer here and so counts as not
    // sound.
    const Mesh* mesh = std::get_if<Mesh>(&outcome);
    return mesh && meshrepair::isSoundSolid(*mesh);
}

}  // namespace

Mesh MeshBoolean::repairInput(const Mesh& mesh) {
    Mesh usable = mesh;
    const auto& p = mesh.positions();
    bool anyBad = false;
    for (Vec3 v : p) anyBad = anyBad || !isFinite(v);
    if (anyBad) {
        // a face through a broken vertex is no surface; dropping it opens the shape and refuses it
        FaceList faces;
        for (Face f : mesh.faces()) {
            bool ok = true;
            // Out-of-range indices pass this test because p cannot be read at them; faceClean
            // drops those faces later.
            for (VertexIndex v : f) ok = ok && (v < 0 || size_t(v) >= p.size() || isFinite(p[size_t(v)]));
            if (ok) faces.push_back(f);
        }
        usable = mesh.withFaces(std::move(faces));
    }
    return meshrepair::faceClean(meshrepair::weldByDistance(usable, kInputWeld));
}

BooleanOutcome MeshBoolean::compute(BooleanOp op, const Mesh& first, const Mesh& second,
                                    const BooleanProgress& progress) {
    // Counted before the repair, so that an oversized pair is refused before any costly work.
    const auto handedIn = (long long)(first.triangleCount() + second.triangleCount());
    if (handedIn > kMaxTriangles) return MeshBooleanError::tooComplex(handedIn);

    const Mesh a = repairInput(first);
    const Mesh b = repairInput(second);
    if (!meshrepair::isClosed(a)) return MeshBooleanError::notClosed(BooleanShape::first);
    if (!meshrepair::isClosed(b)) return MeshBooleanError::notClosed(BooleanShape::second);

    ProgressRange whole(&progress, 0, 1);
    // The final report can still cancel, in which case a finished result is discarded.
    auto answer = [&](BooleanOutcome outcome) {
        return whole.report(1.0) ? outcome : BooleanOutcome(BooleanCancelled{});
    };
    if (!whole.report(0.02)) return BooleanCancelled{};
    BooleanOutcome firstAttempt = ArrangementBoolean::run(op, a, b, {}, whole.sub(0.02, 0.98));
    if (std::holds_alternative<BooleanCancelled>(firstAttempt)) return firstAttempt;
    // Any error but cannotCombine is a final answer, which displacing the second shape is not
    // meant to change.
    if (const auto* error = std::get_if<MeshBooleanError>(&firstAttempt);
        error && error->kind != MeshBooleanError::Kind::cannotCombine)
        return firstAttempt;
    if (isSound(firstAttempt)) return answer(std::move(firstAttempt));

    // the retries share 0.98 .. 0.99 one after the other, so that progress never goes back
    for (size_t i = 0; i < std::size(kRetryOffsets); ++i) {
        // With two offsets the first retry covers 0.98 to 0.985 and the second 0.985 to 0.99.
        const double from = 0.98 + 0.01 * double(i) / double(std::size(kRetryOffsets));
        const double to = 0.98 + 0.01 * double(i + 1) / double(std::size(kRetryOffsets));
        BooleanOutcome retry = ArrangementBoolean::run(op, a, b, kRetryOffsets[i], whole.sub(from, to));
        if (std::holds_alternative<BooleanCancelled>(retry)) return retry;
        if (!whole.report(to)) return BooleanCancelled{};
        if (isSound(retry)) return answer(std::move(retry));
    }

    const auto repaired = (long long)(a.triangleCount() + b.triangleCount());
    if (repaired <= kMaxBspTriangles) {
        // the BSP method reports its own stages within the last hundredth
        BooleanOutcome bsp = bspBoolean(op, a, b, repaired, whole.sub(0.99, 1.0));
        if (std::holds_alternative<BooleanCancelled>(bsp)) return bsp;
        if (isSound(bsp)) return answer(std::move(bsp));
    }
    // nothing sound came out: handing back a solid with holes would be a broken model reported as done
    return answer(MeshBooleanError::cannotCombine());
}

}  // namespace glyptane
