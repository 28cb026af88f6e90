// Runs a fuzz harness over files instead of under libFuzzer: every regular file named on the command
// line, or found (sorted by name) in a folder named there, is handed to LLVMFuzzerTestOneInput once.
// The test builds use it to replay each target's corpus and regression inputs; a fault in the harness's
// checks or under the sanitizers stops the program as it would stop the fuzzer. A folder that does not
// exist counts as empty.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.starts_with(".")) continue;
        const std::string path = folder + "/" + name;
        if (!isDirectory(path)) files.push_back(path);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    out.clear();
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.insert(out.end(), buffer, buffer + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        if (isDirectory(path)) {
            const auto found = filesIn(path);
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else {
            FILE* probe = std::fopen(path.c_str(), "rb");
            if (probe) {
                std::fclose(probe);
                inputs.push_back(path);
            }
        }
    }
    std::vector<uint8_t> bytes;
    for (const std::string& path : inputs) {
        if (!readFile(path, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s\n", path.c_str());  // the last name printed is the input at fault
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
