// The OBJ reader (importVerdict, importFile): any bytes either fail with the reader's error or read into
// parts whose meshes are all valid (finite positions, faces of three or more distinct corners in range).
#include <cstdint>
#include <span>

#include "core/exchange/OBJReader.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ImportCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    const std::span<const uint8_t> bytes(data, size);
    fuzz::check(OBJReader::countFaceLines(bytes) >= 0, "a negative face estimate");
    auto parts = OBJReader::read(bytes);
    if (!parts.ok()) {
        fuzz::check(std::holds_alternative<MessageError>(parts.failure()),
                    "a read failure that is not the reader's error");
        return 0;
    }
    for (const OBJReader::Part& part : *parts) {
        const auto problems = part.mesh.validate();
        fuzz::check(problems.empty(), "a part's mesh is invalid", problems.empty() ? "" : problems.front());
    }
    fuzz::checkImport("model.obj", bytes);
    return 0;
}
