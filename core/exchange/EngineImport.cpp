/*
 * Turns the bytes of an STL or OBJ file into objects of a document in three stages. load checks
 * the limits, reads the parts and turns OBJ models upright; prepare takes that result, simplifies,
 * scales, places and names the parts; apply adds them to the engine. The first two work only on
 * their own values and report progress and poll for cancellation through an optional job, so the
 * engine's document changes in apply alone. Each stage returns a failure instead of a partial
 * result.
 */
#include "core/exchange/EngineImport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/document/CommandRunner.h"
#include "core/document/DateTime.h"
#include "core/engine/EngineDocument.h"
#include "core/exchange/ImportText.h"
#include "core/exchange/OBJReader.h"
#include "core/exchange/STLReader.h"
#include "geometry/MeshDecimator.h"

namespace glyptane {

namespace {

constexpr std::string_view kNoteYUp = "import.note.yUp";
constexpr std::string_view kNoteSimplified = "import.note.simplified";
constexpr std::string_view kNoteMetres = "import.note.metres";
// A small part's proportional share can round down to nothing; four triangles are the fewest that
// can enclose a solid.
constexpr int64_t kSmallestPartTarget = 4;

// Callers give the key without its prefix: "empty" becomes "import.empty".
MessageError importError(std::string key, std::vector<std::string> args) {
    return MessageError{"import." + std::move(key), std::move(args)};
}

// Changes only the ASCII letters A to Z, so the result doesn't depend on the locale and the bytes
// of UTF-8 names pass through.
std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A reader failure as the import sees it: cancellation stays cancellation, anything else is unreadable.
Failure readerFailure(const Failure& failure, const std::string& fileName) {
    if (std::holds_alternative<Cancelled>(failure)) return importError("cancelled", {});
    return importError("unreadable", {fileName});
}

// Cuts at the last dot only: "gear.v2.stl" gives "gear.v2". A name such as ".stl" gives an empty
// stem, which prepare replaces with the default name.
std::string stem(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

BoundingBox boxOf(const Mesh& mesh) { return mesh.bounds(); }

}  // namespace

// Adds the stored counts and doesn't look at the meshes, so code that replaces a part's mesh has
// to update its triangles as well.
int64_t EngineImport::Loaded::triangleCount() const {
    int64_t total = 0;
    for (const LoadedPart& part : parts) total += part.triangles;
    return total;
}

// Goes by the text after the last dot, in either case, and never by the content. A name without a
// dot, or ending in one, has no format.
std::optional<EngineImport::Format> EngineImport::formatOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = lowerCase(fileName.substr(dot + 1));
    if (extension == "stl") return Format::stl;
    if (extension == "obj") return Format::obj;
    return std::nullopt;
}

// Cheap enough to run before the real reading. For OBJ it counts face lines, and one line can hold
// a polygon of several triangles, so the true count may be higher.
int64_t EngineImport::estimateTriangles(Format format, std::span<const uint8_t> bytes) {
    return format == Format::stl ? STLReader::estimateTriangles(bytes) : OBJReader::countFaceLines(bytes);
}

// The checks run from cheapest to dearest, so an oversized or unsupported file is refused before
// its content is parsed. Both limits are inclusive: a file of exactly maxFileBytes passes.
Expected<EngineImport::Loaded> EngineImport::load(std::string_view fileNameView, std::span<const uint8_t> bytes,
                                                  const ImportLimits& limits, ImportJob* job, double progressStart,
                                                  double progressEnd) {
    const std::string fileName(fileNameView);
    if (int64_t(bytes.size()) > limits.maxFileBytes)
        return importError("fileTooLarge",
                           {fileName, std::to_string(bytes.size()), std::to_string(limits.maxFileBytes)});
    const std::optional<Format> format = formatOf(fileName);
    if (!format) return importError("unsupported", {fileName});
    const int64_t estimate = estimateTriangles(*format, bytes);
    if (estimate > limits.simplifyCeiling)
        return importError("tooManyTriangles",
                           {fileName, std::to_string(estimate), std::to_string(limits.simplifyCeiling)});
    if (job && job->isCancelled()) return importError("cancelled", {});

    // The span takes a start and a length, not an end: a range of 0.2 to 0.7 is passed as 0.2 and
    // 0.5.
    const ProgressSpan progress{job, progressStart, progressEnd - progressStart};
    Loaded loaded;
    loaded.fileName = fileName;
    loaded.format = *format;
    if (*format == Format::stl) {
        auto mesh = STLReader::readMesh(bytes, progress);
        if (!mesh) return readerFailure(mesh.failure(), fileName);
        // the welder's faces are all triangles
        const auto triangles = int64_t(mesh->faceCount());
        // The name stays empty, so prepare falls back to the file name. The final true marks the
        // mesh as known to be sound; OBJ parts below leave that at its default.
        if (triangles > 0) loaded.parts.push_back({"", std::move(mesh).value(), triangles, true});
    } else {
        auto parts = OBJReader::read(bytes, progress);
        if (!parts) return readerFailure(parts.failure(), fileName);
        for (OBJReader::Part& part : *parts) {
            // Counted before the mesh is moved out of the part. Parts without triangles are
            // dropped here.
            const auto triangles = int64_t(part.mesh.triangleCount());
            if (triangles > 0) loaded.parts.push_back({std::move(part.name), std::move(part.mesh), triangles});
        }
    }
    if (loaded.parts.empty()) return importError("empty", {fileName});
    // Checked a second time because the estimate can be too low: an OBJ line with a quad counts
    // once there but makes two triangles.
    const int64_t count = loaded.triangleCount();
    if (count > limits.simplifyCeiling)
        return importError("tooManyTriangles", {fileName, std::to_string(count), std::to_string(limits.simplifyCeiling)});

    if (*format == Format::obj) {
        // OBJ files are written Y up: +90 degrees about X takes their up axis to our Z
        for (LoadedPart& part : loaded.parts) {
            std::vector<Vec3> turned(part.mesh.positions());
            // A file's up vector (0, 1, 0) becomes (0, 0, 1). This is a pure rotation, not a
            // mirroring, so the faces keep their winding.
            for (Vec3& p : turned) p = Vec3{p.x, -p.z, p.y};
            part.mesh = part.mesh.withPositions(std::move(turned));
        }
        loaded.notes.emplace_back(kNoteYUp);
    }
    return loaded;
}

// Takes the loaded parts by value because it rewrites them. Simplification comes before measuring,
// since it can change the bounds that scaling and placement are worked out from.
Expected<EngineImport::Prepared> EngineImport::prepare(Loaded loaded, const Options& options, ImportJob* job,
                                                       double progressStart, double progressEnd) {
    Prepared prepared;
    prepared.fileName = loaded.fileName;
    for (const std::string& note : loaded.notes) prepared.notes.push_back({note});

    // 1. simplification, each part in proportion to its share of the triangles
    const int64_t total = loaded.triangleCount();
    if (options.simplifyTo && total > *options.simplifyTo) {
        const double simplifyTo = double(*options.simplifyTo);
        int64_t done = 0;
        for (LoadedPart& part : loaded.parts) {
            const auto triangles = part.mesh.fanTriangles();
            const auto count = int64_t(triangles.size());
            // With simplifyTo 1000 and 10000 triangles in all, a part of 2500 gets 250, while a
            // part of 10 would get 1 and is raised to 4. Many tiny parts can therefore push the
            // sum above simplifyTo.
            const int64_t target =
                std::max<int64_t>(kSmallestPartTarget, std::llround(simplifyTo * double(count) / double(total)));
            // Each part gets a slice of the progress range as wide as its share of the original
            // triangles: after a first part holding a quarter of them, the second starts a quarter
            // of the way in.
            const double from = progressStart + (progressEnd - progressStart) * double(done) / double(total);
            const double span = (progressEnd - progressStart) * double(count) / double(total);
            auto decimated = MeshDecimator::decimate(
                part.mesh.positions(), triangles, target,
                [&](double f) {
                    if (job) job->setProgress(from + span * f);
                },
                [&] { return job && job->isCancelled(); });
            if (!decimated) return importError("cancelled", {});
            part.mesh =
                Mesh::fromTriangles(std::move(decimated->positions), decimated->triangles, part.mesh.smoothShading());
            part.triangles = int64_t(decimated->triangles.size());
            // The flag described the mesh as it was read; the simplified one is new geometry, and
            // the flag is handed on to AddMesh.
            part.knownSound = false;
            // Adds the count before simplification, matching total, so that the slices fill the
            // whole range.
            done += count;
        }
        // Simplification can leave a part without faces; if that happens to all of them, the
        // import is refused as empty.
        std::erase_if(loaded.parts, [](const LoadedPart& part) { return part.mesh.faceCount() == 0; });
        if (loaded.parts.empty()) return importError("empty", {loaded.fileName});
        prepared.notes.push_back({std::string(kNoteSimplified), std::to_string(total)});
        prepared.simplifiedFrom = total;
    }
    if (job && job->isCancelled()) return importError("cancelled", {});

    // 2. models smaller than one unit were made in metres
    // each part's box, found once (scaling by 1000 scales a box's corners exactly as the positions, a
    // product rounding the same way for every float)
    std::vector<BoundingBox> boxes;
    boxes.reserve(loaded.parts.size());
    BoundingBox all;
    // emplace_back returns the box it has just stored, so one pass fills the list and grows the
    // group's box.
    for (const LoadedPart& part : loaded.parts) all.include(boxes.emplace_back(boxOf(part.mesh)));
    const Vec3 size = all.size();
    // Measured over the whole group, so a tiny screw in a large assembly isn't scaled by itself. A
    // largest side of 0.05 becomes 50; a side of exactly 1, or a group without extent, is left
    // alone.
    const float largest = std::max({size.x, size.y, size.z});
    const bool metres = largest > 0 && largest < 1.0f;
    if (metres) {
        // Only the boxes are scaled here; the positions follow in the placement loop, under the
        // same flag.
        for (BoundingBox& box : boxes) box = BoundingBox{box.min * 1000.0f, box.max * 1000.0f};
        all = BoundingBox{all.min * 1000.0f, all.max * 1000.0f};
        prepared.notes.push_back({std::string(kNoteMetres)});
    }

    // 3. placement: each part about its own centre, the group centred in x and y and standing on z = 0
    const Vec3 groupCentre = all.center();
    const std::string fallbackName(importtext::trimmed(stem(loaded.fileName)));
    for (size_t i = 0; i < loaded.parts.size(); ++i) {
        LoadedPart& part = loaded.parts[i];
        // Subtracting the part's centre here and adding it back through the object's position
        // keeps the parts in their places relative to each other. In a group spanning x from 5 to
        // 35, a part centred at 10 is placed at x = -10. Height is measured from the group's
        // lowest point, so a centre at z = 7 over a minimum of 2 is placed at z = 5.
        const Vec3 c = boxes[i].center();
        // scaled and moved in one pass, with the same two roundings as scaling first
        const std::vector<Vec3>& from = part.mesh.positions();
        std::vector<Vec3> moved(from.size());
        if (metres)
            for (size_t v = 0; v < from.size(); ++v) moved[v] = from[v] * 1000.0f - c;
        else
            for (size_t v = 0; v < from.size(); ++v) moved[v] = from[v] - c;
        // 4. names
        std::string name(importtext::trimmed(part.name));
        // The part's own name wins, then the file's stem, then the caller's default; blank names
        // count as missing because they are trimmed first.
        if (name.empty()) name = fallbackName;
        if (name.empty()) name = options.defaultName;
        prepared.parts.push_back(Part{std::move(name), part.mesh.withPositions(std::move(moved)),
                                      Vec3{c.x - groupCentre.x, c.y - groupCentre.y, c.z - all.min.z},
                                      part.knownSound});
    }
    if (job) job->setProgress(progressEnd);
    return prepared;
}

// Both ways build their result aside and hand it to the engine only once every part has been
// accepted. A failure from a command is passed on unchanged.
Expected<std::vector<ObjectID>> EngineImport::apply(EngineDocument& engine, const Prepared& prepared,
                                                    bool asNewDocument, std::string_view label) {
    std::vector<SceneCommand> commands;
    commands.reserve(prepared.parts.size());
    for (const Part& part : prepared.parts)
        commands.push_back(
            SceneCommand{command::AddMesh{part.mesh, part.name, part.position, std::nullopt, part.knownSound}});

    if (asNewDocument) {
        Scene scene;
        Selection selection;
        for (const SceneCommand& c : commands) {
            // Each command yields a whole new scene, which becomes the input of the next.
            auto outcome = runCommand(scene, c);
            if (!outcome) return std::move(outcome).failure();
            scene = std::move(outcome->scene);
            for (const ObjectID& id : outcome->result.createdObjects) {
                selection.objects.insert(id);
                // Overwritten on each round, so the object created last ends up active while all
                // of them are selected.
                selection.active = id;
            }
        }
        // The scene started empty, so its objects are exactly the imported ones, listed in scene
        // order.
        std::vector<ObjectID> created(scene.objects.size());
        for (size_t i = 0; i < scene.objects.size(); ++i) created[i] = scene.objects[i].id;
        engine.installDocument(Document::opened(std::move(scene), selection, currentDate(), std::nullopt));
        return created;
    }
    // applied to a copy first, so that a refused part leaves the document as it was
    Document trial = engine.document;
    // The parts go in as one group under the given label, and the ids of the created objects come
    // back.
    auto created = trial.applyGroup(label, commands);
    if (!created) return std::move(created).failure();
    engine.document = std::move(trial);
    return created;
}

}  // namespace glyptane
