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
constexpr double kWeldScale = 1000;  // keys in thousandths of a millimetre
constexpr float kLargestCoordinate = 1e9f;
// The recent table: the vertices of recently seen corners by their float bits, direct-mapped. A file's
// triangles mostly come in surface order, so a corner is usually seen again within a few thousand
// corners; this table (256 KiB) stays in the processor's cache where the main one, tens of MiB for a
// large file, does not.
constexpr size_t kRecentSlots = 16384;
// Triangles welded together by one flush (see Welder::flush).
constexpr size_t kBatchTriangles = 256;
constexpr VertexIndex kUnsettled = -1;

uint32_t headerCount(std::span<const uint8_t> bytes) {
    uint32_t n;
    std::memcpy(&n, bytes.data() + 80, 4);  // little-endian on every target we build for
    return n;
}

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// c x 1000 rounded to nearest (halves away from zero), clamped to the 32-bit range. The rounding is done
// by hand, as std::round is a library call on both targets and this runs for every new corner:
// truncating and then looking at the exact remainder gives std::round's result.
int32_t weldKey(float c) {
    const double k = double(c) * kWeldScale;
    if (!(k > double(INT32_MIN))) return INT32_MIN;  // below the range (or not a number)
    if (k >= double(INT32_MAX)) return INT32_MAX;
    auto r = int64_t(k);                // toward zero
    const double rest = k - double(r);  // exact, |k| being below 2^31
    if (rest >= 0.5) ++r;
    if (rest <= -0.5) --r;
    return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

// Finite and below 1e9 in magnitude (a NaN or an infinity fails the comparison).
bool usable(const Vec3& p) {
    return std::abs(p.x) < kLargestCoordinate && std::abs(p.y) < kLargestCoordinate &&
           std::abs(p.z) < kLargestCoordinate;
}

size_t hashKey(int32_t x, int32_t y, int32_t z) {
    uint64_t h = uint32_t(x) * 0x9E3779B97F4A7C15ULL;
    h ^= (uint64_t(uint32_t(y)) + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= (uint64_t(uint32_t(z)) + 0x165667B19E3779F9ULL) * 0x85EBCA77C2B2AE63ULL;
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
    if (bytes.size() >= kHeaderBytes &&
        uint64_t(bytes.size()) == kHeaderBytes + kRecordBytes * uint64_t(headerCount(bytes)))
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

namespace {

// The float bits of a corner, hashed for the recent table.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// 32-bit arithmetic: this runs for every corner, and the table is small.
size_t hashBits(uint32_t x, uint32_t y, uint32_t z) {
    const uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (z * 0xC2B2AE3Du);
    return size_t((h ^ (h >> 15)) & (kRecentSlots - 1));
}

}  // namespace

STLReader::Welder::Welder(int64_t estimatedTriangles) {
    const size_t triangles = size_t(std::clamp<int64_t>(estimatedTriangles, 0, kMaxReservedTriangles));
    mesh_.triangles.reserve(triangles);
    mesh_.positions.reserve(triangles / 2);
    size_t capacity = 1024;
    while (capacity < triangles) capacity *= 2;  // about two slots per expected vertex
    slots_.assign(capacity, Slot{0, 0, 0, -1});
    mask_ = capacity - 1;
    recent_.assign(kRecentSlots, Slot{0, 0, 0, -1});
    pending_.resize(3 * kBatchTriangles);
    corners_.resize(3 * kBatchTriangles);
}

void STLReader::Welder::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, 0, 0, -1});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.index < 0) continue;
        size_t at = hashKey(s.x, s.y, s.z) & mask_;
        while (slots_[at].index >= 0) at = (at + 1) & mask_;
        slots_[at] = s;
    }
}

VertexIndex STLReader::Welder::vertexFor(const Vec3& p, const Corner& corner) {
    size_t at = corner.hash & mask_;
    while (true) {
        const Slot& s = slots_[at];
        if (s.index < 0) break;
        if (s.x == corner.x && s.y == corner.y && s.z == corner.z) return s.index;
        at = (at + 1) & mask_;
    }
    const auto index = VertexIndex(mesh_.positions.size());
    slots_[at] = Slot{corner.x, corner.y, corner.z, index};
    mesh_.positions.push_back(p);
    if (mesh_.positions.size() * 2 > slots_.size()) grow();
    return index;
}

void STLReader::Welder::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    if (!usable(a) || !usable(b) || !usable(c)) {
        skippedAny_ = true;
        return;
    }
    Vec3* out = pending_.data() + 3 * pendingTriangles_;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    if (++pendingTriangles_ == kBatchTriangles) flush();
}

// Welds the pending triangles, with the same result as welding them one corner after another.
//
// A corner whose float bits the recent table holds is the vertex stored there: equal bits give equal
// keys. That settles most corners (a file's triangles share corners with their neighbours, written with
// the same bits) without making a key. The other corners get their key, and their slot in the main
// table is read once ahead: those reads do not depend on each other, so the processor overlaps their
// cache misses instead of waiting for each one in turn (wasm has no prefetch instruction; a plain read
// does the same there). A corner that repeats an unsettled corner of the same batch is marked as its
// copy, so it needs no key either. Then the unsettled corners are looked up or added in order, which
// numbers new vertices by first use as a one-by-one weld would.
void STLReader::Welder::flush() {
    const size_t n = 3 * pendingTriangles_;
    pendingTriangles_ = 0;
    uint32_t touched = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = pending_[i];
        Corner& corner = corners_[i];
        const int32_t bx = int32_t(bitsOf(p.x)), by = int32_t(bitsOf(p.y)), bz = int32_t(bitsOf(p.z));
        corner.recent = hashBits(uint32_t(bx), uint32_t(by), uint32_t(bz));
        Slot& recent = recent_[corner.recent];
        if (recent.index != -1 && recent.x == bx && recent.y == by && recent.z == bz) {
            corner.index = recent.index;  // a vertex, or (-2 - j) for a copy of unsettled corner j
            continue;
        }
        corner.x = weldKey(p.x);
        corner.y = weldKey(p.y);
        corner.z = weldKey(p.z);
        corner.hash = hashKey(corner.x, corner.y, corner.z);
        corner.index = kUnsettled;
        touched += uint32_t(slots_[corner.hash & mask_].index);
        recent = Slot{bx, by, bz, VertexIndex(-2 - int64_t(i))};
    }
    touched_ += touched;
    for (size_t i = 0; i < n; i += 3) {
        std::array<VertexIndex, 3> t;
        for (size_t k = 0; k < 3; ++k) {
            Corner& corner = corners_[i + k];
            if (corner.index == kUnsettled) {
                corner.index = vertexFor(pending_[i + k], corner);
                Slot& recent = recent_[corner.recent];
                if (recent.index == VertexIndex(-2 - int64_t(i + k))) recent.index = corner.index;
            } else if (corner.index < -1) {
                corner.index = corners_[size_t(-2 - int64_t(corner.index))].index;
            }
            t[k] = corner.index;
        }
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
            skippedAny_ = true;
            continue;
        }
        mesh_.triangles.push_back(t);
    }
}

TriangleMesh STLReader::Welder::finish() {
    flush();
    std::vector<Slot>().swap(slots_);
    std::vector<Slot>().swap(recent_);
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
