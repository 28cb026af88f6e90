#pragma once
// ImportJob: the progress and cancellation of one import. The readers and the decimator poll isCancelled
// at their checkpoints.
#include <cstddef>

#include "core/interface/ProgressControl.h"

namespace glyptane {

using ImportJob = ProgressControl;

// A stretch of an import's progress: reports local fractions as [start, start + span] of the job's.
struct ProgressSpan {
    ImportJob* job = nullptr;
    double start = 0;
    double span = 1;

    void report(double local) const {
        if (job) job->setProgress(start + span * (local < 0 ? 0 : local > 1 ? 1 : local));
    }
    bool cancelled() const { return job && job->isCancelled(); }
};

}  // namespace glyptane
