// glyptane-cli: the modelling core on the command line.
//
//   glyptane-cli call [--bytes-dir DIR] [--timings] < script.jsonl
//   glyptane-cli say "TEXT" -o FILE
//   glyptane-cli convert [--simplify N] IN OUT
#include <cstring>
#include <iostream>
#include <string>

#include "tools/cli/CallScript.h"
#include "tools/cli/Say.h"
#include "tools/cli/Convert.h"

namespace {

int usage() {
    std::cerr << "usage: glyptane-cli call [--bytes-dir DIR] [--timings] < script.jsonl\n"
                 "  runs JSON-line call scripts against one core and prints one result line per call\n"
                 "usage: glyptane-cli say \"TEXT\" -o FILE\n"
                 "  plans the description offline, builds it and writes FILE (.glypt, .stl, .obj, .3mf, .glb, .usdz)\n"
                 "usage: glyptane-cli convert [--simplify N] IN OUT\n"
                 "  reads an STL, OBJ or project file and writes the export format of OUT's extension\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "call") {
        glyptane::cli::CallScriptOptions options;
        for (int i = 2; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--bytes-dir") && i + 1 < argc) {
                options.bytesDir = argv[++i];
            } else if (!std::strcmp(argv[i], "--timings")) {
                options.timings = true;
            } else {
                return usage();
            }
        }
        std::ios::sync_with_stdio(false);
        return glyptane::cli::runCallScript(std::cin, std::cout, std::cerr, options);
    }
    if (command == "say") {
        glyptane::cli::SayOptions options;
        for (int i = 2; i < argc; ++i) {
            if ((!std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "--output")) && i + 1 < argc) {
                options.outputPath = argv[++i];
            } else if (options.request.empty()) {
                options.request = argv[i];
            } else {
                return usage();
            }
        }
        if (options.request.empty() || options.outputPath.empty()) return usage();
        return glyptane::cli::runSay(options, std::cout, std::cerr);
    }
    if (command == "convert") return glyptane::cli::runConvert({argv + 2, argv + argc}, std::cout, std::cerr);
    return usage();
}
