// The engine's mesh readers: the evaluated mesh handed to setMeshJson and the mesh record of a project
// object. Whatever they accept must be a mesh every later step can take: its indices are in range, and
// a sculpt stroke across it on a session ends without fault.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/format/de/MeshReader.h"
#include "engine/format/json/JsonReader.h"
#include "engine/session/EngineSession.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr const char* kId = "0A7E6B2C-1111-4A5A-9B7C-000000000001";

void checkIndices(const glyptane::Mesh& mesh, std::string_view reader) {
    const auto n = int64_t(mesh.vertexCount());
    for (glyptane::Face face : mesh.faces()) {
        glyptane::fuzz::check(face.size() >= 3, "a face of fewer than 3 corners", reader);
        for (glyptane::VertexIndex v : face) glyptane::fuzz::check(v >= 0 && v < n, "an index out of range", reader);
    }
}

// The session is made once (its built-in sphere is costly); each input starts from the same one-triangle
// project, so an input replays alike.
glyptane::engine::EngineSession& freshSession() {
    static glyptane::engine::EngineSession s(64, 48);
    const std::string project =
        std::string(R"({"appVersion":"0.1.0","createdAt":"2026-03-14T09:26:53Z","formatVersion":1,)") +
        R"("modifiedAt":"2026-03-14T09:30:00Z","scene":{"objects":[{"id":{"rawValue":")" + kId +
        R"("},"isLocked":false,"isVisible":true,"material":{"baseColor":{"a":1,"b":1,"g":1,"r":1},)" +
        R"("metallic":0,"name":"Clay","roughness":0.6},"mesh":{"faces":[[0,1,2]],"positions":[0,0,0,10,0,0,0,10,0]},)" +
        R"("modifiers":[],"name":"Thing","transform":{"position":[0,0,0],"rotation":[0,0,0,1],"scale":[1,1,1]}}]},)" +
        R"("selection":{"elements":{"edges":[],"faces":[],"vertices":[]},"objects":[]}})";
    if (!s.openProject(project).ok()) glyptane::fuzz::fail("the harness's project does not open");
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    using namespace glyptane::engine;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    rapidjson::Document document;
    if (json::parse(text, document)) {
        auto projectMesh = readProjectMesh(document);
        if (projectMesh.ok()) {
            const auto problems = projectMesh->validate();
            fuzz::check(problems.empty(), "a project mesh is invalid after the repairs",
                        problems.empty() ? "" : problems.front());
        }
    }

    auto evaluated = readEvaluatedMesh(text);
    if (!evaluated.ok()) return 0;
    checkIndices(evaluated.value(), "readEvaluatedMesh");

    EngineSession& s = freshSession();
    fuzz::check(s.setMeshJson(kId, text).ok(), "a mesh that reads is refused by setMeshJson");
    const BoundingBox box = s.objects().at(0).worldBounds;
    if (!box.isEmpty()) {
        // a stroke from above through the box's centre and across it
        const Vec3 c = (box.min + box.max) * 0.5f;
        const float top = box.max.z + 10;
        if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(top) &&
            s.sculptBeginRay({{c.x, c.y, top}, {0, 0, -1}}, 1)) {
            s.sculptMoveRay({{box.max.x, c.y, top}, {0, 0, -1}}, 1);
            s.sculptMoveRay({{box.min.x, box.min.y, top}, {0, 0, -1}}, 0.5f);
            if (auto command = s.sculptEnd()) (void)s.undo();
        }
    }
    return 0;
}
