#pragma once
// Refusable<T>: the answer of a kernel operation that can refuse its parameters: the value, or the
// message the user sees ("Select two or more vertices to merge."). The kernel knows nothing of command
// errors; the core turns a refusal into an invalid-parameter CommandError carrying that message.
#include <string>
#include <utility>
#include <variant>

namespace glyptane {

struct Refusal {
    std::string message;
    // The operation found none of the elements it works on; the core reports this as its own
    // invalid-selection error ("Select something first.").
    bool nothingSelected = false;

    static Refusal emptySelection() { return {"Select something first.", true}; }
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

template <class T>
class [[nodiscard]] Refusable {
public:
    Refusable(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Refusable(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const Refusal& refusal() const { return std::get<1>(state_); }

private:
    std::variant<T, Refusal> state_;
};

}  // namespace glyptane
