#pragma once
// A mutex for state that a host may reach from more than one thread (import jobs, the assistant's
// shared tables and stores), and its scope guard. The wasm build has no threads (its C++ library has
// no std::mutex), so there the lock is a no-op.
#if !defined(_LIBCPP_HAS_NO_THREADS)
#include <mutex>
#endif

namespace glyptane {

#if defined(_LIBCPP_HAS_NO_THREADS)
struct Lock {
    void lock() {}
    void unlock() {}
};
#else
using Lock = std::mutex;
#endif

class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() { lock_.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

}  // namespace glyptane
