/*
 * Answers an export call in three steps: decode the JSON request, let exportScene build the files
 * from the document's scene, then pack their bytes into one reply.
 */
#include "core/exchange/ExportCalls.h"

#include "core/engine/EngineDocument.h"
#include "core/exchange/Exporter.h"

namespace glyptane {

CallResult exportFilesCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    auto request = decodeExportRequest(args.command.value_or(""));
    if (!request) return std::move(request).failure();
    auto files = exportScene(engine->document.scene(), *request, DosDateTime::now());
    if (!files) return std::move(files).failure();

    // The sum lets one reserve cover every append below, so the result bytes are not reallocated
    // as they grow.
    size_t total = 0;
    for (const ExportFile& file : *files) total += file.bytes.size();
    JSONValue names = JSONValue::array(), sizes = JSONValue::array();
    Reply reply;
    reply.bytes.reserve(total);
    for (ExportFile& file : *files) {
        names.push(file.name);
        sizes.push(file.bytes.size());
        reply.bytes.insert(reply.bytes.end(), file.bytes.begin(), file.bytes.end());
        std::string().swap(file.bytes);  // each file's memory goes back before the next is copied
    }
    JSONValue fields = JSONValue::object();
    fields.set("names", std::move(names));
    fields.set("sizes", std::move(sizes));
    // Only the json is taken from the ok reply, since assigning it whole would replace the bytes
    // gathered above.
    reply.json = Reply::ok(std::move(fields)).json;
    return reply;
}

}  // namespace glyptane
