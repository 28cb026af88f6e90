#pragma once
// glyptane-cli check [--json] [--fix OUT] FILE...
//
// Runs the print check on each file (a project, or an STL or OBJ model) with every visible object,
// exactly as the export sheet does, and prints one line per file:
//   FILE: VERDICT · N triangles · V cm³[ · TITLE[ (fixable)]: MESSAGE]...
// where VERDICT is "Ready to print", "Printable, worth a look" or "Check this before printing". A file
// that cannot be read gives "FILE: can't check: MESSAGE"; one without any face "FILE: Nothing to check: ...". With
// --json each line is instead
// {"file":FILE,"report":REPORT}, REPORT the core's printCheck answer as it stands, or
// {"error":{"args":[...],"key":...},"file":FILE}.
//
// --fix OUT (one FILE only) applies the automatic fixes as the sheet's "Fix automatically" does, checks
// the repaired model (a second line, for OUT) and writes it to OUT: a project for ".glypt", otherwise an
// export in the format of OUT's extension (stl, obj with its mtl beside it, 3mf, glb, usdz). The file is
// written beside OUT first and then renamed over it, so a failed write leaves no half file.
//
// Exit status: 0 when every checked model (with --fix: the repaired one) is printable; 1 when one is
// not, has nothing to print, or a file could not be read or written; 2 for a malformed command line.
#include <iosfwd>
#include <string>
#include <vector>

namespace glyptane::cli {

struct CheckOptions {
    std::vector<std::string> files;
    bool json = false;
    std::string fixOutput;  // empty: no fix
};

int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace glyptane::cli
