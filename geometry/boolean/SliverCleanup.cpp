#include "geometry/boolean/SliverCleanup.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "geometry/boolean/FlatMap.h"

namespace glyptane {

namespace {

constexpr int kPasses = 64;
// twice the area at most this times the longest squared edge: a needle or a cap, whatever its size
// (a little stricter than the degenerate-face test of the boolean's input repair, 1e-6)
constexpr double kThin = 4e-6;
// what no result may keep even when taking it out moves more than the volume limit: twice the area
// at most kUnusable times the longest squared edge (that test's 1e-6, with room), or below kNoArea
constexpr double kUnusable = 2e-6;
constexpr double kNoArea = 1e-9;  // mm^2, twice the area
// what the plans of a collapse or a flip answer when it cannot be made
constexpr double kCannot = std::numeric_limits<double>::infinity();

// Triangles around each vertex are listed once per pass (compressed rows). Within a pass every
// operation marks all vertices of the triangles it changes as touched and never starts at a touched
// vertex, so the lists it reads (those of untouched vertices) are still exact.
class SliverRemover {
public:
    SliverRemover(std::vector<Vec3d>& v, std::vector<std::array<int32_t, 3>>& t, std::span<const uint8_t> pinned,
                  double shortEdge, double sliverArea, double volumeLimit)
        : v_(v),
          tris_(t),
          pinned_(pinned),
          shortEdge_(shortEdge),
          shortEdge2_(shortEdge * shortEdge),
          collapseLimit_(100 * shortEdge),
          sliverArea_(sliverArea),
          volumeLimit_(volumeLimit) {}

    void passes() {
        for (int pass = 0; pass < kPasses; ++pass) {
            bool anyBad = false;
            for (size_t t = 0; t < tris_.size() && !anyBad; ++t) anyBad = alive_[t] && isBad(t);
            if (!anyBad) break;
            index();
            touched_.assign(v_.size(), 0);
            bool changed = false;
            for (size_t t = 0; t < tris_.size(); ++t) {
                if (!alive_[t] || !isBad(t)) continue;
                const auto& c = tris_[t];
                if (touched_[size_t(c[0])] || touched_[size_t(c[1])] || touched_[size_t(c[2])]) continue;
                changed = treat(t) || changed;
            }
            if (!changed) break;
        }
    }

    void run() {
        alive_.assign(tris_.size(), 1);
        passes();
        // what the volume limit kept in place but no solid may have (a triangle of no area, or thinner
        // than the result check allows) goes anyway, by the change that moves the least volume, pinned
        // vertices or not
        bool anyUnusable = false;
        for (size_t t = 0; t < tris_.size() && !anyUnusable; ++t) anyUnusable = alive_[t] && isUnusable(t);
        if (anyUnusable) {
            unusableOnly_ = true;
            volumeLimit_ = std::numeric_limits<double>::max();
            passes();
        }
        size_t out = 0;
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t]) tris_[out++] = tris_[t];
        tris_.resize(out);
    }

private:
    Vec3d crossOf(const std::array<int32_t, 3>& c) const {
        return cross(v_[size_t(c[1])] - v_[size_t(c[0])], v_[size_t(c[2])] - v_[size_t(c[0])]);
    }
    double edge2(const std::array<int32_t, 3>& c, int e) const {
        const Vec3d d = v_[size_t(c[size_t((e + 1) % 3)])] - v_[size_t(c[size_t(e)])];
        return dot(d, d);
    }
    bool isThin(const std::array<int32_t, 3>& c, double doubleArea) const {
        return doubleArea <= kThin * std::max({edge2(c, 0), edge2(c, 1), edge2(c, 2)});
    }
    // No area to speak of, or thinner than a sound result allows (twice the area at most 1e-6 times
    // the longest squared edge; this is a little stricter).
    bool isUnusable(size_t t) const { return isUnusable(tris_[t]); }
    bool isUnusable(const std::array<int32_t, 3>& c) const {
        const double doubleArea = length(crossOf(c));
        return doubleArea < kNoArea || doubleArea <= kUnusable * std::max({edge2(c, 0), edge2(c, 1), edge2(c, 2)});
    }
    bool isBad(size_t t) const {
        if (unusableOnly_) return isUnusable(t);
        const auto& c = tris_[t];
        const double doubleArea = length(crossOf(c));
        if (0.5 * doubleArea < sliverArea_ || isThin(c, doubleArea)) return true;
        return edge2(c, 0) < shortEdge2_ || edge2(c, 1) < shortEdge2_ || edge2(c, 2) < shortEdge2_;
    }
    bool isPinned(int32_t v) const { return size_t(v) < pinned_.size() && pinned_[size_t(v)]; }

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
    bool hasTriangle(int32_t a, int32_t b, int32_t c) const {
        for (int32_t t : trianglesAt(a)) {
            if (!alive_[size_t(t)]) continue;
            const auto& x = tris_[size_t(t)];
            const bool hasB = x[0] == b || x[1] == b || x[2] == b, hasC = x[0] == c || x[1] == c || x[2] == c;
            if (hasB && hasC) return true;
        }
        return false;
    }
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
        // a dozen entries, mostly: sorted by insertion, which costs less than a general sort at that size
        if (out.size() > 64) std::sort(out.begin(), out.end());
        for (size_t i = 1; i < out.size(); ++i) {
            const int32_t x = out[i];
            size_t j = i;
            for (; j > 0 && out[j - 1] > x; --j) out[j] = out[j - 1];
            out[j] = x;
        }
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // The first change that takes the sliver out and changes the enclosed volume by at most
    // volumeLimit: a collapse of its shortest edge, a flip of its longest, or a collapse of any edge
    // that keeps the triangles around it in their planes.
    bool treat(size_t t) {
        const auto c = tris_[t];
        const double len2[3] = {edge2(c, 0), edge2(c, 1), edge2(c, 2)};
        int shortest = 0, longest = 0;
        for (int e = 1; e < 3; ++e) {
            if (len2[e] < len2[shortest]) shortest = e;
            if (len2[e] > len2[longest]) longest = e;
        }
        const double area = 0.5 * length(crossOf(c));
        const bool sliver = area < sliverArea_ || isThin(c, 2 * area);
        int chosen = -1;  // 0 .. 2: collapse of that edge, 3: the flip
        Vec3d target;
        if (unusableOnly_) {
            // whichever change moves the least volume: a collapse of a short edge (below the limit for
            // slivers), its ends free to meet anywhere on it, or a flip that leaves no such triangle;
            // failing both, a collapse that keeps the triangles around it in their planes
            double least = kCannot;
            for (int e = 0; e < 3; ++e) {
                if (len2[e] >= collapseLimit_ * collapseLimit_) continue;
                Vec3d at;
                const double change = planCollapse(t, c[size_t(e)], c[size_t((e + 1) % 3)], false, at);
                if (change < least) least = change, chosen = e, target = at;
            }
            const int32_t a = c[size_t(longest)], b = c[size_t((longest + 1) % 3)], far = c[size_t((longest + 2) % 3)];
            const double change = planFlip(t, longest);
            if (change < least) {
                const int32_t d = thirdOf(tris_[size_t(across(b, a))], a, b);
                if (!isUnusable({far, a, d}) && !isUnusable({far, d, b})) chosen = 3;
            }
        } else if (len2[shortest] < shortEdge2_ || (sliver && std::sqrt(len2[shortest]) < collapseLimit_)) {
            if (acceptable(planCollapse(t, c[size_t(shortest)], c[size_t((shortest + 1) % 3)], false, target)))
                chosen = shortest;
        }
        if (chosen < 0 && !unusableOnly_ && sliver && acceptable(planFlip(t, longest))) chosen = 3;
        // a sliver among slivers (a strip of no width cut into several triangles) has no good flip: an
        // edge of it collapses when that moves no triangle around it off its plane
        for (int k = 0; sliver && chosen < 0 && k < 3; ++k) {
            const int e = (shortest + k) % 3;
            if (acceptable(planCollapse(t, c[size_t(e)], c[size_t((e + 1) % 3)], true, target))) chosen = e;
        }
        if (chosen < 0) return false;
        if (chosen == 3) {
            applyFlip(t, longest);
        } else {
            applyCollapse(t, c[size_t(chosen)], c[size_t((chosen + 1) % 3)], target);
        }
        return true;
    }

    // A planned change (below) that may go ahead.
    bool acceptable(double change) const { return change != kCannot && change <= volumeLimit_; }

    // The change of the enclosed volume when the edge u w collapses to `target`: every triangle around
    // u or w either goes (the two on the edge) or gets a corner at the target, so seen from the target
    // all of them lose what they enclosed.
    double collapseChange(int32_t u, int32_t w, Vec3d target) const {
        double enclosed = 0;
        auto add = [&](int32_t vertex, int32_t skip) {
            for (int32_t s : trianglesAt(vertex)) {
                if (!alive_[size_t(s)]) continue;
                const auto& c = tris_[size_t(s)];
                if (c[0] == skip || c[1] == skip || c[2] == skip) continue;
                enclosed += dot(v_[size_t(c[0])] - target, cross(v_[size_t(c[1])] - target, v_[size_t(c[2])] - target));
            }
        };
        add(u, -1);
        add(w, u);
        return -enclosed / 6;
    }

    // Whether the edge u w of triangle t can collapse, and where its ends would meet: the size of the
    // volume change, or kCannot. With `inPlane`, every triangle that moves (other than
    // slivers) must keep its corners within shortEdge of its old plane.
    double planCollapse(size_t t, int32_t u, int32_t w, bool inPlane, Vec3d& target) {
        const int32_t other = across(w, u);
        if (other < 0) return kCannot;
        const int32_t oppositeHere = thirdOf(tris_[t], u, w), oppositeThere = thirdOf(tris_[size_t(other)], u, w);
        if (oppositeHere < 0 || oppositeThere < 0 || oppositeHere == oppositeThere) return kCannot;
        neighbours(u, nu_);
        neighbours(w, nw_);
        common_.clear();
        std::set_intersection(nu_.begin(), nu_.end(), nw_.begin(), nw_.end(), std::back_inserter(common_));
        if (common_.size() != 2 || common_[0] != std::min(oppositeHere, oppositeThere) ||
            common_[1] != std::max(oppositeHere, oppositeThere))
            return kCannot;
        // both ends in a triangle with the two opposite vertices (a tetrahedron, say): the collapse would
        // leave two triangles on the same three vertices
        if (hasTriangle(u, oppositeHere, oppositeThere) && hasTriangle(w, oppositeHere, oppositeThere)) return kCannot;
        for (int32_t x : nu_)
            if (touched_[size_t(x)]) return kCannot;
        for (int32_t x : nw_)
            if (touched_[size_t(x)]) return kCannot;

        auto keepsShape = [&](int32_t vertex, Vec3d at) {
            for (int32_t s : trianglesAt(vertex)) {
                if (!alive_[size_t(s)] || size_t(s) == t || s == other) continue;
                std::array<Vec3d, 3> moved;
                for (size_t k = 0; k < 3; ++k) {
                    const int32_t x = tris_[size_t(s)][k];
                    moved[k] = (x == u || x == w) ? at : v_[size_t(x)];
                }
                const Vec3d before = crossOf(tris_[size_t(s)]);
                const Vec3d after = cross(moved[1] - moved[0], moved[2] - moved[0]);
                if (0.5 * length(before) < sliverArea_) continue;  // a sliver itself: it may stay one
                if (!(dot(after, before) > 0) || 0.5 * length(after) < 1e-12) return false;
                if (inPlane) {
                    const Vec3d n = before / length(before);
                    if (std::abs(dot(n, at - v_[size_t(tris_[size_t(s)][0])])) > shortEdge_) return false;
                }
            }
            return true;
        };
        // a pinned end keeps its place; otherwise the ends meet at the midpoint, at either end, or where
        // along the edge the enclosed volume stays as it was, whichever changes it least
        const Vec3d pu = v_[size_t(u)], pw = v_[size_t(w)];
        double best = kCannot;
        auto consider = [&](Vec3d at, double change) {
            change = std::abs(change);
            if (change < best && keepsShape(u, at) && keepsShape(w, at)) {
                best = change;
                target = at;
            }
        };
        const bool pins = !unusableOnly_;
        const bool keepU = pins && isPinned(u) && !isPinned(w), keepW = pins && isPinned(w) && !isPinned(u);
        if (keepU || keepW) {
            consider(keepU ? pu : pw, collapseChange(u, w, keepU ? pu : pw));
            return best;
        }
        const double atU = collapseChange(u, w, pu), atW = collapseChange(u, w, pw);
        if (atU != atW) {
            const double s = atU / (atU - atW);
            if (s > 0 && s < 1) consider(pu + (pw - pu) * s, collapseChange(u, w, pu + (pw - pu) * s));
        }
        consider((pu + pw) * 0.5, collapseChange(u, w, (pu + pw) * 0.5));
        consider(pu, atU);
        consider(pw, atW);
        return best;
    }

    void applyCollapse(size_t t, int32_t u, int32_t w, Vec3d target) {
        const int32_t other = across(w, u);
        neighbours(u, nu_);
        neighbours(w, nw_);
        v_[size_t(u)] = target;
        for (int32_t s : trianglesAt(w))
            for (auto& x : tris_[size_t(s)])
                if (x == w) x = u;
        alive_[t] = 0;
        alive_[size_t(other)] = 0;
        touched_[size_t(u)] = touched_[size_t(w)] = 1;
        for (int32_t x : nu_) touched_[size_t(x)] = 1;
        for (int32_t x : nw_) touched_[size_t(x)] = 1;
    }

    // Whether the longest edge of triangle t can flip: the size of the volume change (the tetrahedron
    // on the four corners), or kCannot.
    double planFlip(size_t t, int longest) const {
        const auto c = tris_[t];
        const int32_t a = c[size_t(longest)], b = c[size_t((longest + 1) % 3)], far = c[size_t((longest + 2) % 3)];
        const int32_t other = across(b, a);
        if (other < 0) return kCannot;
        const int32_t d = thirdOf(tris_[size_t(other)], a, b);
        if (d < 0 || d == far || touched_[size_t(d)]) return kCannot;
        if (hasEdge(far, d)) return kCannot;
        const Vec3d before = crossOf(c) + crossOf(tris_[size_t(other)]);
        const std::array<int32_t, 3> first{far, a, d}, second{far, d, b};
        if (!(dot(crossOf(first), before) > 0) || !(dot(crossOf(second), before) > 0)) return kCannot;
        const Vec3d o = v_[size_t(a)];
        return std::abs(dot(v_[size_t(b)] - o, cross(v_[size_t(far)] - o, v_[size_t(d)] - o))) / 6;
    }

    void applyFlip(size_t t, int longest) {
        const auto c = tris_[t];
        const int32_t a = c[size_t(longest)], b = c[size_t((longest + 1) % 3)], far = c[size_t((longest + 2) % 3)];
        const int32_t other = across(b, a);
        const int32_t d = thirdOf(tris_[size_t(other)], a, b);
        tris_[t] = {far, a, d};
        tris_[size_t(other)] = {far, d, b};
        touched_[size_t(a)] = touched_[size_t(b)] = touched_[size_t(far)] = touched_[size_t(d)] = 1;
    }

    std::vector<Vec3d>& v_;
    std::vector<std::array<int32_t, 3>>& tris_;
    std::span<const uint8_t> pinned_;
    double shortEdge_, shortEdge2_, collapseLimit_, sliverArea_, volumeLimit_;
    bool unusableOnly_ = false;
    std::vector<uint8_t> alive_, touched_;
    std::vector<uint32_t> start_;
    std::vector<int32_t> around_;
    std::vector<int32_t> nu_, nw_, common_;
};

// Every directed edge once and its reverse once.
bool paired(const std::vector<std::array<int32_t, 3>>& triangles) {
    FlatMap<uint64_t, uint8_t> directed(triangles.size() * 3);
    for (const auto& t : triangles)
        for (size_t k = 0; k < 3; ++k)
            if (!directed.insert(pairKey(t[k], t[(k + 1) % 3]), 1).second) return false;
    for (const auto& t : triangles)
        for (size_t k = 0; k < 3; ++k)
            if (!directed.contains(pairKey(t[(k + 1) % 3], t[k]))) return false;
    return true;
}

// Edges of no length that a collapse could not take because their ends have more common neighbours
// than the two opposite vertices: two sheets of the surface lying on each other there. The ends are
// merged anyway (nothing moves), triangles left with a repeated corner go, and so does every pair of
// triangles left on the same three corners facing opposite ways; the merge is kept only when every
// edge is still paired.
void mergeCoincidentEnds(const std::vector<Vec3d>& v, std::vector<std::array<int32_t, 3>>& triangles) {
    std::vector<uint64_t> stuck;
    for (int round = 0; round < 256; ++round) {
        int32_t u = -1, w = -1;
        for (const auto& t : triangles) {
            for (size_t k = 0; k < 3 && u < 0; ++k) {
                const int32_t a = t[k], b = t[(k + 1) % 3];
                const uint64_t key = pairKey(std::min(a, b), std::max(a, b));
                if (v[size_t(a)] == v[size_t(b)] && std::find(stuck.begin(), stuck.end(), key) == stuck.end()) {
                    u = std::min(a, b);
                    w = std::max(a, b);
                }
            }
            if (u >= 0) break;
        }
        if (u < 0) return;
        std::vector<std::array<int32_t, 3>> merged;
        merged.reserve(triangles.size());
        for (auto t : triangles) {
            for (int32_t& x : t)
                if (x == w) x = u;
            if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) merged.push_back(t);
        }
        // opposite pairs on the same corners cancel
        FlatMap<uint64_t, int32_t> byCorners(merged.size());
        std::vector<uint8_t> gone(merged.size(), 0);
        auto cornersKey = [](std::array<int32_t, 3> t) {
            std::sort(t.begin(), t.end());
            return mixBits(uint64_t(uint32_t(t[0])) * 0x9E3779B97F4A7C15ULL ^ pairKey(t[1], t[2]));
        };
        auto opposite = [](const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b) {
            for (size_t k = 0; k < 3; ++k)
                if (a[0] == b[k]) return a[1] == b[(k + 2) % 3] && a[2] == b[(k + 1) % 3];
            return false;
        };
        for (size_t i = 0; i < merged.size(); ++i) {
            auto [at, inserted] = byCorners.insert(cornersKey(merged[i]), int32_t(i));
            if (inserted) continue;
            const auto j = size_t(*at);
            if (!gone[j] && opposite(merged[i], merged[j])) {
                gone[i] = gone[j] = 1;
                *at = -1;
            } else if (gone[j]) {
                *at = int32_t(i);
            }
        }
        size_t out = 0;
        for (size_t i = 0; i < merged.size(); ++i)
            if (!gone[i]) merged[out++] = merged[i];
        merged.resize(out);
        if (paired(merged)) {
            triangles = std::move(merged);
        } else {
            stuck.push_back(pairKey(u, w));
        }
    }
}

}  // namespace

void removeSlivers(std::vector<Vec3d>& positions, std::vector<std::array<int32_t, 3>>& triangles,
                   std::span<const uint8_t> pinned, double shortEdge, double sliverArea, double volumeLimit) {
    SliverRemover(positions, triangles, pinned, shortEdge, sliverArea, volumeLimit).run();
    const size_t before = triangles.size();
    mergeCoincidentEnds(positions, triangles);
    if (triangles.size() != before)
        SliverRemover(positions, triangles, pinned, shortEdge, sliverArea, volumeLimit).run();
}

}  // namespace glyptane
