/*
 * Converts one model file into the export format named by the output's extension. The command line
 * and that extension are checked before the input is opened. A project is read straight into a
 * scene, while any other input passes through the import steps of load, verdict, prepare and
 * apply, with optional simplification. Both routes end in the same export, whose files are written
 * one by one. Helpers print their own failures, so the caller only has to return a status.
 */
#include "tools/cli/Convert.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "core/document/ProjectFile.h"
#include "core/engine/EngineDocument.h"
#include "core/exchange/EngineImport.h"
#include "core/exchange/Exporter.h"
#include "core/interface/Failure.h"
#include "tools/cli/Messages.h"

namespace glyptane::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Returns the status as well as printing, so a caller can end with a single return.
int usage(std::ostream& err) {
    err << "usage: glyptane-cli convert [--simplify N] IN OUT\n"
           "  reads IN (.stl, .obj or .glypt) and writes OUT in the format of its extension\n"
           "  (.stl, .obj, .3mf, .usdz, .glb); --simplify N reduces an imported model to about N triangles\n";
    return kUsage;
}

std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    // Changes ASCII letters only, so the result does not depend on the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

std::optional<ExportFormat> exportFormatOf(const fs::path& path) {
    const std::string ext = lowerExtension(path);
    for (ExportFormat f : {ExportFormat::stl, ExportFormat::obj, ExportFormat::threeMF, ExportFormat::usdz,
                           ExportFormat::glb})
        if (extension(f) == ext) return f;
    return std::nullopt;
}

std::string failureText(const Failure& failure) {
    // Project format errors have their own descriptions; the other failures are mapped to a
    // message key and its arguments.
    if (const auto* project = std::get_if<ProjectFormatError>(&failure))
        return projectFormatErrorDescription(*project);
    const ErrorKeyArgs e = mapFailure(failure);
    return messageText(e.key, e.args);
}

// The machine's memory, as the front end reports it to the core: physical, and half of it to spend.
ImportLimits machineLimits() {
    // sysconf answers -1 for a value it cannot tell, so both must be positive before they are
    // used. Widening before the multiplication matters where long has 32 bits: 4194304 pages of
    // 4096 bytes make 17179869184, or 16 GiB, of which 8 GiB count as available.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    const int64_t physical =
        pages > 0 && pageSize > 0 ? int64_t(pages) * int64_t(pageSize) : ImportLimits::kDefaultPhysicalMemory;
    return ImportLimits::compute(physical, physical / 2);
}

// The scene of an imported model, printing its notes; nullopt after printing the failure.
std::optional<Scene> importScene(const std::string& name, const std::vector<uint8_t>& bytes,
                                 std::optional<int64_t> simplifyTo, std::ostream& out, std::ostream& err) {
    const ImportLimits limits = machineLimits();
    auto loaded = EngineImport::load(name, bytes, limits);
    if (!loaded) {
        err << "glyptane-cli: " << failureText(loaded.failure()) << "\n";
        return std::nullopt;
    }
    // Taken now because loaded is moved from further down and must not be read after that.
    const int64_t triangles = loaded->triangleCount();
    switch (limits.verdict(triangles)) {
        case ImportVerdict::refuse:
            err << "glyptane-cli: "
                << messageText("import.tooManyTriangles",
                               {name, std::to_string(triangles), std::to_string(limits.simplifyCeiling)})
                << "\n";
            return std::nullopt;
        case ImportVerdict::simplifyOnly:
            // A model this large is not taken at full size. The user's own --simplify number has
            // priority, and the offered target steps in only when none was given.
            if (!simplifyTo) simplifyTo = limits.offeredTarget(triangles);
            break;
        default: break;
    }
    EngineImport::Options options;
    options.simplifyTo = simplifyTo;
    auto prepared = EngineImport::prepare(std::move(loaded).value(), options);
    if (!prepared) {
        err << "glyptane-cli: " << failureText(prepared.failure()) << "\n";
        return std::nullopt;
    }
    EngineDocument engine;
    // Applied to a new, empty document that exists just for this conversion. Its scene is all that
    // leaves the function.
    auto created = EngineImport::apply(engine, *prepared, true, "Import Model");
    if (!created) {
        err << "glyptane-cli: " << failureText(created.failure()) << "\n";
        return std::nullopt;
    }
    // The notes are printed only after every step has worked, so a failed import shows its error
    // alone.
    for (const EngineImport::Note& note : prepared->notes) {
        const std::vector<std::string> args(note.begin(), note.end());
        out << name << ": " << messageText(note.front(), args) << "\n";
    }
    return engine.document.scene();
}

// Writes next to the destination first and renames it into place, so a failed write (a full disk, a
// folder that can't be written) leaves a file already there whole.
bool writeFile(const fs::path& path, const std::string& bytes, std::ostream& err) {
    fs::path partial = path;
    partial += ".partial";
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    // Each step runs only while the stream is still good, so the single test below covers opening,
    // writing and closing. The close must precede the rename, because it flushes the last buffered
    // bytes.
    if (file) file.write(bytes.data(), std::streamsize(bytes.size()));
    if (file) file.close();
    std::error_code renamed;
    if (file) fs::rename(partial, path, renamed);
    if (!file || renamed) {
        // A failed rename brings its own error code. If the stream failed, the rename was skipped
        // and errno is the only source for a reason.
        const std::string why = renamed ? renamed.message() : std::strerror(errno);
        std::error_code ignored;
        fs::remove(partial, ignored);
        err << "glyptane-cli: " << path.string() << " couldn't be written: " << why << "\n";
        return false;
    }
    return true;
}

}  // namespace

int runConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<int64_t> simplifyTo;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        // As the last argument, --simplify has no number to take and counts as a path, so "a.stl
        // b.obj --simplify" makes three paths and prints the usage.
        if (args[i] == "--simplify" && i + 1 < args.size()) {
            const std::string& n = args[++i];
            int64_t value = 0;
            auto r = std::from_chars(n.data(), n.data() + n.size(), value);
            // The whole text must be one number. "500k" leaves the k unread, "+500" does not
            // parse, and a value too large for 64 bits sets an error code.
            if (r.ec != std::errc() || r.ptr != n.data() + n.size() || value < 4) {
                err << "glyptane-cli: --simplify needs a whole number of triangles, at least 4\n";
                return kUsage;
            }
            simplifyTo = value;
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2) return usage(err);
    const fs::path in = paths[0], output = paths[1];
    // Settled before the input is opened, so a wrong output extension is reported without reading
    // a possibly large model.
    const std::optional<ExportFormat> format = exportFormatOf(output);
    if (!format) {
        err << "glyptane-cli: " << output.string() << ": choose an output ending in .stl, .obj, .3mf, .usdz or .glb\n";
        return kUsage;
    }

    std::ifstream file(in, std::ios::binary);
    if (!file) {
        err << "glyptane-cli: " << in.string() << " couldn't be opened: " << std::strerror(errno) << "\n";
        return kFailed;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        err << "glyptane-cli: " << in.string() << " couldn't be read: " << std::strerror(errno) << "\n";
        return kFailed;
    }

    std::optional<Scene> scene;
    const std::string name = in.filename().string();
    // A project is taken as it is: --simplify has no effect on it, and no import limits apply.
    if (lowerExtension(in) == "glypt") {
        auto project = readProject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!project) {
            err << "glyptane-cli: " << name << ": " << failureText(project.failure()) << "\n";
            return kFailed;
        }
        scene = std::move(project->scene);
    } else {
        scene = importScene(name, bytes, simplifyTo, out, err);
        if (!scene) return kFailed;
    }

    ExportRequest request;
    request.format = *format;
    // Only the stem is passed, so out/part.obj gives "part". The input's stem is there as the
    // fallback name.
    request.fileName = output.stem().string();
    request.fallbackFileName = in.stem().string();
    auto files = exportScene(*scene, request, DosDateTime::now());
    if (!files) {
        err << "glyptane-cli: " << failureText(files.failure()) << "\n";
        return kFailed;
    }
    // the main file goes exactly where asked; companions (the OBJ's material file) beside it under the
    // names the main file refers to
    for (size_t i = 0; i < files->size(); ++i) {
        const ExportFile& f = (*files)[i];
        const fs::path path = i == 0 ? output : output.parent_path() / f.name;
        // Stops at the first file that fails. Files written before it stay in place and have
        // already been announced.
        if (!writeFile(path, f.bytes, err)) return kFailed;
        out << "wrote " << path.string() << " (" << f.bytes.size() << " bytes)\n";
    }
    return 0;
}

}  // namespace glyptane::cli
