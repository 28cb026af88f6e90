#pragma once
// The harnesses' own checks: a property that must hold for any input, whose failure stops the program
// (the fuzzer then keeps the input as a crash, the replay test fails) with a line saying what broke.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace glyptane::fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %.*s%s%.*s\n", int(what.size()), what.data(), detail.empty() ? "" : ": ",
                 int(detail.size()), detail.data());
    std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) fail(what, detail);
}

}  // namespace glyptane::fuzz
