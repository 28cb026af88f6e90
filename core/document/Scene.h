#pragma once
// Scene: the objects of a document, in order (outliner, render list, exports and naming all use this
// order), and the operations the commands share: lookup, resolving id lists, top-level members, world
// matrices, reparenting that keeps world placement, and the naming rule.
//
// Parent chains are walked at most as many steps as there are objects, so a damaged chain that loops
// still gives an answer.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/document/SceneObject.h"
#include "core/interface/Expected.h"

namespace glyptane {

using ObjectIDSet = std::unordered_set<ObjectID, ObjectIDHash>;

struct Scene {
    std::vector<SceneObject> objects;

    std::optional<size_t> indexOf(const ObjectID& id) const;
    const SceneObject* find(const ObjectID& id) const;
    SceneObject* find(const ObjectID& id);
    // Parent's world matrix x own transform matrix; the identity for an id that names no object.
    Mat4 worldMatrix(const ObjectID& id) const;

    friend bool operator==(const Scene&, const Scene&) = default;
};

// An index over a scene for commands that look up many objects. It refers to the scene's objects by
// index, so it is valid only while the scene's object array does not change shape.
class SceneLookup {
public:
    explicit SceneLookup(const Scene& scene);

    std::optional<size_t> indexOf(const ObjectID& id) const;
    // Index of the parent object; none at the top level or when the parent id names no object.
    std::optional<size_t> parentIndex(size_t i) const;
    Mat4 worldMatrix(size_t i) const;
    Mat4 worldMatrix(const std::optional<ObjectID>& id) const;  // identity for none or a missing id
    // Whether some ancestor of object i (not i itself) is in the set.
    bool hasAncestorIn(size_t i, const ObjectIDSet& set) const;
    // Whether ancestor is object i's parent, grandparent, ...
    bool isAncestor(size_t ancestor, size_t i) const;

    // The ids of the list that exist. An empty list fails with invalidSelection; a list none of whose ids
    // exists fails with objectNotFound carrying the first id.
    Expected<ObjectIDSet> resolve(std::span<const ObjectID> ids) const;
    // Indices of the set's members, in scene order.
    std::vector<size_t> members(const ObjectIDSet& set) const;
    // Indices of the members that have no ancestor in the set, in scene order.
    std::vector<size_t> topLevelMembers(const ObjectIDSet& set) const;

private:
    const Scene& scene_;
    std::unordered_map<ObjectID, size_t, ObjectIDHash> index_;
};

// Gives object i the new parent (none = top level) with the local transform that keeps its world
// placement: inverse(new parent's world) x its current world, decomposed.
void reparentKeepingWorld(Scene& scene, size_t i, const std::optional<ObjectID>& newParent);

// The base name trimmed of white space and line breaks at both ends.
std::string trimName(std::string_view name);

// The naming rule: the trimmed base ("Object" when nothing is left) when no name in taken equals it;
// otherwise stem + "." + n with at least three digits for the first free n = 1, 2, ... The stem drops a
// suffix "." + digits unless that "." is the name's first character ("Part.7" -> "Part", ".5" -> ".5").
std::string uniqueName(std::string_view base, const std::unordered_set<std::string>& taken);
// The rule against the names of the scene's objects, leaving out the object at index except.
std::string uniqueName(const Scene& scene, std::string_view base, std::optional<size_t> except = std::nullopt);

}  // namespace glyptane
