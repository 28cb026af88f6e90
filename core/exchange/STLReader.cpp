#include "core/exchange/STLReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/exchange/ImportText.h"

namespace glyptane {

namespace {

constexpr size_t kHeaderBytes = 84;
constexpr size_t kRecordBytes = 50;
constexpr int64_t kPollEvery = 65536;
constexpr int64_t kMaxReservedTriangles = 20000000;
constexpr double kWeldScale = 1000;     // keys in thousandths of a millimetre
constexpr float kLargestCoordinate = 1e9f;

uint32_t headerCount(std::span<const uint8_t> bytes) {
    uint32_t n;
    std::memcpy(&n, bytes.data() + 80, 4);  // little-endian on every target we build for
    return n;
}

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

int32_t weldKey(float c) {
    const double k = std::round(double(c) * kWeldScale);
    if (k <= double(INT32_MIN)) return INT32_MIN;
    if (k >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(k);
}

bool usable(const Vec3& p) {
    return isFinite(p) && std::abs(p.x) < kLargestCoordinate && std::abs(p.y) < kLargestCoordinate &&
           std::abs(p.z) < kLargestCoordinate;
}

size_t hashKey(const int32_t key[3]) {
    uint64_t h = uint32_t(key[0]) * 0x9E3779B97F4A7C15ULL;
    h ^= (uint64_t(uint32_t(key[1])) + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= (uint64_t(uint32_t(key[2])) + 0x165667B19E3779F9ULL) * 0x85EBCA77C2B2AE63ULL;
    h ^= h >> 29;
    return size_t(h);
}

Expected<TriangleMesh> readBinary(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    if (bytes.size() < kHeaderBytes) return MessageError{"stl.tooShort", {}};
    const uint64_t n = headerCount(bytes);
    if (n == 0) return MessageError{"stl.noTriangles", {}};
    const uint64_t expected = kHeaderBytes + kRecordBytes * n;
    if (bytes.size() < expected)
        return MessageError{"stl.truncated", {std::to_string(expected), std::to_string(bytes.size())}};
    STLReader::Welder welder{int64_t(n)};
    const uint8_t* record = bytes.data() + kHeaderBytes;
    for (uint64_t t = 0; t < n; ++t, record += kRecordBytes) {
        if (t > 0 && t % kPollEvery == 0) {
            if (progress.cancelled()) return Cancelled{};
            progress.report(double(t) / double(n));
        }
        float v[9];
        std::memcpy(v, record + 12, sizeof v);
        welder.addTriangle({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    }
    progress.report(1);
    return welder.finish();
}

Expected<TriangleMesh> readASCII(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    const std::string_view all = asText(bytes);
    std::string_view text = all, line, rest;
    STLReader::Welder welder(STLReader::estimateTriangles(bytes));
    Vec3 corners[3];
    int filled = 0;
    int64_t lineNumber = 0, vertices = 0;
    while (importtext::nextLine(text, line)) {
        ++lineNumber;
        if (lineNumber % kPollEvery == 0) {
            if (progress.cancelled()) return Cancelled{};
            progress.report(double(all.size() - text.size()) / double(std::max<size_t>(all.size(), 1)));
        }
        if (!importtext::firstWordIs(line, "vertex", rest)) continue;
        Vec3 p;
        for (int i = 0; i < 3; ++i) {
            if (!importtext::parseFloat(importtext::nextToken(rest), p[i]))
                return MessageError{"stl.malformedASCII", {std::to_string(lineNumber)}};
        }
        ++vertices;
        corners[filled++] = p;
        if (filled == 3) {
            welder.addTriangle(corners[0], corners[1], corners[2]);
            filled = 0;
        }
    }
    if (vertices < 3) return MessageError{"stl.noTriangles", {}};
    progress.report(1);
    return welder.finish();
}

}  // namespace

bool STLReader::isBinary(std::span<const uint8_t> bytes) {
    if (bytes.size() >= kHeaderBytes && uint64_t(bytes.size()) == kHeaderBytes + kRecordBytes * uint64_t(headerCount(bytes)))
        return true;
    return !asText(bytes.first(std::min<size_t>(bytes.size(), 64))).starts_with("solid");
}

int64_t STLReader::estimateTriangles(std::span<const uint8_t> bytes) {
    if (isBinary(bytes)) return bytes.size() < kHeaderBytes ? 0 : int64_t(headerCount(bytes));
    std::string_view text = asText(bytes), line, rest;
    int64_t vertices = 0;
    while (importtext::nextLine(text, line))
        if (importtext::firstWordIs(line, "vertex", rest)) ++vertices;
    return vertices / 3;
}

Expected<TriangleMesh> STLReader::read(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    return isBinary(bytes) ? readBinary(bytes, progress) : readASCII(bytes, progress);
}

// --- Welder ---

STLReader::Welder::Welder(int64_t estimatedTriangles) {
    const size_t triangles = size_t(std::clamp<int64_t>(estimatedTriangles, 0, kMaxReservedTriangles));
    mesh_.triangles.reserve(triangles);
    mesh_.positions.reserve(triangles / 2);
    size_t capacity = 1024;
    while (capacity < triangles) capacity *= 2;  // about two slots per expected vertex
    slots_.assign(capacity, Slot{0, 0, 0, -1});
    mask_ = capacity - 1;
}

void STLReader::Welder::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, 0, 0, -1});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.index < 0) continue;
        const int32_t key[3] = {s.x, s.y, s.z};
        size_t at = hashKey(key) & mask_;
        while (slots_[at].index >= 0) at = (at + 1) & mask_;
        slots_[at] = s;
    }
}

VertexIndex STLReader::Welder::vertexFor(const Vec3& p, const int32_t key[3]) {
    size_t at = hashKey(key) & mask_;
    while (true) {
        Slot& s = slots_[at];
        if (s.index < 0) break;
        if (s.x == key[0] && s.y == key[1] && s.z == key[2]) return s.index;
        at = (at + 1) & mask_;
    }
    const auto index = VertexIndex(mesh_.positions.size());
    slots_[at] = Slot{key[0], key[1], key[2], index};
    mesh_.positions.push_back(p);
    if (mesh_.positions.size() * 2 > slots_.size()) grow();
    return index;
}

void STLReader::Welder::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    if (!usable(a) || !usable(b) || !usable(c)) {
        skippedAny_ = true;
        return;
    }
    const Vec3* corners[3] = {&a, &b, &c};
    std::array<VertexIndex, 3> t;
    for (int i = 0; i < 3; ++i) {
        const int32_t key[3] = {weldKey(corners[i]->x), weldKey(corners[i]->y), weldKey(corners[i]->z)};
        t[i] = vertexFor(*corners[i], key);
    }
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
        skippedAny_ = true;
        return;
    }
    mesh_.triangles.push_back(t);
}

TriangleMesh STLReader::Welder::finish() {
    std::vector<Slot>().swap(slots_);
    TriangleMesh out = std::move(mesh_);
    if (!skippedAny_) return out;
    // a skipped triangle may have left vertices no kept triangle uses
    std::vector<VertexIndex> number(out.positions.size(), -1);
    std::vector<Vec3> kept;
    kept.reserve(out.positions.size());
    for (auto& t : out.triangles) {
        for (VertexIndex& v : t) {
            if (number[size_t(v)] < 0) {
                number[size_t(v)] = VertexIndex(kept.size());
                kept.push_back(out.positions[size_t(v)]);
            }
            v = number[size_t(v)];
        }
    }
    out.positions = std::move(kept);
    return out;
}

}  // namespace glyptane
