// The project reader (openProjectData, reencodeProject): any bytes either fail with a project error or
// read into a document that is sound, and that document written again reads back the same.
#include <cstdint>
#include <string_view>

#include "core/document/ProjectFile.h"
#include "fuzz/FuzzCheck.h"

// One pass reads the bytes, checks what came out, writes it and reads that text again. The two
// readings are compared field by field, not the texts, so input laid out differently from the
// writer's output still passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    auto contents = readProject(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!contents.ok()) {
        const Failure& failure = contents.failure();
        // get_if gives null when the failure holds another type, so message is tested before its
        // key is read. A MessageError passes only with the key project.tooLarge.
        const auto* message = std::get_if<MessageError>(&failure);
        fuzz::check(
            std::holds_alternative<ProjectFormatError>(failure) || (message && message->key == "project.tooLarge"),
            "a read failure that is not a project error");
        return 0;
    }
    for (const SceneObject& object : contents->scene.objects) {
        const auto problems = object.mesh.validate();
        // front() needs a non-empty list, so the detail falls back to an empty string when there
        // are no problems.
        fuzz::check(problems.empty(), "a mesh is still invalid after the repairs",
                    problems.empty() ? "" : problems.front());
        fuzz::check(object.transform.isValid(), "a transform is not valid after the repairs", object.name);
    }
    // Both readings' selections go through sanitized against their own scene, so the later
    // comparison sets like against like.
    const Selection selection = sanitized(contents->selection, contents->scene);
    const std::string again =
        writeProject(contents->scene, selection, contents->createdAt, contents->modifiedAt, contents->cameraState);
    auto reread = readProject(again);
    // Stands ahead of the comparisons because they reach into reread, which must hold a value.
    fuzz::check(reread.ok(), "a project written from what was read does not read");
    fuzz::check(reread->scene == contents->scene, "a project written from what was read reads back different");
    fuzz::check(sanitized(reread->selection, reread->scene) == selection, "the selection reads back different");
    fuzz::check(reread->createdAt == contents->createdAt && reread->modifiedAt == contents->modifiedAt,
                "the dates read back different");
    fuzz::check(reread->cameraState == contents->cameraState, "the camera record reads back different");
    return 0;
}
