#pragma once
// Little-endian writing into a byte string, for the binary writers (STL, GLB, zip).
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace glyptane::bytes {

static_assert(std::endian::native == std::endian::little, "the writers copy little-endian words as they are");

inline void put16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
inline void put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
inline void putFloat(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Stores at a position already in the string.
inline void store32(char* at, uint32_t v) { std::memcpy(at, &v, 4); }
inline void storeFloat(char* at, float v) { std::memcpy(at, &v, 4); }

}  // namespace glyptane::bytes
