// The engine's project reader (openProject with the render project's bytes): any text either fails with
// the user's message or reads into a project that writes back to text reading the same, and opens in a
// session whose frame can be described.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/format/de/ProjectReader.h"
#include "engine/format/json/ProjectWriter.h"
#include "engine/session/EngineSession.h"
#include "fuzz/FuzzCheck.h"

namespace {

std::string written(const glyptane::engine::RenderProject& project) {
    return glyptane::engine::writeProjectJson(
        project, [&](size_t i) -> const glyptane::Mesh& { return project.objects[i].mesh; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    using namespace glyptane::engine;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = readRenderProject(text);
    if (!project.ok()) return 0;
    for (const ProjectObject& object : project->objects) {
        const auto problems = object.mesh.validate();
        fuzz::check(problems.empty(), "a mesh is still invalid after the repairs",
                    problems.empty() ? "" : problems.front());
    }
    // written once, the text is the writer's own (a "-0" it wrote reads back as 0, as JSON integers do);
    // from there on it must read and write back unchanged
    const std::string once = written(project.value());
    auto again = readRenderProject(once);
    fuzz::check(again.ok(), "a project written from what was read does not read", again.ok() ? "" : again.message());
    const std::string twice = written(again.value());
    auto third = readRenderProject(twice);
    fuzz::check(third.ok(), "a project written twice does not read", third.ok() ? "" : third.message());
    fuzz::check(written(third.value()) == twice, "a project written from what was read reads back different");

    // the session is made once (its built-in sphere is costly); every project replaces its scene
    static EngineSession session(64, 48);
    fuzz::check(session.openProject(text).ok(), "a project that reads does not open");
    (void)session.frameRecord(true);
    (void)session.pick(32, 24);
    return 0;
}
