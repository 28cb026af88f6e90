#pragma once
// Result<T>: a value or the message of why there is none. The engine's failures are user-facing message
// texts ("invalid mesh", "This file isn't a Glyptane project, or it is damaged."), which the page turns
// into exceptions; nothing inside the engine throws.
#include <string>
#include <utility>
#include <variant>

namespace glyptane::engine {

struct Failure {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& message() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }

}  // namespace glyptane::engine
