/*
 * Answers questions about the object tree of a scene and picks names for its objects. Objects sit
 * in one flat array and point to their parents by id, so SceneLookup first maps ids to array
 * indices, and the ancestor and matrix methods then climb from index to index through parentIndex.
 * A command usually passes an id list to resolve, and the resulting set to members or
 * topLevelMembers to get indices in scene order. The naming functions stand apart: they trim a
 * wanted name and number it until it is free.
 */
#include "core/document/Scene.h"

#include <cstdio>

namespace glyptane {

// Linear scan, which suits a single lookup; SceneLookup answers the same question from a hash map.
std::optional<size_t> Scene::indexOf(const ObjectID& id) const {
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].id == id) return i;
    return std::nullopt;
}

const SceneObject* Scene::find(const ObjectID& id) const {
    auto i = indexOf(id);
    return i ? &objects[*i] : nullptr;
}

// The pointer goes into the objects vector, so adding or removing objects can leave it dangling.
SceneObject* Scene::find(const ObjectID& id) {
    auto i = indexOf(id);
    return i ? &objects[*i] : nullptr;
}

// Builds a whole index for one answer, so a loop over many objects should keep its own
// SceneLookup.
Mat4 Scene::worldMatrix(const ObjectID& id) const { return SceneLookup(*this).worldMatrix(std::optional(id)); }

// --- SceneLookup ---

SceneLookup::SceneLookup(const Scene& scene) : scene_(scene) {
    index_.reserve(scene.objects.size());
    // the first object of an id wins, as in Scene::indexOf
    for (size_t i = 0; i < scene.objects.size(); ++i) index_.emplace(scene.objects[i].id, i);
}

std::optional<size_t> SceneLookup::indexOf(const ObjectID& id) const {
    auto it = index_.find(id);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::optional<size_t> SceneLookup::parentIndex(size_t i) const {
    const auto& parent = scene_.objects[i].parent;
    if (!parent) return std::nullopt;
    return indexOf(*parent);
}

// Climbs from object i to the root, multiplying each parent's matrix on the left: for C under B
// under A the product grows as C, B*C, A*B*C. An intact chain has fewer parents than there are
// objects, so the step limit cuts short only a looping one.
Mat4 SceneLookup::worldMatrix(size_t i) const {
    Mat4 world = scene_.objects[i].transform.matrix();
    size_t current = i;
    for (size_t steps = 0; steps < scene_.objects.size(); ++steps) {
        auto parent = parentIndex(current);
        if (!parent) break;
        world = scene_.objects[*parent].transform.matrix() * world;
        current = *parent;
    }
    return world;
}

Mat4 SceneLookup::worldMatrix(const std::optional<ObjectID>& id) const {
    if (!id) return Mat4::identity();
    auto i = indexOf(*id);
    return i ? worldMatrix(*i) : Mat4::identity();
}

bool SceneLookup::hasAncestorIn(size_t i, const ObjectIDSet& set) const {
    size_t current = i;
    for (size_t steps = 0; steps < scene_.objects.size(); ++steps) {
        auto parent = parentIndex(current);
        if (!parent) return false;
        // Tested after the step to the parent, so on an intact chain object i's own membership
        // does not count.
        if (set.count(scene_.objects[*parent].id)) return true;
        current = *parent;
    }
    return false;
}

bool SceneLookup::isAncestor(size_t ancestor, size_t i) const {
    size_t current = i;
    for (size_t steps = 0; steps < scene_.objects.size(); ++steps) {
        auto parent = parentIndex(current);
        if (!parent) return false;
        if (*parent == ancestor) return true;
        current = *parent;
    }
    return false;
}

// Unknown ids are dropped as long as one id exists, and repeated ids collapse in the set. The set
// has no useful order; members restores scene order.
Expected<ObjectIDSet> SceneLookup::resolve(std::span<const ObjectID> ids) const {
    if (ids.empty()) return CommandError::invalidSelection();
    ObjectIDSet found;
    for (const ObjectID& id : ids)
        if (index_.count(id)) found.insert(id);
    if (found.empty()) return CommandError::objectNotFound(ids.front().text());
    return found;
}

std::vector<size_t> SceneLookup::members(const ObjectIDSet& set) const {
    std::vector<size_t> out;
    // Walks the objects and not the set, which is what puts the result in scene order.
    for (size_t i = 0; i < scene_.objects.size(); ++i)
        if (set.count(scene_.objects[i].id)) out.push_back(i);
    return out;
}

std::vector<size_t> SceneLookup::topLevelMembers(const ObjectIDSet& set) const {
    std::vector<size_t> out;
    for (size_t i : members(set))
        if (!hasAncestorIn(i, set)) out.push_back(i);
    return out;
}

void reparentKeepingWorld(Scene& scene, size_t i, const std::optional<ObjectID>& newParent) {
    SceneLookup lookup(scene);
    // Both world matrices must be taken before the writes below, since lookup reads the live
    // scene. With plain translations, an object at world x = 5 going under a parent at x = 2 gets
    // local x = 3.
    Mat4 local = lookup.worldMatrix(newParent).inverse() * lookup.worldMatrix(i);
    scene.objects[i].transform = transformFromMatrix(local);
    scene.objects[i].parent = newParent;
}

// --- naming ---

namespace {

// Length of the white space or line break (ASCII or Unicode) that starts text, or 0.
size_t leadingSpace(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = s[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq ? seq.size() : 0; };
    // U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
    for (std::string_view seq : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                 "\xE2\x81\x9F", "\xE3\x80\x80"})
        if (size_t n = is(seq)) return n;
    if (s.size() >= 3 && (unsigned char)s[0] == 0xE2 && (unsigned char)s[1] == 0x80 && (unsigned char)s[2] >= 0x80 &&
        (unsigned char)s[2] <= 0x8A)
        return 3;
    return 0;
}

// Tries tails of 1, 2 and 3 bytes and accepts one only if a single space character fills it
// exactly. For U+3000 (E3 80 80) the tails "80" and "80 80" match nothing, and the third gives 3.
size_t trailingSpace(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        std::string_view tail = s.substr(s.size() - n);
        if (leadingSpace(tail) == n) return n;
    }
    return 0;
}

}  // namespace

std::string trimName(std::string_view name) {
    while (size_t n = leadingSpace(name)) name.remove_prefix(n);
    while (size_t n = trailingSpace(name)) name.remove_suffix(n);
    return std::string(name);
}

std::string uniqueName(std::string_view base, const std::unordered_set<std::string>& taken) {
    std::string name = trimName(base);
    if (name.empty()) name = "Object";
    if (!taken.count(name)) return name;
    std::string_view stem = name;
    size_t dot = name.rfind('.');
    // A suffix counts only with text before the dot and nothing but digits after it, so "Part."
    // keeps its dot and becomes "Part..001".
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
        name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        stem = std::string_view(name).substr(0, dot);
    // Ends because taken is finite. Three digits are a minimum: after ".999" comes ".1000".
    for (unsigned long long n = 1;; ++n) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%03llu", n);
        std::string candidate = std::string(stem) + suffix;
        if (!taken.count(candidate)) return candidate;
    }
}

std::string uniqueName(const Scene& scene, std::string_view base, std::optional<size_t> except) {
    std::unordered_set<std::string> taken;
    taken.reserve(scene.objects.size());
    // An empty except differs from every index, so then no name is left out.
    for (size_t i = 0; i < scene.objects.size(); ++i)
        if (i != except) taken.insert(scene.objects[i].name);
    return uniqueName(base, taken);
}

}  // namespace glyptane
