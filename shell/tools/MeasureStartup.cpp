// Measures the desktop program from outside, on the X display in DISPLAY (an Xvfb is enough):
//   start-up: from starting the process to the window's first frame, i.e. the first moment the window
//             shows more than one colour (the menu bar and whatever stands below it), and to the first
//             painted page, the first moment the area under the menu bar differs from that first frame
//             (the window's own start face, or a blank web view, until the page has drawn);
//   memory:   the proportional set size (PSS) of the program and every process it started (the web
//             view's web and network processes), two seconds after the first paint.
//
//   glyptane-measure-startup <program> [runs]     prints each run and the medians
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

Window findWindow(Display* x, pid_t pid) {
    Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success && data) {
            if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) found = children[i];
            XFree(data);
        }
    }
    XFree(children);
    return found;
}

// Every fourth pixel of the window from row `top` down, or nothing when the window cannot be read.
std::vector<unsigned long> sample(Display* x, Window window, int top) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes)) return {};
    const int height = attributes.height - top, width = attributes.width;
    if (height <= 0 || width <= 0) return {};
    XImage* image = XGetImage(x, window, 0, top, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<unsigned long> pixels;
    for (int py = 0; py < height; py += 4)
        for (int px = 0; px < width; px += 4) pixels.push_back(XGetPixel(image, px, py));
    XDestroyImage(image);
    return pixels;
}

bool varied(const std::vector<unsigned long>& pixels) {
    return std::any_of(pixels.begin(), pixels.end(), [&](unsigned long p) { return p != pixels.front(); });
}

// The rows the menu bar takes at the top of the window.
constexpr int kMenuBarRows = 40;

std::vector<pid_t> withDescendants(pid_t root) {
    std::vector<pid_t> result{root};
    std::set<pid_t> known{root};
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        while (dirent* entry = readdir(proc)) {
            pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0 || known.count(pid)) continue;
            std::string path = "/proc/";
            path += entry->d_name;
            path += "/stat";
            std::ifstream stat(path);
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (known.count(parent)) {
                known.insert(pid);
                result.push_back(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return result;
}

// kB of "Pss:" in /proc/<pid>/smaps_rollup.
long pssKiB(pid_t pid) {
    std::string path = "/proc/";
    path += std::to_string(pid);
    path += "/smaps_rollup";
    std::ifstream in(path);
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

std::string commandName(pid_t pid) {
    std::string path = "/proc/";
    path += std::to_string(pid);
    path += "/comm";
    std::ifstream in(path);
    std::string name;
    std::getline(in, name);
    return name;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: glyptane-measure-startup <program> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    Display* x = XOpenDisplay(nullptr);
    // a window that goes away while it is looked at is simply not the one
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    if (!x) {
        std::fprintf(stderr, "glyptane-measure-startup: no X display (run it under xvfb-run)\n");
        return 2;
    }
    std::vector<double> windows, frames, startups, totals, programs;
    for (int run = 0; run < runs; ++run) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* child[] = {argv[1], nullptr};
        pid_t pid = 0;
        const auto start = Clock::now();
        if (posix_spawn(&pid, argv[1], &actions, nullptr, child, environ) != 0) {
            std::fprintf(stderr, "glyptane-measure-startup: cannot start %s\n", argv[1]);
            return 1;
        }
        posix_spawn_file_actions_destroy(&actions);

        double startup = -1, mapped = -1, frame = -1;
        std::vector<unsigned long> firstFrame;  // the area under the menu bar in the window's first frame
        Window window = 0;
        const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
        while (Clock::now() - start < std::chrono::seconds(60)) {
            if (!window) {
                window = findWindow(x, pid);
                if (window) mapped = since();
            }
            if (window && frame < 0 && varied(sample(x, window, 0))) {
                frame = since();
                firstFrame = sample(x, window, kMenuBarRows);
            } else if (frame >= 0) {
                std::vector<unsigned long> now = sample(x, window, kMenuBarRows);
                if (!now.empty() && now != firstFrame) {
                    startup = since();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        long total = 0, own = pssKiB(pid);
        std::string parts;
        for (pid_t member : withDescendants(pid)) {
            long kib = pssKiB(member);
            total += kib;
            parts += ' ';
            parts += commandName(member);
            parts += '=';
            parts += std::to_string(kib / 1024);
            parts += "MiB";
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (startup < 0) {
            std::fprintf(stderr, "run %d: no painted page within 60 s\n", run + 1);
            return 1;
        }
        std::printf("run %d: window after %.0f ms, first frame after %.0f ms, first painted page after %.0f ms; "
                    "PSS %.1f MiB in all (%s)\n",
                    run + 1, mapped, frame, startup, total / 1024.0, parts.c_str() + 1);
        windows.push_back(mapped);
        frames.push_back(frame);
        startups.push_back(startup);
        totals.push_back(total / 1024.0);
        programs.push_back(own / 1024.0);
    }
    std::printf("median of %d runs: window after %.0f ms, first frame after %.0f ms, first painted page after %.0f ms; "
                "PSS %.1f MiB in all, %.1f MiB the program itself\n",
                runs, median(windows), median(frames), median(startups), median(totals), median(programs));
    XCloseDisplay(x);
    return 0;
}
