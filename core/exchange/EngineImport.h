#pragma once
// EngineImport: STL and OBJ files into the document, in three steps.
//
// load reads a file's bytes into parts (the reusable step: a reader chosen by the file name's
// extension, the size limits, OBJ turned from Y up to Z up). prepare makes the parts ready to add:
// simplification when asked, metres to millimetres, placement on the plate, names. apply adds them to
// the document as one undo step, or makes them a new document. Failures are "import.*" keys:
//   "import.fileTooLarge" [file name, bytes, maxFileBytes]   "import.unsupported" [file name]
//   "import.tooManyTriangles" [file name, triangles, simplifyCeiling]   "import.unreadable" [file name]
//   "import.empty" [file name]   "import.cancelled" []
// and a failure changes nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/ObjectID.h"
#include "core/exchange/ImportJob.h"
#include "core/exchange/ImportLimits.h"
#include "core/interface/Expected.h"
#include "geometry/Mesh.h"

namespace glyptane {

struct EngineDocument;

class EngineImport {
public:
    enum class Format { stl, obj };

    struct LoadedPart {
        std::string name;       // as the file gives it ("" for STL and for OBJ faces before any "o" or "g")
        Mesh mesh;              // STL: welded triangles, flat; OBJ: polygons with the part's shading
        int64_t triangles = 0;  // mesh.triangleCount(), kept so that the limits need no pass over the faces
        // the reader checked every position and face (finite positions, three different in-range corners
        // per face), so adding it needs no Mesh::validate: the STL welder's meshes
        bool knownSound = false;
    };
    struct Loaded {
        std::string fileName;
        Format format = Format::stl;
        std::vector<LoadedPart> parts;  // each with at least one triangle
        std::vector<std::string> notes;  // "import.note.yUp" for OBJ
        int64_t triangleCount() const;
    };

    struct Part {
        std::string name;
        Mesh mesh;                // centred on its own box centre
        Vec3 position;            // mm
        bool knownSound = false;  // as LoadedPart's: still true after the move (and scaling) of prepare
    };
    using Note = std::vector<std::string>;  // key, then arguments
    struct Prepared {
        std::string fileName;
        std::vector<Part> parts;
        std::vector<Note> notes;
        std::optional<int64_t> simplifiedFrom;
    };

    struct Options {
        std::optional<int64_t> simplifyTo;
        std::string defaultName = "Imported";
    };

    // The format the extension names ("stl", "obj", in any case), or nullopt.
    static std::optional<Format> formatOf(std::string_view fileName);
    // The triangle count a file announces before parsing: the binary STL header, the ASCII STL "vertex"
    // lines / 3, the OBJ "f" lines.
    static int64_t estimateTriangles(Format format, std::span<const uint8_t> bytes);

    // Reads a file into parts. job may be null (no progress, no cancellation); the reading reports
    // progress over [progressStart, progressEnd] of the job.
    static Expected<Loaded> load(std::string_view fileName, std::span<const uint8_t> bytes, const ImportLimits& limits,
                                 ImportJob* job = nullptr, double progressStart = 0, double progressEnd = 1);

    // Simplification (each part gets its share of simplifyTo, at least 4), metres to millimetres when the
    // whole model is smaller than 1 unit, each part centred on its own box with the group centred on the
    // origin in x and y and standing on the plate, and names.
    static Expected<Prepared> prepare(Loaded loaded, const Options& options, ImportJob* job = nullptr,
                                      double progressStart = 0, double progressEnd = 1);

    // Adds the parts as addMesh commands: into the current document as one undo step named label, or,
    // with asNewDocument, as a new document holding only them (all selected, the last active). Answers
    // the new objects' ids; a failure changes nothing.
    static Expected<std::vector<ObjectID>> apply(EngineDocument& engine, const Prepared& prepared, bool asNewDocument,
                                                 std::string_view label);
};

}  // namespace glyptane
