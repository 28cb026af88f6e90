#include "shell/app/FileCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace glyptane::shell {

namespace {

ErrorText systemError(int error) { return ErrorText{std::strerror(error)}; }

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the error of close itself (a delayed write error on some file systems).
    int closeNow() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string absolutePath(std::string_view path) {
    std::string text(path);
    if (!text.empty() && text[0] == '/') return text;
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return text;
    std::string result(buffer);
    if (result.back() != '/') result.push_back('/');
    return result + text;
}

int writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

}  // namespace

std::string fileNameOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.empty() ? path : name);
}

Result<FileRecord> readFileRecord(std::string_view path) {
    std::string full = absolutePath(path);
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below anyway.
    FileDescriptor fd(::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return systemError(errno);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return systemError(errno);
    if (S_ISDIR(info.st_mode)) return systemError(EISDIR);
    if (!S_ISREG(info.st_mode)) return ErrorText{"Not a regular file"};

    FileRecord record;
    record.name = fileNameOf(full);
    record.path = std::move(full);
    record.bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (true) {
        if (done == record.bytes.size()) record.bytes.resize(done + 65536);  // the file grew meanwhile
        ssize_t n = ::read(fd.get(), record.bytes.data() + done, record.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError(errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    record.bytes.resize(done);
    return record;
}

Outcome writeFileSafely(std::string_view path, std::span<const uint8_t> bytes) {
    std::string target(path);
    mode_t mode = 0666;  // narrowed by the umask for a new file
    bool keepMode = false;
    struct stat info{};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // replace the file a link points to, not the link
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        mode = info.st_mode & 07777;
        keepMode = true;
    }

    std::string temporary = target + ".saving";
    // A leftover from an earlier failed save (or anything else of that name that is not a folder) goes;
    // O_EXCL | O_NOFOLLOW then make sure the bytes land in a fresh file of our own.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return systemError(errno);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return systemError(errno);

    auto fail = [&](int error) -> Outcome {
        if (fd.get() >= 0) fd.closeNow();
        ::unlink(temporary.c_str());
        return systemError(error);
    };
    if (keepMode && ::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (int error = writeAll(fd.get(), bytes)) return fail(error);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (int error = fd.closeNow()) return fail(error);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    return Nothing{};
}

std::optional<std::string> chooseLaunchFile(std::span<const std::string> arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        struct stat info{};
        if (!arguments[i].empty() && ::stat(arguments[i].c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return absolutePath(arguments[i]);
    }
    return std::nullopt;
}

std::optional<DialogFilter> openDialogFilter(std::span<const std::string> extensions) {
    DialogFilter filter{"Glyptane and 3D models", {}};
    for (const std::string& extension : extensions) {
        std::string_view text = extension;
        while (!text.empty() && text.front() == '.') text.remove_prefix(1);
        if (!text.empty()) filter.extensions.emplace_back(text);
    }
    if (filter.extensions.empty()) return std::nullopt;
    return filter;
}

DialogFilter saveDialogFilter(std::string_view proposedName) {
    std::string name = fileNameOf(proposedName);
    size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // "Model." has nothing after its dot: a filter over "" would hide every file, so it saves as a project
    if (extension.empty()) extension = "glypt";
    return DialogFilter{upper(extension), {extension}};
}

}  // namespace glyptane::shell
