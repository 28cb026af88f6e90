/*
 * Translates calls into operations on the engine's Document and packs the results as replies. The
 * command calls decode their JSON completely before touching the document, so malformed input is
 * refused with nothing applied. The project calls go through readProject and writeProject; opening
 * and resetting build a whole new Document and hand it to installDocument, while re-encoding works
 * on a local one and leaves the engine alone. Failures are returned as they come from the decoder,
 * the reader or the document.
 */
#include "core/document/DocumentCalls.h"

#include "core/document/JSONFields.h"
#include "core/document/ProjectFile.h"
#include "core/document/SceneCommandJSON.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/JSONReader.h"
#include "core/interface/Utf8.h"

namespace glyptane {

namespace {

Reply createdReply(const std::vector<ObjectID>& created) {
    JSONValue ids = JSONValue::array();
    for (const ObjectID& id : created) ids.push(id.text());
    JSONValue fields = JSONValue::object();
    fields.set("created", std::move(ids));
    return Reply::ok(std::move(fields));
}

struct Group {
    std::string label;
    std::vector<SceneCommand> commands;
    std::optional<int64_t> ifRevision;
};

// Checks the label, then the commands, then ifRevision, and answers the first problem found. A
// group without ifRevision leaves it empty, and applyGroup then skips the revision check.
Expected<Group> decodeGroup(std::string_view text) {
    rapidjson::Document document;
    std::string why;
    if (!json::parse(text, document, &why)) return JSONDecodeError{"The group is not JSON: " + why};
    if (!document.IsObject()) return JSONDecodeError{"A group must be an object"};
    FieldDecoder d;
    Group group;
    const auto* label = presentMember(document, "label");
    if (!label || !d.string(*label, group.label, why)) return JSONDecodeError{"A group needs a \"label\" string"};
    const auto* commands = presentMember(document, "commands");
    if (!commands || !commands->IsArray()) return JSONDecodeError{"A group needs a \"commands\" array"};
    for (const auto& value : commands->GetArray()) {
        auto command = decodeSceneCommand(value);
        // One undecodable command refuses the whole group before any of it runs, unlike a command
        // that fails while being applied, where the earlier ones stay.
        if (!command) return std::move(command).failure();
        group.commands.push_back(std::move(command).value());
    }
    if (const auto* revision = presentMember(document, "ifRevision")) {
        int64_t r;
        if (!d.integer(*revision, r, why)) return JSONDecodeError{"\"ifRevision\" must be an integer"};
        group.ifRevision = r;
    }
    return group;
}

// The view borrows the bytes without copying, so they must outlive it.
std::string_view asText(std::span<const uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Reply bytesReply(std::string file) {
    Reply reply = Reply::ok();
    reply.bytes.assign(file.begin(), file.end());
    return reply;
}

}  // namespace

CallResult applyCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    auto command = decodeSceneCommand(args.command.value_or(""));
    if (!command) return std::move(command).failure();
    auto result = engine->document.apply(*command);
    if (!result) return std::move(result).failure();
    return createdReply(result->createdObjects);
}

CallResult applyGroupCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    auto group = decodeGroup(args.command.value_or(""));
    if (!group) return std::move(group).failure();
    // The revision is compared inside applyGroup, before its first command runs; a mismatch comes
    // back here as an ordinary failure.
    auto created = engine->document.applyGroup(group->label, group->commands, group->ifRevision);
    if (!created) return std::move(created).failure();
    return createdReply(*created);
}

CallResult undoCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    // An empty stack is a normal answer with ok false, not a failure of the call.
    return Reply::text(engine->document.undo() ? "{\"ok\":true}" : "{\"ok\":false}");
}

CallResult redoCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    return Reply::text(engine->document.redo() ? "{\"ok\":true}" : "{\"ok\":false}");
}

CallResult setUndoMemoryBudgetCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    // A missing bytes argument becomes 0, which setUndoMemoryBudget ignores, so the current budget
    // stays and the reply is still ok.
    engine->document.setUndoMemoryBudget(args.bytes.value_or(0));
    return Reply::ok();
}

CallResult resetCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    engine->installDocument(Document());
    return Reply::ok();
}

CallResult projectDataCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    const Document& document = engine->document;
    std::optional<std::vector<uint8_t>> camera = document.cameraState();
    // A camera given with the call replaces the stored record for this file only; the document is
    // const here and keeps its own.
    if (args.camera) camera = std::vector<uint8_t>(args.camera->begin(), args.camera->end());
    return bytesReply(writeProject(document.scene(), document.selection(), document.createdAt(), currentDate(), camera));
}

CallResult openProjectDataCall(EngineDocument* engine, const Args&, std::span<const uint8_t> bytes) {
    auto contents = readProject(asText(bytes));
    if (!contents) return std::move(contents).failure();
    // The count and the camera text are taken before the scene and cameraState are moved into the
    // new document; read afterwards, they would come from moved-from values.
    const size_t objectCount = contents->scene.objects.size();
    std::optional<std::string> camera;
    // The camera goes back inside a JSON reply, so it is reported only when it is valid UTF-8.
    // Other bytes are left out of the reply but still reach the document unchanged.
    if (contents->cameraState && utf8::isValid(asText(*contents->cameraState)))
        camera = std::string(contents->cameraState->begin(), contents->cameraState->end());
    engine->installDocument(Document::opened(std::move(contents->scene), contents->selection, contents->createdAt,
                                             std::move(contents->cameraState)));
    JSONValue fields = JSONValue::object();
    if (camera) fields.set("camera", *camera);
    fields.set("objects", objectCount);
    return Reply::ok(std::move(fields));
}

CallResult reencodeProjectCall(EngineDocument*, const Args&, std::span<const uint8_t> bytes) {
    auto contents = readProject(asText(bytes));
    if (!contents) return std::move(contents).failure();
    // Going through opened sanitises the selection just as opening the project does. The creation
    // date is carried over from the file, while currentDate() is read afresh for the writer.
    Document document = Document::opened(std::move(contents->scene), contents->selection, contents->createdAt,
                                         std::move(contents->cameraState));
    return bytesReply(writeProject(document.scene(), document.selection(), document.createdAt(), currentDate(),
                                   document.cameraState()));
}

}  // namespace glyptane
