#pragma once
// ImportJob: the progress fraction (0 to 1) and the cancelled flag of one import, behind a lock so that
// another thread could read the progress or cancel while the import runs. The readers and the
// decimator poll isCancelled at their checkpoints. The wasm build has no threads, so there the lock is
// a no-op.
#include <cstddef>

#include "core/interface/Lock.h"

namespace glyptane {

class ImportJob {
public:
    double progress() const {
        LockGuard guard(lock_);
        return fraction_;
    }
    // Clamped to [0, 1].
    void setProgress(double fraction) {
        LockGuard guard(lock_);
        fraction_ = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    }
    bool isCancelled() const {
        LockGuard guard(lock_);
        return cancelled_;
    }
    void cancel() {
        LockGuard guard(lock_);
        cancelled_ = true;
    }

private:
    mutable Lock lock_;
    double fraction_ = 0;
    bool cancelled_ = false;
};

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
