#pragma once
// Call scripts: JSON lines, each {"name": ..., "args": {...} | "argsText": "<raw>", "bin": "<base64>" |
// "binFile": "<path>"}, run in order against one core. Each call prints one line, the result JSON exactly
// as the core returned it; non-empty result bytes go to <bytesDir>/<line number>.bin.
// New objects get random ids, so answers stay repeatable this way: every id listed in a "created" answer
// is numbered in order of first appearance and shown as @new1@, @new2@, ... in every later answer line,
// and those tokens in a call's argument text stand for the ids.
#include <iosfwd>
#include <string>

namespace glyptane::cli {

struct CallScriptOptions {
    std::string bytesDir;  // empty: result bytes are dropped
    bool timings = false;  // one line per call on standard error: line number, name, microseconds
};

// Returns the process exit status: 0, or 2 when a script line is not a call record.
int runCallScript(std::istream& in, std::ostream& out, std::ostream& err, const CallScriptOptions& options);

}  // namespace glyptane::cli
