#pragma once
// Result<T>: a value or the error text of a failed operation. The shell's file commands report failures to
// the page as the operating system's own description ("No such file or directory"), so the failure is
// just that text.
#include <string>
#include <utility>
#include <variant>

namespace glyptane::shell {

struct ErrorText {
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(ErrorText error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).text; }

private:
    std::variant<T, ErrorText> state_;
};

struct Nothing {};
using Outcome = Result<Nothing>;

}  // namespace glyptane::shell
