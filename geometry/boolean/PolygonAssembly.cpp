/*
 * Turns a loose list of polygons into one triangle mesh. Points are welded to shared vertex
 * indices, the resulting loops are cleaned, vertices lying on open edges are inserted into them,
 * and the loops are then cut into triangles whose slivers are collapsed or flipped away. All
 * stages refer to the welder's vertex array by index; positions stay fixed until the sliver stage,
 * which may move them. Unused vertices are dropped and positions rounded to float at the very end,
 * so the geometry before that is computed in double precision.
 */
#include "geometry/boolean/PolygonAssembly.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "geometry/boolean/FlatMap.h"

namespace glyptane {

namespace {

using Loop = std::vector<int32_t>;

// An upper limit; the passes stop earlier when one of them inserts nothing.
constexpr int kTJunctionPasses = 4;
constexpr int kSliverPasses = 12;
constexpr double kSliverArea = 2e-6;        // mm^2: a triangle smaller than this is a sliver
constexpr double kShortEdge2 = 1e-8;        // (1e-4 mm)^2: an edge shorter than this is collapsed
constexpr double kConvexScore = 1e-6;       // an ear corner must turn at least this much

// Holds the bit patterns of a point's coordinates. 0.0 and -0.0 are different keys, but the
// distance search still welds them.
struct PointKey {
    uint64_t x, y, z;
    friend bool operator==(const PointKey&, const PointKey&) = default;
};
struct PointKeyHash {
    uint64_t operator()(const PointKey& k) const { return k.x ^ mixBits(k.y ^ mixBits(k.z)); }
};
// The integer coordinates of a grid cell in the Welder.
struct CellKey {
    int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};
struct CellKeyHash {
    uint64_t operator()(const CellKey& k) const {
        return uint64_t(k.x) * 0x9E3779B97F4A7C15ULL ^ uint64_t(k.y) * 0xC2B2AE3D27D4EB4FULL ^
               uint64_t(k.z) * 0x165667B19E3779F9ULL;
    }
};

bool finite(Vec3d p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// --- 1. weld ---

class Welder {
public:
    // A cell is 16 times as wide as the tolerance, so the search box of p plus or minus tol meets
    // at most two cells per axis, and usually a single cell in all.
    Welder(double tol, size_t expected)
        : tol_(tol), tol2_(tol * tol), cell_(16 * tol), exact_(expected), cells_(expected) {
        vertices.reserve(expected);
        next_.reserve(expected);
    }

    // Returns the first vertex found within tol of p, not the nearest one, or adds p as a new
    // vertex. A vertex keeps the position of the point that created it, so the result depends on
    // the order in which points arrive.
    int32_t index(Vec3d p) {
        const PointKey exact{std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y), std::bit_cast<uint64_t>(p.z)};
        // Repeated points, bit for bit the same, skip the cell search.
        if (const int32_t* found = exact_.find(exact)) return *found;
        int32_t result = -1;
        const CellKey lo = cellOf(p - Vec3d{tol_, tol_, tol_}), hi = cellOf(p + Vec3d{tol_, tol_, tol_});
        for (int64_t x = lo.x; x <= hi.x && result < 0; ++x)
            for (int64_t y = lo.y; y <= hi.y && result < 0; ++y)
                for (int64_t z = lo.z; z <= hi.z && result < 0; ++z) {
                    const auto* cell = cells_.find({x, y, z});
                    for (int32_t v = cell ? cell->first : -1; v >= 0; v = next_[size_t(v)]) {
                        const Vec3d d = vertices[size_t(v)] - p;
                        if (dot(d, d) <= tol2_) {
                            result = v;
                            break;
                        }
                    }
                }
        if (result < 0) {
            // vertices and next_ grow together: next_[v] links v to the following vertex of its
            // cell, and -1 ends the chain.
            result = int32_t(vertices.size());
            vertices.push_back(p);
            next_.push_back(-1);
            // appended at the cell's tail: cells are searched in insertion order
            auto [cell, inserted] = cells_.insert(cellOf(p), {result, result});
            // A new cell already has this vertex as both first and last; otherwise it is linked
            // behind the old tail.
            if (!inserted) {
                next_[size_t(cell->second)] = result;
                cell->second = result;
            }
        }
        // Stored for welded points too, so that the same position takes the shortcut next time.
        exact_.insert(exact, result);
        return result;
    }

    std::vector<Vec3d> vertices;

private:
    CellKey cellOf(Vec3d p) const {
        // far-away points share clamped cells: slower, never wrong (the distance test decides)
        auto c = [this](double v) { return int64_t(std::clamp(std::floor(v / cell_), -1e15, 1e15)); };
        return {c(p.x), c(p.y), c(p.z)};
    }
    double tol_, tol2_, cell_;
    FlatMap<PointKey, int32_t, PointKeyHash> exact_;
    FlatMap<CellKey, std::pair<int32_t, int32_t>, CellKeyHash> cells_;  // first and last vertex of a cell
    std::vector<int32_t> next_;                                          // the next vertex in its cell
};

// --- 2. clean ---

// Removes repeated neighbours and spikes until none is left; true when anything changed.
bool removeRepeatsAndSpikes(Loop& loop) {
    // Removing a spike can bring equal neighbours together or expose another spike, so both steps
    // repeat until a round changes nothing.
    bool changedAny = false;
    for (bool changed = true; changed;) {
        changed = false;
        // an index equal to the next one (cyclically)
        size_t out = 0;
        for (size_t i = 0; i < loop.size(); ++i)
            if (out == 0 || loop[out - 1] != loop[i]) loop[out++] = loop[i];
        if (out != loop.size()) changed = true;
        loop.resize(out);
        // The first and last corners are neighbours as well, which the linear scan above does not
        // see.
        while (loop.size() > 1 && loop.back() == loop.front()) {
            loop.pop_back();
            changed = true;
        }
        // a spike a, b, a: b and the following a go
        const size_t n = loop.size();
        if (n >= 3) {
            for (size_t i = 0; i < n; ++i) {
                const size_t prev = (i + n - 1) % n, next = (i + 1) % n;
                if (loop[prev] != loop[next]) continue;
                if (next > i) {
                    // In 1, 2, 3, 2, 4 the spike is at the 3; erasing it and the following 2
                    // leaves 1, 2, 4.
                    loop.erase(loop.begin() + std::ptrdiff_t(i), loop.begin() + std::ptrdiff_t(i) + 2);
                } else {  // i is last, the duplicate is the first
                    // In 2, 4, 5, 2, 7 the spike is the last corner, 7; it goes together with the
                    // first 2, leaving 4, 5, 2.
                    loop.pop_back();
                    loop.erase(loop.begin());
                }
                changed = true;
                // The erase has made n and the positions stale, so the scan starts again in the
                // next round.
                break;
            }
        }
        changedAny = changedAny || changed;
    }
    return changedAny;
}

// The first index occurring twice: its two positions, or (0, 0) when every index is distinct.
std::pair<size_t, size_t> firstRepeat(const Loop& l) {
    // Short loops are compared pair by pair without a table. Both ways return the repeat whose
    // second position comes first.
    if (l.size() <= 32) {
        for (size_t j = 1; j < l.size(); ++j)
            for (size_t i = 0; i < j; ++i)
                if (l[i] == l[j]) return {i, j};
        return {0, 0};
    }
    FlatMap<uint64_t, int32_t> seen(l.size());
    for (size_t j = 0; j < l.size(); ++j) {
        auto [at, inserted] = seen.insert(uint64_t(uint32_t(l[j])), int32_t(j));
        if (!inserted) return {size_t(*at), j};
    }
    // A real repeat has a second position of at least 1, so 0 is free to mean that there is none.
    return {0, 0};
}

// Too thin to keep: twice its area at most tol times its longest edge.
bool isSliverLoop(const Loop& l, const std::vector<Vec3d>& v, double tol) {
    Vec3d area;
    double longest2 = 0;
    // Measuring from a corner of the loop keeps the cross products small when the shape lies far
    // from the origin.
    const Vec3d v0 = v[size_t(l[0])];
    for (size_t i = 0; i < l.size(); ++i) {
        const Vec3d p = v[size_t(l[i])], q = v[size_t(l[(i + 1) % l.size()])];
        area += cross(p - v0, q - v0);
        longest2 = std::max(longest2, dot(q - p, q - p));
    }
    // The summed vector is twice the area. For a triangle with a longest edge of 10 mm this
    // compares 10 times its height with 10 times tol, so the height has to exceed tol.
    return length(area) <= tol * std::sqrt(longest2);
}

// Cleans a loop and appends what is left of it (none, one or several loops) to out.
void cleanLoop(Loop loop, const std::vector<Vec3d>& v, double tol, std::vector<Loop>& out) {
    removeRepeatsAndSpikes(loop);
    if (loop.size() < 3) return;
    auto [first, second] = firstRepeat(loop);
    if (second == 0) {  // the usual case: nothing to cut
        if (!isSliverLoop(loop, v, tol)) out.push_back(std::move(loop));
        return;
    }
    // a loop touching itself is cut at the two occurrences, and each part is cleaned again
    Loop a(loop.begin() + std::ptrdiff_t(first), loop.begin() + std::ptrdiff_t(second));
    // The loop 1, 2, 3, 4, 2, 5 repeats at positions 1 and 4 and is cut into 2, 3, 4 and 2, 5, 1.
    // Each part keeps one copy of the shared vertex and is shorter than the whole, so the
    // recursion ends.
    Loop b(loop.begin() + std::ptrdiff_t(second), loop.end());
    b.insert(b.end(), loop.begin(), loop.begin() + std::ptrdiff_t(first));
    cleanLoop(std::move(a), v, tol, out);
    cleanLoop(std::move(b), v, tol, out);
}

// --- 3. T-junctions ---

// One pass; false when nothing was inserted.
bool repairTJunctionPass(std::vector<Loop>& loops, const std::vector<Vec3d>& v, double tol) {
    // directed edges by their start vertex, in compressed rows
    std::vector<uint32_t> start(v.size() + 1, 0);
    for (const Loop& l : loops)
        for (int32_t u : l) ++start[size_t(u) + 1];
    for (size_t i = 0; i < v.size(); ++i) start[i + 1] += start[i];
    std::vector<int32_t> ends(start.back());
    {
        // A moving copy of the row starts: each entry written advances its row, while start itself
        // stays intact for hasEdge.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const Loop& l : loops)
            for (size_t i = 0; i < l.size(); ++i) ends[fill[size_t(l[i])]++] = l[(i + 1) % l.size()];
    }
    auto hasEdge = [&](int32_t from, int32_t to) {
        for (uint32_t k = start[size_t(from)]; k < start[size_t(from) + 1]; ++k)
            if (ends[k] == to) return true;
        return false;
    };
    std::vector<std::pair<int32_t, int32_t>> openPairs;
    FlatMap<uint64_t, uint8_t> pairSeen;
    std::vector<int32_t> candidates;
    for (const Loop& l : loops)
        for (size_t i = 0; i < l.size(); ++i) {
            const int32_t u = l[i], w = l[(i + 1) % l.size()];
            // An edge is open when no loop runs along it in reverse. How often it is used does not
            // matter here.
            if (hasEdge(w, u)) continue;
            candidates.push_back(u);
            candidates.push_back(w);
            const int32_t a = std::min(u, w), b = std::max(u, w);
            // The set keeps each undirected pair once, and openPairs keeps them in loop order
            // rather than slot order.
            if (pairSeen.insert(pairKey(a, b), 0).second) openPairs.push_back({a, b});
        }
    if (openPairs.empty()) return false;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // Sorted by x for the binary search below; the stable sort leaves equal x in index order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int32_t a, int32_t b) { return v[size_t(a)].x < v[size_t(b)].x; });

    struct Record {
        uint64_t pair;
        double t;
        int32_t vertex;
    };
    const double tol2 = tol * tol;
    std::vector<Record> records;
    for (auto [a, b] : openPairs) {
        const Vec3d A = v[size_t(a)], B = v[size_t(b)], d = B - A;
        const double len2 = dot(d, d);
        // Skips edges without length, as well as NaN, before dividing by len2.
        if (!(len2 > 0)) continue;
        const double lo = std::min(A.x, B.x) - tol, hi = std::max(A.x, B.x) + tol;
        auto it = std::lower_bound(candidates.begin(), candidates.end(), lo,
                                   [&](int32_t c, double x) { return v[size_t(c)].x < x; });
        for (; it != candidates.end() && v[size_t(*it)].x <= hi; ++it) {
            const int32_t c = *it;
            if (c == a || c == b) continue;
            const Vec3d V = v[size_t(c)];
            const double t = dot(V - A, d) / len2;
            if (!(t > 0 && t < 1)) continue;
            // A vertex within tol of an end is left out, since inserting it would create an edge
            // no longer than the tolerance.
            if (dot(V - A, V - A) <= tol2 || dot(V - B, V - B) <= tol2) continue;
            const Vec3d off = A + d * t - V;
            if (dot(off, off) <= tol2) records.push_back({pairKey(a, b), t, c});
        }
    }
    if (records.empty()) return false;
    // Groups the records by pair and orders them from the smaller index to the larger.
    std::sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
        return x.pair != y.pair ? x.pair < y.pair : x.t != y.t ? x.t < y.t : x.vertex < y.vertex;
    });
    FlatMap<uint64_t, std::pair<uint32_t, uint32_t>> ranges(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        auto [range, inserted] = ranges.insert(records[r].pair, {uint32_t(r), uint32_t(r)});
        // Extends the half-open range of the pair over this record, which works because equal
        // pairs are adjacent.
        range->second = uint32_t(r + 1);
    }

    std::vector<Loop> result;
    result.reserve(loops.size());
    for (Loop& l : loops) {
        bool touched = false;
        for (size_t i = 0; i < l.size() && !touched; ++i) {
            const int32_t u = l[i], w = l[(i + 1) % l.size()];
            touched = ranges.contains(pairKey(std::min(u, w), std::max(u, w)));
        }
        // Loops without a record are moved over as they are; cleaning is needed only where corners
        // were added.
        if (!touched) {
            result.push_back(std::move(l));
            continue;
        }
        Loop grown;
        for (size_t i = 0; i < l.size(); ++i) {
            const int32_t u = l[i], w = l[(i + 1) % l.size()];
            grown.push_back(u);
            const auto* range = ranges.find(pairKey(std::min(u, w), std::max(u, w)));
            if (!range) continue;
            // The records run from the smaller index to the larger, so a loop going the other way
            // inserts them backwards. Both sides of the edge then get matching pieces in opposite
            // directions.
            if (u < w)
                for (uint32_t r = range->first; r < range->second; ++r) grown.push_back(records[r].vertex);
            else
                for (uint32_t r = range->second; r-- > range->first;) grown.push_back(records[r].vertex);
        }
        // An inserted vertex may already belong to the loop, which then touches itself or has a
        // spike. Cleaning can split or drop the loop and thereby open other edges, which the next
        // pass looks at.
        cleanLoop(std::move(grown), v, tol, result);
    }
    loops = std::move(result);
    return true;
}

// --- 4. ear clipping ---

void clipEars(const Loop& loop, const std::vector<Vec3d>& v, std::vector<std::array<int32_t, 3>>& triangles) {
    // A triangle has nothing to cut and keeps its winding and first corner.
    if (loop.size() == 3) {
        triangles.push_back({loop[0], loop[1], loop[2]});
        return;
    }
    Loop l = loop;
    Vec3d n;
    // The cross products of successive corners add up to twice the area vector, so n points to the
    // side from which the loop runs anticlockwise.
    for (size_t i = 0; i < l.size(); ++i) n += cross(v[size_t(l[i])], v[size_t(l[(i + 1) % l.size()])]);
    n = normalizedOrZero(n);
    // Twice the signed ear area divided by the squared base from prev to next: positive at a
    // convex corner, negative at a reflex one, and independent of scale. A right angle with legs
    // of 1 scores 1 / 2 = 0.5, while a flat ear of base 1 and height 0.01 scores 0.01.
    auto score = [&](int32_t prev, int32_t cur, int32_t next) {
        const Vec3d p = v[size_t(prev)], c = v[size_t(cur)], q = v[size_t(next)];
        const double base2 = dot(q - p, q - p);
        if (base2 == 0) return 0.0;
        return dot(cross(c - p, q - c), n) / base2;
    };
    std::vector<double> scores(l.size());
    // Cyclic access. The second modulo is needed because the remainder of a negative number is
    // negative in C++.
    auto at = [&](size_t i, std::ptrdiff_t k) {
        const auto m = std::ptrdiff_t(l.size());
        return l[size_t(((std::ptrdiff_t(i) + k) % m + m) % m)];
    };
    for (size_t i = 0; i < l.size(); ++i) scores[i] = score(at(i, -1), l[i], at(i, 1));

    // Each round emits one triangle and removes one corner, so a loop of m corners gives m - 2
    // triangles.
    while (l.size() > 3) {
        const size_t m = l.size();
        int convexCount = 0;
        for (double s : scores) convexCount += s > kConvexScore;
        // Three candidates by strictness: a full ear, a merely convex corner, and the highest
        // score of all. Ties go to the lower position because the comparisons are strict.
        std::ptrdiff_t bestEar = -1, bestConvex = -1, bestAny = -1;
        for (size_t i = 0; i < m; ++i) {
            const double s = scores[i];
            if (bestAny < 0 || s > scores[size_t(bestAny)]) bestAny = std::ptrdiff_t(i);
            if (!(s > kConvexScore)) continue;
            if (bestConvex < 0 || s > scores[size_t(bestConvex)]) bestConvex = std::ptrdiff_t(i);
            // A corner that cannot beat the best ear so far is skipped before the costlier tests.
            if (bestEar >= 0 && !(s > scores[size_t(bestEar)])) continue;
            const size_t ip = (i + m - 1) % m, in = (i + 1) % m;
            const int32_t prev = l[ip], cur = l[i], next = l[in];
            // convex corners left once cur is gone, with prev and next re-scored
            const double newPrev = score(at(ip, -1), prev, next), newNext = score(prev, next, at(in, 1));
            // Takes cur and the old states of its neighbours out of the count and adds their new
            // states. In a convex quad this gives 4 - 1 - 2 + 2 = 3, which passes; with fewer than
            // three convex corners the rest would not be a proper polygon.
            const int left = convexCount - 1 - (scores[ip] > kConvexScore) - (scores[in] > kConvexScore) +
                             (newPrev > kConvexScore) + (newNext > kConvexScore);
            if (left < 3) continue;
            const Vec3d P = v[size_t(prev)], C = v[size_t(cur)], N = v[size_t(next)];
            bool blocked = false;
            for (size_t k = 0; k < m && !blocked; ++k) {
                const int32_t o = l[k];
                if (o == prev || o == cur || o == next) continue;
                const Vec3d V = v[size_t(o)];
                // Only a vertex strictly inside the ear blocks it; one lying on its border does
                // not.
                blocked = dot(n, cross(C - P, V - P)) > 0 && dot(n, cross(N - C, V - C)) > 0 &&
                          dot(n, cross(P - N, V - N)) > 0;
            }
            if (!blocked) bestEar = std::ptrdiff_t(i);
        }
        // Falling back to a weaker candidate ensures that every round removes a corner, even in
        // loops that have no proper ear.
        const size_t pick = size_t(bestEar >= 0 ? bestEar : bestConvex >= 0 ? bestConvex : bestAny);
        const size_t ip = (pick + m - 1) % m, in = (pick + 1) % m;
        triangles.push_back({l[ip], l[pick], l[in]});
        l.erase(l.begin() + std::ptrdiff_t(pick));
        scores.erase(scores.begin() + std::ptrdiff_t(pick));
        const size_t mm = l.size();
        // After the erase the former next corner sits at pick. Removing position 4 of 5 leaves
        // four corners with the neighbours at 3 and 0. Only these two have new neighbours, so the
        // other scores remain valid.
        const size_t newPrev = (pick + mm - 1) % mm, newNext = pick % mm;
        scores[newPrev] = score(at(newPrev, -1), l[newPrev], at(newPrev, 1));
        scores[newNext] = score(at(newNext, -1), l[newNext], at(newNext, 1));
    }
    triangles.push_back({l[0], l[1], l[2]});
}

// --- 5. slivers ---

// Triangles around each vertex are listed once per pass (compressed rows). Within a pass every
// operation marks all vertices of the triangles it changes as touched and never starts at a touched
// vertex, so the lists it reads (those of untouched vertices) are still exact.
class SliverRemover {
public:
    // Holds references, so vertices and triangles are edited in the caller's arrays, which must
    // outlive this object.
    SliverRemover(std::vector<Vec3d>& v, std::vector<std::array<int32_t, 3>>& t) : v_(v), tris_(t) {}

    void run() {
        alive_.assign(tris_.size(), 1);
        for (int pass = 0; pass < kSliverPasses; ++pass) {
            bool anyBad = false;
            for (size_t t = 0; t < tris_.size() && !anyBad; ++t) anyBad = alive_[t] && isBad(t);
            if (!anyBad) break;
            // Rebuilt in every pass, since the previous one changed triangles and left its lists
            // out of date.
            index();
            touched_.assign(v_.size(), 0);
            bool changed = false;
            for (size_t t = 0; t < tris_.size(); ++t) {
                // Tested again here because an earlier treatment in this pass may have removed or
                // altered the triangle.
                if (!alive_[t] || !isBad(t)) continue;
                const auto& c = tris_[t];
                // A bad triangle next to a change waits for a later pass with fresh lists.
                if (touched_[size_t(c[0])] || touched_[size_t(c[1])] || touched_[size_t(c[2])]) continue;
                // treat comes first in the expression; the other way round, the short circuit
                // would skip every treatment after the first success.
                changed = treat(t) || changed;
            }
            // Without a change the next pass would meet the same refusals.
            if (!changed) break;
        }
        // Dead triangles were only marked until now, so that triangle numbers stayed valid; the
        // survivors close up in their old order.
        size_t out = 0;
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t]) tris_[out++] = tris_[t];
        tris_.resize(out);
    }

private:
    Vec3d crossOf(const std::array<int32_t, 3>& c) const {
        return cross(v_[size_t(c[1])] - v_[size_t(c[0])], v_[size_t(c[2])] - v_[size_t(c[0])]);
    }
    // Edge e runs from corner e to corner e + 1, cyclically; treat, collapse and flip rely on this
    // numbering.
    double edge2(const std::array<int32_t, 3>& c, int e) const {
        const Vec3d d = v_[size_t(c[size_t((e + 1) % 3)])] - v_[size_t(c[size_t(e)])];
        return dot(d, d);
    }
    bool isBad(size_t t) const {
        const auto& c = tris_[t];
        if (0.5 * length(crossOf(c)) < kSliverArea) return true;
        return edge2(c, 0) < kShortEdge2 || edge2(c, 1) < kShortEdge2 || edge2(c, 2) < kShortEdge2;
    }

    // Lists the live triangles of each vertex in rows, by counting, summing and filling. Later
    // changes in the pass are not entered, which is why readers check alive_ and touched_.
    void index() {
        start_.assign(v_.size() + 1, 0);
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t])
                for (int32_t x : tris_[t]) ++start_[size_t(x) + 1];
        for (size_t i = 0; i < v_.size(); ++i) start_[i + 1] += start_[i];
        around_.resize(start_.back());
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t])
                for (int32_t x : tris_[t]) around_[fill[size_t(x)]++] = int32_t(t);
    }
    std::span<const int32_t> trianglesAt(int32_t vertex) const {
        return {around_.data() + start_[size_t(vertex)], start_[size_t(vertex) + 1] - start_[size_t(vertex)]};
    }
    // The live triangle holding the directed edge from -> to, or -1.
    int32_t across(int32_t from, int32_t to) const {
        for (int32_t t : trianglesAt(from)) {
            if (!alive_[size_t(t)]) continue;
            const auto& c = tris_[size_t(t)];
            for (size_t k = 0; k < 3; ++k)
                if (c[k] == from && c[(k + 1) % 3] == to) return t;
        }
        return -1;
    }
    bool hasEdge(int32_t a, int32_t b) const {
        for (int32_t t : trianglesAt(a)) {
            if (!alive_[size_t(t)]) continue;
            const auto& c = tris_[size_t(t)];
            if (c[0] == b || c[1] == b || c[2] == b) return true;
        }
        return false;
    }
    // Gives -1 when the triangle has no corner besides a and b.
    static int32_t thirdOf(const std::array<int32_t, 3>& c, int32_t a, int32_t b) {
        for (int32_t x : c)
            if (x != a && x != b) return x;
        return -1;
    }
    void neighbours(int32_t vertex, std::vector<int32_t>& out) const {
        out.clear();
        for (int32_t t : trianglesAt(vertex)) {
            if (!alive_[size_t(t)]) continue;
            for (int32_t x : tris_[size_t(t)])
                if (x != vertex) out.push_back(x);
        }
        // collapse needs sorted lists without duplicates for its set intersection.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    bool treat(size_t t) {
        const auto c = tris_[t];
        const double len2[3] = {edge2(c, 0), edge2(c, 1), edge2(c, 2)};
        int shortest = 0, longest = 0;
        for (int e = 1; e < 3; ++e) {
            if (len2[e] < len2[shortest]) shortest = e;
            if (len2[e] > len2[longest]) longest = e;
        }
        const double area = 0.5 * length(crossOf(c));
        const double shortLength = std::sqrt(len2[shortest]);
        // An edge under 1e-4 mm is collapsed whatever the area, while one under 0.01 mm is
        // collapsed only in a sliver. If the collapse is refused, a sliver still gets the chance
        // of a flip.
        if (shortLength < 1e-4 || (area < kSliverArea && shortLength < 0.01)) {
            if (collapse(t, c[size_t(shortest)], c[size_t((shortest + 1) % 3)])) return true;
        }
        // A sliver without a usable short edge is flat along its longest edge, so that is the edge
        // to replace.
        if (area < kSliverArea) return flip(t, longest);
        return false;
    }

    // Merges w into u at their midpoint and removes the two triangles on the edge. All checks come
    // before the first write, so a refusal leaves the mesh as it was.
    bool collapse(size_t t, int32_t u, int32_t w) {
        const int32_t other = across(w, u);
        // An edge without a triangle on its other side is left alone.
        if (other < 0) return false;
        const int32_t oppositeHere = thirdOf(tris_[t], u, w), oppositeThere = thirdOf(tris_[size_t(other)], u, w);
        if (oppositeHere < 0 || oppositeThere < 0 || oppositeHere == oppositeThere) return false;
        neighbours(u, nu_);
        neighbours(w, nw_);
        common_.clear();
        std::set_intersection(nu_.begin(), nu_.end(), nw_.begin(), nw_.end(), std::back_inserter(common_));
        // The ends may share just the two corners opposite the edge. With a further common
        // neighbour, the merge would lay two separate edges on top of each other and give one edge
        // more than two triangles.
        if (common_.size() != 2 || common_[0] != std::min(oppositeHere, oppositeThere) ||
            common_[1] != std::max(oppositeHere, oppositeThere))
            return false;
        // The collapse changes the triangles around u and w, so their other corners must be
        // untouched as well.
        for (int32_t x : nu_)
            if (touched_[size_t(x)]) return false;
        for (int32_t x : nw_)
            if (touched_[size_t(x)]) return false;

        const Vec3d mid = (v_[size_t(u)] + v_[size_t(w)]) * 0.5;
        // Tries the midpoint on each remaining triangle around the vertex: its normal must not
        // turn by 90 degrees or more, and its area must not fall below 1e-12. Since crossOf reads
        // the current positions, v_ may change only after both calls.
        auto keepsShape = [&](int32_t vertex) {
            for (int32_t s : trianglesAt(vertex)) {
                if (!alive_[size_t(s)] || size_t(s) == t || s == other) continue;
                std::array<Vec3d, 3> moved;
                for (size_t k = 0; k < 3; ++k) {
                    const int32_t x = tris_[size_t(s)][k];
                    moved[k] = (x == u || x == w) ? mid : v_[size_t(x)];
                }
                const Vec3d after = cross(moved[1] - moved[0], moved[2] - moved[0]);
                if (!(dot(after, crossOf(tris_[size_t(s)])) > 0) || 0.5 * length(after) < 1e-12) return false;
            }
            return true;
        };
        if (!keepsShape(u) || !keepsShape(w)) return false;

        // The position w stays in the array unreferenced, so the other indices do not shift.
        v_[size_t(u)] = mid;
        for (int32_t s : trianglesAt(w))
            for (auto& x : tris_[size_t(s)])
                if (x == w) x = u;
        alive_[t] = 0;
        alive_[size_t(other)] = 0;
        // Marks both ends and all their neighbours, since their lists in around_ no longer match
        // the triangles.
        touched_[size_t(u)] = touched_[size_t(w)] = 1;
        for (int32_t x : nu_) touched_[size_t(x)] = 1;
        for (int32_t x : nw_) touched_[size_t(x)] = 1;
        return true;
    }

    // Replaces the longest edge a b by the edge from far to d, the corner across it. The number of
    // triangles stays the same.
    bool flip(size_t t, int longest) {
        const auto c = tris_[t];
        const int32_t a = c[size_t(longest)], b = c[size_t((longest + 1) % 3)], far = c[size_t((longest + 2) % 3)];
        const int32_t other = across(b, a);
        if (other < 0) return false;
        const int32_t d = thirdOf(tris_[size_t(other)], a, b);
        if (d < 0 || d == far || touched_[size_t(d)]) return false;
        // If far and d are already joined, the flip would put more than two triangles on that
        // edge.
        if (hasEdge(far, d)) return false;
        // The sum of both normals is dominated by the larger triangle, so the sliver's unreliable
        // normal hardly counts. Both new triangles must face the same way as the sum.
        const Vec3d before = crossOf(c) + crossOf(tris_[size_t(other)]);
        // Keeps the outer directed edges b far, far a, a d and d b, so the neighbouring triangles
        // still find their reverses.
        const std::array<int32_t, 3> first{far, a, d}, second{far, d, b};
        if (!(dot(crossOf(first), before) > 0) || !(dot(crossOf(second), before) > 0)) return false;
        tris_[t] = first;
        tris_[size_t(other)] = second;
        touched_[size_t(a)] = touched_[size_t(b)] = touched_[size_t(far)] = touched_[size_t(d)] = 1;
        return true;
    }

    std::vector<Vec3d>& v_;
    std::vector<std::array<int32_t, 3>>& tris_;
    // alive_ has one entry per triangle and touched_ one per vertex.
    std::vector<uint8_t> alive_, touched_;
    std::vector<uint32_t> start_;
    std::vector<int32_t> around_;
    // Scratch lists of collapse, kept as members to reuse their memory.
    std::vector<int32_t> nu_, nw_, common_;
};

}  // namespace

std::optional<Mesh> assemblePolygons(const PolygonList& polygons, double tol, bool smoothShading,
                                     ProgressRange& progress) {
    Welder welder(tol, polygons.points.size() / 2 + 16);
    std::vector<Loop> loops;
    loops.reserve(polygons.size());
    for (size_t i = 0; i < polygons.size(); ++i) {
        const uint32_t begin = polygons.offsets[i], end = polygons.offsets[i + 1];
        bool ok = true;
        for (uint32_t k = begin; k < end && ok; ++k) ok = finite(polygons.points[k]);
        // The whole polygon is skipped before any of its points reaches the welder. The gap it
        // leaves is not closed here.
        if (!ok) continue;
        Loop loop;
        loop.reserve(end - begin);
        for (uint32_t k = begin; k < end; ++k) loop.push_back(welder.index(polygons.points[k]));
        cleanLoop(std::move(loop), welder.vertices, tol, loops);
    }
    // The welder takes no more points from here on, so the sliver stage may move its vertices
    // without upsetting the welder's cells.
    std::vector<Vec3d>& v = welder.vertices;

    for (int pass = 0; pass < kTJunctionPasses; ++pass) {
        const bool inserted = repairTJunctionPass(loops, v, tol);
        // Reported after each pass, including the last; a refusal abandons the assembly without a
        // mesh.
        if (!progress.report(0.9)) return std::nullopt;
        if (!inserted) break;
    }

    std::vector<std::array<int32_t, 3>> triangles;
    triangles.reserve(loops.size() * 2);
    for (const Loop& l : loops) clipEars(l, v, triangles);

    SliverRemover(v, triangles).run();

    // Dropped loops and collapsed edges leave vertices that no triangle uses.
    std::vector<bool> used(v.size(), false);
    for (const auto& t : triangles)
        for (int32_t x : t) used[size_t(x)] = true;
    std::vector<int32_t> renumber(v.size(), -1);
    std::vector<Vec3> positions;
    for (size_t i = 0; i < v.size(); ++i)
        if (used[i]) {
            // Numbers the used vertices in their old order: if only 0, 2 and 3 are used, they
            // become 0, 1 and 2.
            renumber[i] = int32_t(positions.size());
            positions.push_back(v[i].toFloat());
        }
    std::vector<std::array<VertexIndex, 3>> faces;
    faces.reserve(triangles.size());
    for (const auto& t : triangles) faces.push_back({renumber[size_t(t[0])], renumber[size_t(t[1])], renumber[size_t(t[2])]});
    return Mesh::fromTriangles(std::move(positions), faces, smoothShading);
}

}  // namespace glyptane
