#pragma once
// ObjectID: the identity of one scene object, a random UUID. Text form (call arguments and results):
// the bare 36-character UUID, upper case, read in either case. JSON form (commands, project files):
// {"rawValue":"<UUID text>"}.
//
// Fresh ids (objects and modifier entries) come from the system's random source. Tests that need
// repeatable ids switch to a seeded generator with seedRandomIdsForTesting.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/Uuid.h"

namespace glyptane {

struct ObjectID {
    Uuid rawValue;

    static ObjectID random();
    std::string text() const { return rawValue.text(); }
    // nullopt when the text is not a UUID (such a text names no object).
    static std::optional<ObjectID> parse(std::string_view text);

    friend bool operator==(const ObjectID&, const ObjectID&) = default;
    friend bool operator<(const ObjectID& a, const ObjectID& b) { return a.rawValue < b.rawValue; }
};

struct ObjectIDHash {
    size_t operator()(const ObjectID& id) const { return UuidHash{}(id.rawValue); }
};

// A fresh version-4 UUID from the system's random source (or the test generator when seeded).
Uuid randomUuid();

// Test hook: from now on ids come from a deterministic generator started at seed; seed 0 goes back to
// the system's random source.
void seedRandomIdsForTesting(uint64_t seed);

}  // namespace glyptane
