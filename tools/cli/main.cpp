// glyptane-cli: the modelling core on the command line.
//
//   glyptane-cli call [--bytes-dir DIR] [--timings] < script.jsonl
//   glyptane-cli say "TEXT" -o FILE
//   glyptane-cli check [--json] [--fix OUT] FILE...
//   glyptane-cli convert [--simplify N] IN OUT
#include <cstring>
#include <iostream>
#include <string>

#include "tools/cli/CallScript.h"
#include "tools/cli/Say.h"
#include "tools/cli/CheckCommand.h"
#include "tools/cli/Convert.h"

namespace {

// Prints to standard error, which keeps standard output for results, and returns 2 so that a
// caller can end with "return usage()".
int usage() {
    std::cerr << "usage: glyptane-cli call [--bytes-dir DIR] [--timings] < script.jsonl\n"
                 "  runs JSON-line call scripts against one core and prints one result line per call\n"
                 "usage: glyptane-cli say \"TEXT\" -o FILE\n"
                 "  plans the description offline, builds it and writes FILE (.glypt, .stl, .obj, .3mf, .glb, .usdz)\n"
                 "usage: glyptane-cli check [--json] [--fix OUT] FILE...\n"
                 "  checks whether each model (.glypt, .stl, .obj) will print: one line per file, exit status 0\n"
                 "  only when every one is printable; --json prints the raw reports, --fix OUT (one FILE)\n"
                 "  writes the model with its automatic fixes applied (.glypt, .stl, .obj, .3mf, .glb, .usdz)\n"
                 "usage: glyptane-cli convert [--simplify N] IN OUT\n"
                 "  reads an STL, OBJ or project file and writes the export format of OUT's extension\n";
    return 2;
}

}  // namespace

// Picks the subcommand from the first argument and hands over the standard streams; the runner's
// result becomes the exit status. Arguments for call, say and check are parsed here, those for
// convert are passed on unparsed.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "call") {
        glyptane::cli::CallScriptOptions options;
        for (int i = 2; i < argc; ++i) {
            // The value is taken only if another argument follows. A trailing --bytes-dir
            // therefore falls through to the usage text.
            if (!std::strcmp(argv[i], "--bytes-dir") && i + 1 < argc) {
                options.bytesDir = argv[++i];
            } else if (!std::strcmp(argv[i], "--timings")) {
                options.timings = true;
            } else {
                return usage();
            }
        }
        // Has to come before the first read or write on the standard streams. After it, C and C++
        // output must not be mixed, as their order is no longer kept.
        std::ios::sync_with_stdio(false);
        return glyptane::cli::runCallScript(std::cin, std::cout, std::cerr, options);
    }
    if (command == "say") {
        glyptane::cli::SayOptions options;
        for (int i = 2; i < argc; ++i) {
            if ((!std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "--output")) && i + 1 < argc) {
                options.outputPath = argv[++i];
            } else if (options.request.empty()) {
                // The first free argument is the request and a second one is an error, so a text
                // with spaces has to be quoted in the shell.
                options.request = argv[i];
            } else {
                return usage();
            }
        }
        // Both parts are required, but they may come in either order.
        if (options.request.empty() || options.outputPath.empty()) return usage();
        return glyptane::cli::runSay(options, std::cout, std::cerr);
    }
    if (command == "check") {
        glyptane::cli::CheckOptions options;
        for (int i = 2; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--json")) {
                options.json = true;
            } else if (!std::strcmp(argv[i], "--fix") && i + 1 < argc) {
                options.fixOutput = argv[++i];
            } else if (!std::strcmp(argv[i], "--")) {
                // After "--" the rest are file names, even those starting with a dash. Sharing i
                // with the outer loop ends that loop as well.
                for (++i; i < argc; ++i) options.files.emplace_back(argv[i]);
            } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
                // Reached by unknown options and by --fix without a value. A lone "-" has no
                // second character and is kept as a file name.
                return usage();
            } else {
                options.files.emplace_back(argv[i]);
            }
        }
        // --fix names a single output, so it is accepted with exactly one input file.
        if (options.files.empty() || (!options.fixOutput.empty() && options.files.size() != 1)) return usage();
        return glyptane::cli::runCheck(options, std::cout, std::cerr);
    }
    // With no further arguments the two pointers are equal and the list is empty, since argc is at
    // least 2 here.
    if (command == "convert") return glyptane::cli::runConvert({argv + 2, argv + argc}, std::cout, std::cerr);
    return usage();
}
