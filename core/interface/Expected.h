#pragma once
// Expected<T>: a value or a Failure. The core is built without exceptions, so every operation that can
// fail returns one of these and callers pass the failure on.
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/interface/Failure.h"

namespace glyptane {

template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}
    template <class E>
        requires std::is_constructible_v<Failure, E> && (!std::is_constructible_v<T, E>)
    Expected(E failure) : state_(std::in_place_index<1>, Failure(std::move(failure))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const& { return std::get<1>(state_); }
    Failure&& failure() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Failure> state_;
};

// For operations that produce nothing but may fail.
struct Done {};
using Status = Expected<Done>;
inline Status success() { return Done{}; }

}  // namespace glyptane
