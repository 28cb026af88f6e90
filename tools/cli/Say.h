#pragma once
// glyptane-cli say "TEXT" -o FILE: plans the request with the offline keyword planner, builds the plan in
// a new document (one undo step, as the Say-it sheet does) and writes FILE: a project (.glypt) or an
// export (.stl, .obj with its .mtl, .3mf, .glb, .usdz) chosen by the extension. The plan's summary and
// steps go to standard output, warnings and failures to standard error.
#include <iosfwd>
#include <string>

namespace glyptane::cli {

struct SayOptions {
    std::string request;
    std::string outputPath;
};

// 0 when the file was written; 1 when nothing could be planned, built or written; 2 for bad usage.
int runSay(const SayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace glyptane::cli
