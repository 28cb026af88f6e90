#include "core/document/ObjectID.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace glyptane {

namespace {

uint64_t g_testState = 0;  // 0: use the system's random source

// splitmix64: small, fast and well mixed; only used for repeatable ids in tests
uint64_t nextTestValue() {
    uint64_t z = (g_testState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

Uuid randomUuid() {
    std::array<uint8_t, 16> bytes{};
    if (g_testState != 0) {
        uint64_t a = nextTestValue(), b = nextTestValue();
        std::memcpy(bytes.data(), &a, 8);
        std::memcpy(bytes.data() + 8, &b, 8);
    } else if (getentropy(bytes.data(), bytes.size()) != 0) {
        // Without a random source no id can be trusted to be unique; stopping is the only safe answer.
        std::abort();
    }
    return Uuid::fromRandomBytes(bytes);
}

void seedRandomIdsForTesting(uint64_t seed) { g_testState = seed; }

ObjectID ObjectID::random() { return ObjectID{randomUuid()}; }

std::optional<ObjectID> ObjectID::parse(std::string_view text) {
    auto uuid = Uuid::parse(text);
    if (!uuid) return std::nullopt;
    return ObjectID{*uuid};
}

}  // namespace glyptane
