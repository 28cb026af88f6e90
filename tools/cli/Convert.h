#pragma once
// glyptane-cli convert [--simplify N] IN OUT: reads an STL, OBJ or project file and writes it in the
// export format named by OUT's extension (stl, obj, 3mf, usdz, glb), with the same readers and writers
// the program uses. An OBJ's material file goes beside OUT. The import's notes are printed; any failure
// prints a clear message to err and answers a non-zero exit status.
#include <iosfwd>
#include <string>
#include <vector>

namespace glyptane::cli {

// args: what follows "convert" on the command line. Answers the process's exit status.
int runConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace glyptane::cli
