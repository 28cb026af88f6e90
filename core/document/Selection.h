#pragma once
// Selection and EditMode.
//
// Invariant after every change of the document: every member of objects and active exists in the
// scene, active (when present) is a member of objects, and elements names only elements of the active
// object's mesh. sanitized() restores it against a scene.
#include <optional>
#include <set>
#include <string_view>

#include "core/document/ObjectID.h"
#include "geometry/MeshSelection.h"

namespace glyptane {

struct Scene;

struct Selection {
    std::set<ObjectID> objects;
    std::optional<ObjectID> active;
    MeshSelection elements;  // of the active object

    friend bool operator==(const Selection&, const Selection&) = default;
};

// Members not in the scene are dropped; an active object in the scene stays (and joins objects when
// missing), otherwise active becomes none and the elements are emptied; the elements keep only what
// exists in the active object's mesh. Known edges are taken to exist there without a look-up.
Selection sanitized(Selection selection, const Scene& scene, const KnownEdges& knownEdges = {});

// Whether the selection holds the invariant against the scene.
bool satisfiesInvariant(const Selection& selection, const Scene& scene);

// object mode, or an element edit mode.
struct EditMode {
    std::optional<ElementMode> element;

    static EditMode object() { return {}; }
    static EditMode edit(ElementMode mode) { return {mode}; }
    bool isObject() const { return !element; }
    // "object", "vertex", "edge" or "face"
    std::string_view text() const;
    friend bool operator==(const EditMode&, const EditMode&) = default;
};

}  // namespace glyptane
