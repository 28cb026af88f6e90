// Ear cutting of a polygon with holes.
//
// Holes are first joined to the outline by bridges (D. Eberly, "Triangulation by Ear Clipping", 2002):
// from a hole's extreme point a ray finds the nearest ring edge, and the visible ring point nearest to
// the ray becomes the other end of a pair of coincident cuts. The joined ring is weakly simple (the
// bridge points appear twice) and ears are cut from it: a convex corner whose triangle holds no other
// ring point. Coordinates are turned by 180 degrees internally, so the bridges of the header's
// description (towards +x from the largest x) are found as rays towards -x from the smallest x.
//
// A uniform grid over the ring's points answers "which points lie in this triangle", so a ring of
// thousands of points costs far less than the quadratic scan.
#include "geometry/PolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glyptane {

namespace {

struct Node {
    uint32_t index = 0;  // the point this node stands for
    double x = 0, y = 0;
    uint32_t prev = 0, next = 0;
    bool removed = false;
};

class EarCutter {
public:
    std::vector<Node> nodes;

    uint32_t add(uint32_t index, Point2 p) {
        Node n;
        n.index = index;
        n.x = -double(p[0]);
        n.y = -double(p[1]);
        nodes.push_back(n);
        return uint32_t(nodes.size() - 1);
    }

    // Links the points as one ring and answers its first node.
    uint32_t ring(std::span<const Point2> points, uint32_t firstIndex) {
        const auto start = uint32_t(nodes.size());
        for (size_t i = 0; i < points.size(); ++i) add(firstIndex + uint32_t(i), points[i]);
        const auto n = uint32_t(points.size());
        for (uint32_t i = 0; i < n; ++i) {
            nodes[start + i].next = start + (i + 1) % n;
            nodes[start + i].prev = start + (i + n - 1) % n;
        }
        return start;
    }

    // Negative for a counter-clockwise turn p -> q -> r (the sign convention the tests below are written in).
    double area(uint32_t p, uint32_t q, uint32_t r) const {
        const Node &a = nodes[p], &b = nodes[q], &c = nodes[r];
        return (b.y - a.y) * (c.x - b.x) - (b.x - a.x) * (c.y - b.y);
    }

    static bool inTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
        return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
               (bx - px) * (cy - py) >= (cx - px) * (by - py);
    }
    static bool strictlyInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                   double py) {
        return (cx - px) * (ay - py) > (ax - px) * (cy - py) && (ax - px) * (by - py) > (bx - px) * (ay - py) &&
               (bx - px) * (cy - py) > (cx - px) * (by - py);
    }

    bool samePlace(uint32_t a, uint32_t b) const { return nodes[a].x == nodes[b].x && nodes[a].y == nodes[b].y; }

    // Whether the diagonal from a towards b starts inside the polygon at a.
    bool locallyInside(uint32_t a, uint32_t b) const {
        const Node& n = nodes[a];
        return area(n.prev, a, n.next) < 0 ? area(a, b, n.next) >= 0 && area(a, n.prev, b) >= 0
                                           : area(a, b, n.prev) < 0 || area(a, n.next, b) < 0;
    }

    // Whether the wedge at m contains the wedge at p (two candidates at the same place).
    bool sectorContainsSector(uint32_t m, uint32_t p) const {
        return area(nodes[m].prev, m, nodes[p].prev) < 0 && area(nodes[p].next, m, nodes[m].next) < 0;
    }

    // The ring node a bridge from the hole node h should end at, or none.
    std::optional<uint32_t> findBridge(uint32_t h, uint32_t outer) const {
        const double hx = nodes[h].x, hy = nodes[h].y;
        double qx = -std::numeric_limits<double>::infinity();
        std::optional<uint32_t> m;
        uint32_t p = outer;
        // the nearest edge to the left crossed by the ray; its endpoint of smaller x is the candidate
        do {
            const Node& a = nodes[p];
            const Node& b = nodes[a.next];
            if (samePlace(h, p)) return p;
            if (hy <= a.y && hy >= b.y && b.y != a.y) {
                const double x = a.x + (hy - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = a.x < b.x ? p : a.next;
                    if (x == hx) return m;  // the hole touches the edge: take its endpoint
                }
            }
            p = a.next;
        } while (p != outer);
        if (!m) return std::nullopt;

        // ring points inside the triangle (hole point, ray hit, candidate) would hide the candidate: take
        // the one making the smallest angle with the ray instead
        const uint32_t stop = *m;
        const double mx = nodes[*m].x, my = nodes[*m].y;
        double tanMin = std::numeric_limits<double>::infinity();
        p = *m;
        do {
            const Node& n = nodes[p];
            if (hx >= n.x && n.x >= mx && hx != n.x &&
                inTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, n.x, n.y)) {
                const double tan = std::fabs(hy - n.y) / (hx - n.x);
                if (locallyInside(p, h) &&
                    (tan < tanMin || (tan == tanMin && (n.x > nodes[*m].x ||
                                                        (n.x == nodes[*m].x && sectorContainsSector(*m, p)))))) {
                    m = p;
                    tanMin = tan;
                }
            }
            p = n.next;
        } while (p != stop);
        return m;
    }

    // Joins b's ring into a's with two coincident cuts a -> b and b' -> a'.
    void split(uint32_t a, uint32_t b) {
        const uint32_t a2 = add(nodes[a].index, {});
        const uint32_t b2 = add(nodes[b].index, {});
        nodes[a2].x = nodes[a].x;
        nodes[a2].y = nodes[a].y;
        nodes[b2].x = nodes[b].x;
        nodes[b2].y = nodes[b].y;
        const uint32_t an = nodes[a].next, bp = nodes[b].prev;
        nodes[a].next = b;
        nodes[b].prev = a;
        nodes[a2].next = an;
        nodes[an].prev = a2;
        nodes[b2].next = a2;
        nodes[a2].prev = b2;
        nodes[bp].next = b2;
        nodes[b2].prev = bp;
    }

    // --- the grid over the nodes ---
    double minX = 0, minY = 0, cellW = 1, cellH = 1;
    int columns = 1, rows = 1;
    std::vector<std::vector<uint32_t>> cells;

    void buildGrid() {
        minX = minY = std::numeric_limits<double>::infinity();
        double maxX = -minX, maxY = -minY;
        for (const Node& n : nodes) {
            minX = std::min(minX, n.x);
            minY = std::min(minY, n.y);
            maxX = std::max(maxX, n.x);
            maxY = std::max(maxY, n.y);
        }
        const int side = std::max(1, int(std::sqrt(double(nodes.size()) / 2)));
        columns = rows = side;
        cellW = std::max((maxX - minX) / columns, 1e-300);
        cellH = std::max((maxY - minY) / rows, 1e-300);
        cells.assign(size_t(columns) * size_t(rows), {});
        for (uint32_t i = 0; i < nodes.size(); ++i) cells[cellOf(nodes[i].x, nodes[i].y)].push_back(i);
    }
    int column(double x) const { return std::clamp(int((x - minX) / cellW), 0, columns - 1); }
    int row(double y) const { return std::clamp(int((y - minY) / cellH), 0, rows - 1); }
    size_t cellOf(double x, double y) const { return size_t(row(y)) * size_t(columns) + size_t(column(x)); }

    // Whether the corner at ear can be cut: convex, and no other ring point inside its triangle (on its
    // edges too, unless relaxed). Points at the same place as a corner are the bridges' twins.
    bool isEar(uint32_t ear, bool relaxed) const {
        const uint32_t a = nodes[ear].prev, c = nodes[ear].next;
        if (area(a, ear, c) >= 0) return false;  // reflex or flat
        const Node &na = nodes[a], &nb = nodes[ear], &nc = nodes[c];
        const double x0 = std::min({na.x, nb.x, nc.x}), x1 = std::max({na.x, nb.x, nc.x});
        const double y0 = std::min({na.y, nb.y, nc.y}), y1 = std::max({na.y, nb.y, nc.y});
        const int c0 = column(x0), c1 = column(x1), r0 = row(y0), r1 = row(y1);
        for (int r = r0; r <= r1; ++r)
            for (int col = c0; col <= c1; ++col)
                for (uint32_t p : cells[size_t(r) * size_t(columns) + size_t(col)]) {
                    const Node& n = nodes[p];
                    if (n.removed || p == a || p == ear || p == c) continue;
                    if (n.x < x0 || n.x > x1 || n.y < y0 || n.y > y1) continue;
                    if (samePlace(p, a) || samePlace(p, ear) || samePlace(p, c)) continue;
                    const bool inside = relaxed ? strictlyInTriangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, n.x, n.y)
                                                : inTriangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, n.x, n.y);
                    if (inside) return false;
                }
        return true;
    }

    bool cut(uint32_t start, std::vector<Triangle2>& out) {
        uint32_t ear = start, stop = start;
        bool relaxed = false;
        while (nodes[ear].prev != nodes[ear].next) {
            const uint32_t prev = nodes[ear].prev, next = nodes[ear].next;
            if (isEar(ear, relaxed)) {
                out.push_back({nodes[prev].index, nodes[ear].index, nodes[next].index});
                nodes[ear].removed = true;
                nodes[prev].next = next;
                nodes[next].prev = prev;
                // skipping the next corner spreads the cuts around the ring, which keeps triangles fuller
                ear = stop = nodes[next].next;
                relaxed = false;
                continue;
            }
            ear = next;
            if (ear == stop) {
                if (relaxed) return false;
                relaxed = true;  // a full turn without an ear: let points on a diagonal through
            }
        }
        return true;
    }
};

}  // namespace

std::optional<std::vector<Triangle2>> triangulatePolygon(std::span<const Point2> outline,
                                                         const std::vector<Ring2>& holes) {
    std::vector<Triangle2> triangles;
    if (outline.size() < 3) return triangles;
    EarCutter cutter;
    size_t total = outline.size();
    for (const Ring2& h : holes) total += h.size();
    cutter.nodes.reserve(total + 2 * holes.size());
    const uint32_t outer = cutter.ring(outline, 0);

    // each hole's node of smallest turned x (largest x as given), holes ordered by it
    struct Start {
        uint32_t node;
        double x, y;
    };
    std::vector<Start> starts;
    auto first = uint32_t(outline.size());
    for (const Ring2& h : holes) {
        if (h.size() >= 3) {
            const uint32_t s = cutter.ring(h, first);
            uint32_t best = s;
            for (uint32_t i = s; i < s + h.size(); ++i) {
                const Node &n = cutter.nodes[i], &b = cutter.nodes[best];
                if (n.x < b.x || (n.x == b.x && n.y < b.y)) best = i;
            }
            starts.push_back({best, cutter.nodes[best].x, cutter.nodes[best].y});
        }
        first += uint32_t(h.size());
    }
    std::stable_sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.x < b.x; });
    for (const Start& s : starts) {
        auto bridge = cutter.findBridge(s.node, outer);
        if (!bridge) return std::nullopt;
        cutter.split(*bridge, s.node);
    }
    cutter.buildGrid();
    triangles.reserve(total + 2 * holes.size());
    if (!cutter.cut(outer, triangles)) return std::nullopt;
    return triangles;
}

}  // namespace glyptane
