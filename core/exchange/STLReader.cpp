#include "core/exchange/STLReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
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
// corners; this table (256 KiB, each entry holding the bits it answers for, so a hit reads nothing
// else) stays in the processor's cache where the main one, tens of MiB for a large file, does not.
constexpr size_t kRecentSlots = 16384;
// Triangles welded together by one flush (see Welder::flush).
constexpr size_t kBatchTriangles = 256;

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

uint64_t hashKey(int32_t x, int32_t y, int32_t z) {
    uint64_t h = uint32_t(x) * 0x9E3779B97F4A7C15ULL;
    h ^= (uint64_t(uint32_t(y)) + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= (uint64_t(uint32_t(z)) + 0x165667B19E3779F9ULL) * 0x85EBCA77C2B2AE63ULL;
    h ^= h >> 29;
    return h;
}

uint64_t hashOf(const Vec3& p) {
    return hashKey(weldKey(p.x), weldKey(p.y), weldKey(p.z));
}

// Reads the triangles of a binary file into the welder.
std::optional<Failure> readBinary(std::span<const uint8_t> bytes, const ProgressSpan& progress,
                                  STLReader::Welder& welder) {
    if (bytes.size() < kHeaderBytes) return MessageError{"stl.tooShort", {}};
    const uint64_t n = headerCount(bytes);
    if (n == 0) return MessageError{"stl.noTriangles", {}};
    const uint64_t expected = kHeaderBytes + kRecordBytes * n;
    if (bytes.size() < expected)
        return MessageError{"stl.truncated", {std::to_string(expected), std::to_string(bytes.size())}};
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
    return std::nullopt;
}

// Reads the triangles of an ASCII file into the welder.
std::optional<Failure> readASCII(std::span<const uint8_t> bytes, const ProgressSpan& progress,
                                 STLReader::Welder& welder) {
    const std::string_view all = asText(bytes);
    std::string_view text = all, line, rest;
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
    return std::nullopt;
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
    const bool binary = isBinary(bytes);
    Welder welder(estimateTriangles(bytes));
    if (auto failure = binary ? readBinary(bytes, progress, welder) : readASCII(bytes, progress, welder))
        return std::move(*failure);
    return welder.finish();
}

Expected<Mesh> STLReader::readMesh(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    const bool binary = isBinary(bytes);
    Welder welder(estimateTriangles(bytes));
    if (auto failure = binary ? readBinary(bytes, progress, welder) : readASCII(bytes, progress, welder))
        return std::move(*failure);
    return welder.finishMesh();
}

// --- Welder ---

namespace {

// The float bits of a corner, hashed for the recent table.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A hash of a corner's float bits, for the recent table and for telling corners apart quickly; 32-bit
// arithmetic: this runs for every corner.
uint32_t hashBits(const Vec3& p) {
    const uint32_t h = (bitsOf(p.x) * 0x9E3779B1u) ^ (bitsOf(p.y) * 0x85EBCA77u) ^ (bitsOf(p.z) * 0xC2B2AE3Du);
    return h ^ (h >> 15);
}

}  // namespace

STLReader::Welder::Welder(int64_t estimatedTriangles) {
    const size_t triangles = size_t(std::clamp<int64_t>(estimatedTriangles, 0, kMaxReservedTriangles));
    corners_.reserve(3 * triangles);
    positions_.reserve(triangles / 2);
    size_t capacity = 1024;
    while (capacity < triangles) capacity *= 2;  // about two slots per expected vertex
    slots_.assign(capacity, Slot{0, -1});
    mask_ = capacity - 1;
    recent_.assign(kRecentSlots, Recent{0, 0, 0, 0});
    pending_.resize(3 * (kBatchTriangles + 1));
    settled_.resize(pending_.size());
    misses_.reserve(pending_.size());
}

void STLReader::Welder::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, -1});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.index < 0) continue;
        size_t at = size_t(hashOf(positions_[size_t(s.index)]) & mask_);
        while (slots_[at].index >= 0) at = (at + 1) & mask_;
        slots_[at] = s;
    }
}

VertexIndex STLReader::Welder::vertexFor(const Vec3& p, const Miss& miss) {
    size_t at = size_t(miss.hash & mask_);
    const auto tag = uint32_t(miss.hash >> 32);
    while (true) {
        const Slot& s = slots_[at];
        if (s.index < 0) break;
        if (s.tag == tag) {
            const Vec3& q = positions_[size_t(s.index)];
            if (weldKey(q.x) == miss.x && weldKey(q.y) == miss.y && weldKey(q.z) == miss.z) return s.index;
        }
        at = (at + 1) & mask_;
    }
    const auto index = VertexIndex(positions_.size());
    slots_[at] = Slot{tag, index};
    positions_.push_back(p);
    if (positions_.size() * 2 > slots_.size()) grow();
    return index;
}

void STLReader::Welder::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    if (!usable(a) || !usable(b) || !usable(c)) {
        skippedAny_ = true;
        return;
    }
    Vec3* out = pending_.data() + 3 * (pendingTriangles_ + 1);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    if (++pendingTriangles_ == kBatchTriangles) flush();
}

namespace {

// Bit for bit (so -0 is not 0: the two weld together, but only one of them is a vertex's first position).
bool sameBits(const Vec3& a, const Vec3& b) {
    return ((bitsOf(a.x) ^ bitsOf(b.x)) | (bitsOf(a.y) ^ bitsOf(b.y)) | (bitsOf(a.z) ^ bitsOf(b.z))) == 0;
}

}  // namespace

// Welds the pending triangles, with the same result as welding them one corner after another.
//
// Equal float bits give equal keys, so most corners are settled without making a key: a corner with the
// bits of one of the previous triangle's corners is that corner's vertex (in a strip of triangles, two
// corners out of three), and one whose bits the recent table holds is the vertex stored there (or the
// same as a miss before it in the batch). The others, the misses, get their key, and their slots in the
// main table are read in a loop of their own: those reads do not depend on each other, and with nothing
// else in the loop the processor keeps many of their cache misses in flight at once instead of a few
// (wasm has no prefetch instruction; a plain read does the same there). Then the misses are looked up or
// added in order, which numbers new vertices by first use as a one-by-one weld would.
void STLReader::Welder::flush() {
    const size_t triangles = pendingTriangles_;
    pendingTriangles_ = 0;
    misses_.clear();
    // the previous triangle's corners: their hashes (compared first) and where they are
    uint32_t previous[3] = {0, 0, 0};
    size_t before = 0;
    bool havePrevious = carried_;
    if (carried_)
        for (size_t k = 0; k < 3; ++k) previous[k] = hashBits(pending_[k]);
    for (size_t i = 3; i < 3 * (triangles + 1); i += 3, before += 3) {
        uint32_t hashes[3];
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = i + k;
            const Vec3& p = pending_[at];
            const uint32_t h = hashBits(p);
            hashes[k] = h;
            if (havePrevious) {
                size_t match = SIZE_MAX;
                if (h == previous[0] && sameBits(p, pending_[before]))
                    match = before;
                else if (h == previous[1] && sameBits(p, pending_[before + 1]))
                    match = before + 1;
                else if (h == previous[2] && sameBits(p, pending_[before + 2]))
                    match = before + 2;
                if (match != SIZE_MAX) {
                    settled_[at] = settled_[match];
                    continue;
                }
            }
            const uint32_t recent = h & (kRecentSlots - 1);
            Recent& seen = recent_[recent];
            if (seen.vertex != 0 && ((seen.x ^ bitsOf(p.x)) | (seen.y ^ bitsOf(p.y)) | (seen.z ^ bitsOf(p.z))) == 0) {
                settled_[at] = seen.vertex > 0 ? seen.vertex - 1 : seen.vertex;
                continue;
            }
            Miss miss;
            miss.x = weldKey(p.x);
            miss.y = weldKey(p.y);
            miss.z = weldKey(p.z);
            miss.corner = uint32_t(at);
            miss.hash = hashKey(miss.x, miss.y, miss.z);
            miss.recent = recent;
            const auto m = int32_t(misses_.size());
            misses_.push_back(miss);
            settled_[at] = -1 - m;
            seen = Recent{bitsOf(p.x), bitsOf(p.y), bitsOf(p.z), -1 - m};
        }
        previous[0] = hashes[0], previous[1] = hashes[1], previous[2] = hashes[2];
        havePrevious = true;
    }
    uint32_t touched = 0;
    for (const Miss& miss : misses_) touched += uint32_t(slots_[size_t(miss.hash & mask_)].index);
    touched_ += touched;
    for (size_t m = 0; m < misses_.size(); ++m) {
        Miss& miss = misses_[m];
        miss.index = vertexFor(pending_[miss.corner], miss);
        Recent& recent = recent_[miss.recent];
        if (recent.vertex == -1 - int32_t(m)) recent.vertex = miss.index + 1;
    }
    for (size_t i = 3; i < 3 * (triangles + 1); i += 3) {
        VertexIndex t[3];
        for (size_t k = 0; k < 3; ++k) {
            int32_t& v = settled_[i + k];
            if (v < 0) v = misses_[size_t(-1 - v)].index;
            t[k] = v;
        }
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
            skippedAny_ = true;
            continue;
        }
        corners_.insert(corners_.end(), t, t + 3);
    }
    // the last triangle, for the next batch's first
    if (triangles > 0) {
        const size_t last = 3 * triangles;
        for (size_t k = 0; k < 3; ++k) {
            pending_[k] = pending_[last + k];
            settled_[k] = settled_[last + k];
        }
        carried_ = true;
    }
}

void STLReader::Welder::close() {
    flush();
    std::vector<Slot>().swap(slots_);
    std::vector<Recent>().swap(recent_);
    if (!skippedAny_) return;
    // a skipped triangle may have left vertices no kept triangle uses
    std::vector<VertexIndex> number(positions_.size(), -1);
    std::vector<Vec3> kept;
    kept.reserve(positions_.size());
    for (VertexIndex& v : corners_) {
        if (number[size_t(v)] < 0) {
            number[size_t(v)] = VertexIndex(kept.size());
            kept.push_back(positions_[size_t(v)]);
        }
        v = number[size_t(v)];
    }
    positions_ = std::move(kept);
}

TriangleMesh STLReader::Welder::finish() {
    close();
    TriangleMesh out;
    out.positions = std::move(positions_);
    out.triangles.resize(corners_.size() / 3);
    static_assert(sizeof(std::array<VertexIndex, 3>) == 3 * sizeof(VertexIndex));
    if (!corners_.empty()) std::memcpy(out.triangles.data(), corners_.data(), corners_.size() * sizeof(VertexIndex));
    corners_ = {};
    return out;
}

Mesh STLReader::Welder::finishMesh() {
    close();
    return Mesh(std::move(positions_), FaceList::uniform(std::move(corners_), 3));
}

}  // namespace glyptane
