#pragma once
// ProgressControl: the progress fraction (0 to 1) and the cancelled flag of one long piece of work (a
// command being applied, an import), behind a lock so that another thread could read the progress or
// cancel while the work runs; the work polls isCancelled at its checkpoints. The wasm build has no
// threads, so there the lock is a no-op.
#include "core/interface/Lock.h"

namespace glyptane {

class ProgressControl {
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

}  // namespace glyptane
