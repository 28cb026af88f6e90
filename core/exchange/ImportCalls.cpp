/*
 * Answers two calls that take a model file's bytes: one loads it and reports its size against this
 * machine's limits, the other loads, prepares and applies it to the document. Both derive the
 * limits alike and return the first failure as their answer. The document is handed over only in
 * the last step, apply, so a failed load or prepare cannot have touched it.
 */
#include "core/exchange/ImportCalls.h"

#include "core/engine/EngineDocument.h"
#include "core/exchange/EngineImport.h"

namespace glyptane {

namespace {

// A missing figure takes its default, which differs from a given 0: an availableMemory of 0 leaves
// the class's values uncapped.
ImportLimits limitsOf(const Args& args) {
    return ImportLimits::compute(args.physicalMemory.value_or(ImportLimits::kDefaultPhysicalMemory),
                                 args.availableMemory.value_or(ImportLimits::kDefaultAvailableMemory));
}

}  // namespace

CallResult importVerdictCall(EngineDocument*, const Args& args, std::span<const uint8_t> bytes) {
    const ImportLimits limits = limitsOf(args);
    const std::string fileName = args.fileName.value_or("");
    ImportJob job;
    auto loaded = EngineImport::load(fileName, bytes, limits, &job);
    if (!loaded) return std::move(loaded).failure();
    const int64_t triangles = loaded->triangleCount();
    JSONValue result = JSONValue::object();
    result.set("fileName", fileName);
    result.set("maxTriangles", limits.maxTriangles);
    result.set("simplifyCeiling", limits.simplifyCeiling);
    result.set("simplifyTarget", limits.offeredTarget(triangles));
    result.set("triangles", triangles);
    result.set("verdict", std::string(verdictName(limits.verdict(triangles))));
    return Reply::payload(result);
}

CallResult importFileCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes) {
    const ImportLimits limits = limitsOf(args);
    ImportJob job;
    const bool simplifying = args.simplifyTo.has_value();
    // The point of the progress where load hands over to prepare, so both must get the same value.
    // Reading gets the smaller share when simplifying follows.
    const double readShare = simplifying ? 0.3 : 0.9;
    auto loaded = EngineImport::load(args.fileName.value_or(""), bytes, limits, &job, 0, readShare);
    if (!loaded) return std::move(loaded).failure();
    EngineImport::Options options;
    options.simplifyTo = args.simplifyTo;
    if (args.defaultName) options.defaultName = *args.defaultName;
    auto prepared = EngineImport::prepare(std::move(loaded).value(), options, &job, readShare, 1);
    if (!prepared) return std::move(prepared).failure();
    // The engine is dereferenced here without a test, so the caller must pass a document.
    auto created = EngineImport::apply(*engine, *prepared, args.asNewDocument.value_or(false),
                                       args.label.value_or("Import Model"));
    if (!created) return std::move(created).failure();

    JSONValue ids = JSONValue::array();
    for (const ObjectID& id : *created) ids.push(id.text());
    JSONValue notes = JSONValue::array();
    // The notes are still needed after apply, which is why prepared is not moved into it.
    for (const EngineImport::Note& note : prepared->notes) {
        JSONValue entry = JSONValue::array();
        for (const std::string& part : note) entry.push(part);
        notes.push(std::move(entry));
    }
    JSONValue fields = JSONValue::object();
    fields.set("created", std::move(ids));
    fields.set("notes", std::move(notes));
    return Reply::ok(std::move(fields));
}

}  // namespace glyptane
