#pragma once
// CommandControl: the progress channel of the command being applied: its progress fraction (0 to 1)
// and a cancelled flag, behind a lock so that another thread could read the progress or cancel while
// the command runs. Long commands (the boolean) report to it and stop, answering Cancelled, at their
// next check after cancel. The wasm build has no threads, so there the lock is a no-op.
#include "core/interface/Lock.h"

namespace glyptane {

class CommandControl {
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
