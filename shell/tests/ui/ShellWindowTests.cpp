// Runs the real program (its test build, glyptane-testshell, which embeds the shell's test page) under an
// X server of its own (Xvfb), types at it with xdotool and reads what the page reports on the program's
// standard output ("page: <line>"). The window itself is inspected through Xlib.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/TempFolder.h"

// Xlib's macros (None, Bool, Status) would break GoogleTest's headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace glyptane::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Slow machines and the sanitizer build start the web view in several seconds; nothing waits this long
// unless something is broken.
constexpr auto kPatience = 60s;

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : changes) replaced |= entry.starts_with(name + "=");
        if (!replaced) result.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

// A child process with its standard output (and optionally error) read through pipes.
class Child {
public:
    Child(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv, envp;
        for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        EXPECT_EQ(spawned, 0) << command[0];
        if (spawned != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            wait();
        }
        ::close(out_);
        ::close(err_);
    }

    // The next line of standard output, or nullopt at the end or after the deadline.
    std::optional<std::string> readLine(Clock::time_point deadline) {
        while (true) {
            size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
            if (fds[1].revents) drain(err_, error_);
            if (fds[0].revents) {
                char chunk[4096];
                ssize_t n = ::read(out_, chunk, sizeof chunk);
                if (n <= 0) return std::nullopt;
                buffer_.append(chunk, static_cast<size_t>(n));
            }
        }
    }

    int wait() {
        int status = 0;
        if (!exited_ && ::waitpid(pid_, &status, 0) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_;
    }

    // Everything the child wrote to standard error so far (after it ended: all of it).
    const std::string& errorText() {
        drain(err_, error_);
        return error_;
    }
    pid_t pid() const { return pid_; }

private:
    static void drain(int fd, std::string& into) {
        pollfd p{fd, POLLIN, 0};
        char chunk[4096];
        while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            into.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string buffer_, error_;
};

int run(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    Child child(command, environment);
    return child.wait();
}

// One X server for the whole test program.
class XServer : public ::testing::Environment {
public:
    static XServer* instance;

    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::vector<std::string> command{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                                         "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ), 0) << "Xvfb is missing";
        ::close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        x_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(x_, nullptr);
        // A window can go between listing it and asking about it (a menu or a dialog closing): the request
        // fails, which only means the window is gone. Xlib's own handler would end the test program.
        XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    }

    void TearDown() override {
        if (x_) XCloseDisplay(x_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    const std::string& display() const { return display_; }
    Display* x() const { return x_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    Display* x_ = nullptr;
};
XServer* XServer::instance = nullptr;

std::vector<std::string> shellEnvironment() {
    return environmentWith({{"DISPLAY", XServer::instance->display()},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            // GTK and WebKit keep caches alive until exit; only our own leaks would matter
                            {"ASAN_OPTIONS", "detect_leaks=0"},
                            {"GTK_A11Y", "none"},
                            {"NO_AT_BRIDGE", "1"}});
}

int xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command, shellEnvironment());
}

struct WindowInfo {
    Window id = 0;
    std::string title;
    int width = 0, height = 0;
    int minWidth = 0, minHeight = 0;
    bool hasIcon = false;
    bool transient = false;
    bool popup = false;  // placed by the program itself, not by a window manager: a menu or a tooltip
    bool menu = false;   // a popup that is a menu's popover
};

// The mapped top-level windows of the process.
std::vector<WindowInfo> windowsOf(pid_t pid) {
    Display* x = XServer::instance->x();
    XSync(x, False);
    Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False), nameAtom = XInternAtom(x, "_NET_WM_NAME", False),
         utf8 = XInternAtom(x, "UTF8_STRING", False), iconAtom = XInternAtom(x, "_NET_WM_ICON", False),
         typeAtom = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False),
         menuType = XInternAtom(x, "_NET_WM_WINDOW_TYPE_MENU", False);
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    std::vector<WindowInfo> result;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return result;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success || !data) continue;
        pid_t owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        if (owner != pid) continue;

        WindowInfo info;
        info.id = children[i];
        info.width = attributes.width;
        info.height = attributes.height;
        info.popup = attributes.override_redirect;
        if (info.popup && XGetWindowProperty(x, children[i], typeAtom, 0, 1, False, XA_ATOM, &type, &format, &items,
                                             &after, &data) == Success && data) {
            info.menu = items == 1 && *reinterpret_cast<Atom*>(data) == menuType;
            XFree(data);
        }
        if (XGetWindowProperty(x, children[i], nameAtom, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
                Success && data) {
            info.title.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(x, children[i], &hints, &supplied) && (hints.flags & PMinSize)) {
            info.minWidth = hints.min_width;
            info.minHeight = hints.min_height;
        }
        if (XGetWindowProperty(x, children[i], iconAtom, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success && data) {
            info.hasIcon = items == 2;
            XFree(data);
        }
        Window transientFor = 0;
        info.transient = XGetTransientForHint(x, children[i], &transientFor) && transientFor != 0;
        result.push_back(info);
    }
    XFree(children);
    return result;
}

// The program under test, started with arguments, and what its page reports.
class Shell {
public:
    explicit Shell(std::vector<std::string> arguments = {}, const char* program = GLYPTANE_TESTSHELL,
                   std::vector<std::string> environment = shellEnvironment())
        : child_(commandWith(program, std::move(arguments)), std::move(environment)) {}

    // The first report that starts with `prefix` (skipping the others), or nothing by the deadline. After
    // one report failed to come, the next ones are not waited for: the run has gone wrong already.
    std::string reportStartingWith(const std::string& prefix) {
        auto deadline = lost_ ? Clock::now() : Clock::now() + kPatience;
        while (auto line = nextReport(deadline)) {
            if (line->starts_with(prefix)) return *line;
        }
        lose("no report starting \"" + prefix + "\"");
        return {};
    }

    // The page's reports up to and including `until` (or everything until the deadline when it never comes).
    std::vector<std::string> reportsUntil(const std::string& until) {
        std::vector<std::string> reports;
        auto deadline = lost_ ? Clock::now() : Clock::now() + kPatience;
        while (auto line = nextReport(deadline)) {
            reports.push_back(*line);
            if (reports.back() == until) return reports;
        }
        lose("no report \"" + until + "\"");
        return reports;
    }

    // Whether the shell's test build said `note` ("shell: <note>" on its output), waiting for it; the page's
    // reports read meanwhile are dropped.
    bool awaitShellNote(const std::string& note) {
        auto deadline = lost_ ? Clock::now() : Clock::now() + kPatience;
        while (std::find(notes_.begin(), notes_.end(), note) == notes_.end())
            if (!nextReport(deadline) && Clock::now() >= deadline) return false;
        return true;
    }

    // What the shell itself said so far, one note per line.
    std::string shellNotes() const {
        std::string text;
        for (const std::string& note : notes_) text += note + "\n";
        return text;
    }

    // The main window once it is mapped, focused for typing.
    WindowInfo mainWindow() {
        auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            for (const WindowInfo& window : windowsOf(child_.pid()))
                if (!window.transient && !window.popup) {
                    xdotool({"windowfocus", "--sync", std::to_string(window.id)});
                    return window;
                }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no window";
        return {};
    }

    // A dialog of the program once it is mapped, focused for typing.
    WindowInfo dialog() {
        auto deadline = lost_ ? Clock::now() : Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            for (const WindowInfo& window : windowsOf(child_.pid()))
                if (window.transient && !window.popup) {
                    trace("(a dialog is open)");
                    xdotool({"windowfocus", "--sync", std::to_string(window.id)});
                    return window;
                }
            std::this_thread::sleep_for(50ms);
        }
        lose("no dialog");
        return {};
    }

    // Once the program's dialogs are gone, gives the keyboard back to the main window, as a window manager
    // does when a dialog closes (Xvfb has none: the focus would stay with whatever the pointer is over).
    void backToMainWindow() {
        auto deadline = lost_ ? Clock::now() : Clock::now() + kPatience;
        while (true) {
            bool dialogOpen = false;
            for (const WindowInfo& window : windowsOf(child_.pid())) dialogOpen |= window.transient && !window.popup;
            if (!dialogOpen) {
                trace("(the dialogs are closed)");
                break;
            }
            if (Clock::now() >= deadline) return lose("a dialog stayed open");
            std::this_thread::sleep_for(20ms);
        }
        mainWindow();
    }

    // Presses keys one after the other (xdotool's names: "ctrl+shift+z", "Delete", "F1", "a").
    void press(const std::vector<std::string>& keys) {
        std::vector<std::string> arguments{"key", "--delay", "60"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        EXPECT_EQ(xdotool(arguments), 0);
    }

    // The popover of the menu bar that is open now (0 for none).
    Window openMenu() {
        for (const WindowInfo& window : windowsOf(child_.pid()))
            if (window.menu) return window.id;
        return 0;
    }

    // Chooses an entry of the window's menu bar from the keyboard, as a person without a mouse does: F10
    // opens the first menu, Right moves to the next one, Down to the next entry, Return chooses it. Each
    // key waits for the menu it acts on to be on screen.
    void chooseFromMenu(int menu, int entry) {
        press({"F10"});
        Window shown = awaitMenu(0);
        for (int i = 0; i < menu; ++i) {
            press({"Right"});
            shown = awaitMenu(shown);
        }
        for (int i = 0; i < entry; ++i) press({"Down"});
        press({"Return"});
    }

    Child& process() { return child_; }

    // GLYPTANE_UI_TRACE=1: the reports and the driver's steps with the seconds since the start, for a slow
    // or failing run
    void trace(const std::string& what) const {
        static const bool enabled = std::getenv("GLYPTANE_UI_TRACE") != nullptr;
        if (enabled)
            std::fprintf(stderr, "%7.2f s  %s\n", std::chrono::duration<double>(Clock::now() - started_).count(),
                         what.c_str());
    }

private:
    std::optional<std::string> nextReport(Clock::time_point deadline) {
        while (auto line = child_.readLine(deadline)) {
            if (line->starts_with("shell: ")) {
                notes_.push_back(line->substr(7));
                trace("(shell) " + notes_.back());
            }
            if (!line->starts_with("page: ")) continue;
            seen_.push_back(line->substr(6));
            // GLYPTANE_UI_TRACE=1: every report with the seconds since the start, for a slow or failing run
            trace(seen_.back());
            return seen_.back();
        }
        return std::nullopt;
    }

    void lose(const std::string& what) {
        if (lost_) return;
        lost_ = true;
        std::string recent;
        for (size_t i = seen_.size() > 12 ? seen_.size() - 12 : 0; i < seen_.size(); ++i) recent += "  " + seen_[i] + "\n";
        // what the screen showed when it went wrong, beside the test program
        std::error_code ignored;
        const std::string picture =
            (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "shell_ui_tests-failure.png").string();
        run({"import", "-window", "root", picture}, shellEnvironment());
        ADD_FAILURE() << what << " (the screen then: " << picture << "); the last reports:\n"
                      << recent << "standard error:\n" << child_.errorText();
    }

    // Waits until a menu other than `before` is open.
    Window awaitMenu(Window before) {
        auto deadline = lost_ ? Clock::now() : Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (Window now = openMenu(); now != 0 && now != before) return now;
            std::this_thread::sleep_for(20ms);
        }
        lose("no menu opened");
        return 0;
    }

    static std::vector<std::string> commandWith(const char* program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        return arguments;
    }
    Child child_;
    std::vector<std::string> seen_;   // every report so far
    std::vector<std::string> notes_;  // what the shell itself said so far
    Clock::time_point started_ = Clock::now();
    bool lost_ = false;
};

TEST(ShellWindow, OpensItsWindowAndServesThePage) {
    Shell shell;
    const std::vector<std::string> expected{
        "host true",
        "check eval refused",
        "check wasm ok",
        "check fetch style.css 200",
        "check fetch missing.txt 404",
        "check fetch assets/../../../../etc/passwd 404",
        "check fetch %2e%2e/%2e%2e/etc/hostname 404",
        "check fetch . 200",  // "./" is the page itself
        "check fetch test.js/ 404",
        "check type text/css; charset=utf-8 true",
        "check worker pong",
        "check unknown unknown command \"format_disk\"",
        "check read_path No such file or directory",
        "check write_file write_file: \"bytes\" must be a list of byte values",
        "check location glyptane://app/index.html",
        "launch null",
        "ready",
    };
    EXPECT_EQ(shell.reportsUntil("ready"), expected);

    WindowInfo window = shell.mainWindow();
    EXPECT_EQ(window.title, "Glyptane");
    EXPECT_EQ(window.width, 1440);
    EXPECT_EQ(window.height, 900);
    EXPECT_EQ(window.minWidth, 720);
    EXPECT_EQ(window.minHeight, 540);
    EXPECT_TRUE(window.hasIcon);
    // the window's start face stands over the web view until the page says it has drawn
    EXPECT_TRUE(shell.awaitShellNote("start face hidden by the page")) << "the shell said: " << shell.shellNotes();
}

TEST(ShellWindow, MenuAcceleratorsSendTheMenuEvent) {
    Shell shell;
    shell.reportsUntil("ready");
    shell.mainWindow();
    shell.press({"ctrl+n", "ctrl+o", "ctrl+s", "ctrl+shift+s", "ctrl+i", "ctrl+e", "ctrl+z", "ctrl+shift+z", "ctrl+d",
                 "Delete", "F1", "ctrl+q"});
    const std::vector<std::string> expected{
        "menu new",  "menu open", "menu save", "menu saveAs",    "menu import",     "menu export",
        "menu undo", "menu redo", "menu duplicate", "menu delete", "menu onboarding",
    };
    std::vector<std::string> reports = shell.reportsUntil("menu onboarding");
    EXPECT_EQ(reports, expected);
    // Ctrl+Q is the quit entry: the program ends by itself
    EXPECT_EQ(shell.process().wait(), 0);
}

TEST(ShellWindow, ATextFieldKeepsItsOwnKeys) {
    Shell shell;
    shell.reportsUntil("ready");
    shell.mainWindow();
    shell.press({"t"});
    shell.reportsUntil("focused");
    // Each step's keys, then what the page reports (nothing for keys that change no text; the clipboard
    // works asynchronously, so those steps are given a moment).
    struct Step {
        std::vector<std::string> keys;
        const char* report;
    };
    const Step steps[] = {
        {{"a"}, "field a"},
        {{"b"}, "field ab"},
        {{"c"}, "field abc"},
        {{"ctrl+z"}, "field "},        // undoes the typing, not the last modelling step
        {{"ctrl+shift+z"}, "field abc"},
        {{"Home", "Delete"}, "field bc"},
        {{"ctrl+a", "ctrl+c"}, nullptr},
        {{"End", "ctrl+v"}, "field bcbc"},
        {{"ctrl+a", "ctrl+x"}, "field "},
        {{"ctrl+v"}, "field bcbc"},
        {{"ctrl+v"}, "field bcbcbcbc"},
        {{"ctrl+s"}, "menu save"},      // the other accelerators still reach the menu
    };
    for (const Step& step : steps) {
        shell.press(step.keys);
        if (!step.report) {
            std::this_thread::sleep_for(300ms);
            continue;
        }
        std::vector<std::string> reports = shell.reportsUntil(step.report);
        EXPECT_EQ(reports, std::vector<std::string>{step.report}) << step.keys.front();
    }
}

TEST(ShellWindow, OpensTheFirstFileNamedOnTheCommandLine) {
    testing::TempFolder folder;
    testing::writeText(folder / "cube.stl", "solid cube");
    {
        // a folder first, then the model; the page also writes a copy beside it and reads that back
        Shell shell({folder.path(), folder / "cube.stl"});
        std::vector<std::string> reports = shell.reportsUntil("ready");
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports[reports.size() - 3], "launch cube.stl " + (folder / "cube.stl") + " solid cube");
        EXPECT_EQ(reports[reports.size() - 2], "roundtrip written copy of cube.stl");
        EXPECT_EQ(testing::readText(folder / "cube.stl.copy"), "copy of cube.stl");
    }
    {
        Shell shell({folder / "missing.stl"});
        std::vector<std::string> reports = shell.reportsUntil("ready");
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports[reports.size() - 2], "launch null");
    }
}

TEST(ShellWindow, ConfirmAnswersWithTheNativeChoice) {
    Shell shell;
    shell.reportsUntil("ready");
    const WindowInfo main = shell.mainWindow();

    struct Answer {
        const char* key;
        const char* expected;
    };
    for (const Answer& answer : {Answer{"Return", "confirm true"}, Answer{"Escape", "confirm false"}}) {
        xdotool({"windowfocus", "--sync", std::to_string(main.id)});
        shell.press({"c"});
        WindowInfo box = shell.dialog();
        EXPECT_EQ(box.title, "Glyptane");
        shell.press({answer.key});
        std::vector<std::string> reports = shell.reportsUntil(answer.expected);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), answer.expected);
    }
}

// The real front end in the program: a probe (app-probe.js) reports the document after every refresh,
// toasts, the title field's text, the keyboard focus and the sheets; the native dialogs are answered by
// typing a path into them, as a person does. Every run starts from an empty profile (a home folder of its
// own): the page keeps its autosaved document and its settings there.
std::vector<std::string> appEnvironment(const std::string& home) {
    return environmentWith({{"DISPLAY", XServer::instance->display()},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"ASAN_OPTIONS", "detect_leaks=0"},
                            {"GTK_A11Y", "none"},
                            {"NO_AT_BRIDGE", "1"},
                            {"GLYPTANE_TEST_PROBE", GLYPTANE_APP_PROBE},
                            {"HOME", home},
                            {"XDG_CONFIG_HOME", home + "/.config"},
                            {"XDG_DATA_HOME", home + "/.local/share"},
                            {"XDG_CACHE_HOME", home + "/.cache"},
                            {"XDG_STATE_HOME", home + "/.local/state"},
                            // settings stay in the process rather than in a settings service of the machine
                            {"GSETTINGS_BACKEND", "memory"}});
}

// The program's arguments. A read-only folder stops anyone but root: run as root (as in a container), the
// program is started without the capabilities that let root write where the permissions say no.
std::vector<std::string> appArguments(std::vector<std::string> arguments) {
    if (::geteuid() == 0) {
        const std::vector<std::string> wrapper{"--bounding-set", "-dac_override,-dac_read_search,-fowner", "--",
                                               GLYPTANE_APPSHELL};
        arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
    }
    return arguments;
}
const char* appProgram() { return ::geteuid() == 0 ? "setpriv" : GLYPTANE_APPSHELL; }

// A 10 mm cube as ASCII STL: 12 facets wound outward.
std::string cubeSTL() {
    const float v[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string text = "solid cube\n";
    for (const auto& f : faces) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (int i : f) text += "vertex " + std::to_string(v[i][0]) + " " + std::to_string(v[i][1]) + " " + std::to_string(v[i][2]) + "\n";
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid cube\n";
}

// Answers the open native file dialog with a path: selects whatever its entry holds and types the path.
void answerFileDialog(Shell& app, const std::string& path) {
    app.dialog();
    app.press({"ctrl+a"});
    EXPECT_EQ(xdotool({"type", "--delay", "20", path}), 0);
    app.trace("(typed " + path + ")");
    app.press({"Return"});
    app.backToMainWindow();
}

// Moves the keyboard focus with Tab until it reaches `name` (as the probe names elements).
void tabTo(Shell& app, const std::string& name) {
    for (int i = 0; i < 20; ++i) {
        app.press({"Tab"});
        if (app.reportStartingWith("focus ") == "focus " + name) return;
    }
    ADD_FAILURE() << "Tab never reached " << name;
}

// A folder made read-only for the program; writable again when the test ends, so it can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) { EXPECT_EQ(::chmod(path_.c_str(), 0555), 0); }
    ~ReadOnlyFolder() { ::chmod(path_.c_str(), 0755); }

private:
    std::string path_;
};

// The desktop program with the real front end, driven through its native menu, its accelerators and its
// native file dialogs: open from the command line, undo in the title field, Save, Export, Import, About,
// New (asking first, as the import left changes unsaved), Open, and a Save into a read-only folder; on the
// way the render engine picks the opened model, so both wasm modules are known to run in the web view.
TEST(AppWindow, RunsTheFileFlowsThroughTheNativeMenuAndDialogs) {
    enum Menu { file = 0, help = 2 };
    enum FileEntry { newEntry = 0, openEntry = 1, saveEntry = 2, importEntry = 4, exportEntry = 5 };
    enum HelpEntry { aboutEntry = 1 };

    testing::TempFolder folder, home;
    testing::writeText(folder / "cube.stl", cubeSTL());
    ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0755), 0);
    Shell app(appArguments({folder / "cube.stl"}), appProgram(), appEnvironment(home.path()));
    const std::string at = app.reportStartingWith("at title ");
    app.reportStartingWith("ready ");
    // a first start (an empty profile) welcomes the user; the model named on the command line opens as a
    // new document named after it
    EXPECT_EQ(app.reportStartingWith("sheet "), "sheet Welcome to Glyptane");
    EXPECT_EQ(app.reportStartingWith("doc objects=1"), "doc objects=1 kinds=mesh title=cube dirty=true");
    // both modules run in the web view: the core read the model, and the render engine holds and picks it
    EXPECT_EQ(app.reportStartingWith("engine "), "engine picks cube");
    const WindowInfo window = app.mainWindow();
    app.press({"Escape"});
    EXPECT_EQ(app.reportStartingWith("sheet "), "sheet closed");

    // Ctrl+Z in the title field undoes the typing, not the import
    int x = 0, y = 0, pageHeight = 0;
    ASSERT_EQ(std::sscanf(at.c_str(), "at title %d %d %d", &x, &y, &pageHeight), 3);
    const int pageTop = window.height - pageHeight;  // the menu bar sits above the page
    EXPECT_EQ(xdotool({"mousemove", "--window", std::to_string(window.id), std::to_string(x), std::to_string(y + pageTop),
                       "click", "1"}),
              0);
    EXPECT_EQ(app.reportStartingWith("focus title"), "focus title");
    // the pointer leaves the top bar, where the menus open
    EXPECT_EQ(xdotool({"mousemove", "--window", std::to_string(window.id), std::to_string(window.width / 2),
                       std::to_string(window.height - 10)}),
              0);
    app.press({"ctrl+a", "v", "a", "s", "e"});
    EXPECT_EQ(app.reportStartingWith("field vase"), "field vase");
    app.press({"ctrl+z"});
    EXPECT_EQ(app.reportStartingWith("field "), "field cube");
    app.press({"Return"});

    // Save (the menu) asks for a place; the title follows the file's name
    app.chooseFromMenu(file, saveEntry);
    answerFileDialog(app, folder / "Part.glypt");
    EXPECT_EQ(app.reportStartingWith("toast "), "toast Saved.");
    const std::string saved = testing::readText(folder / "Part.glypt");
    EXPECT_NE(saved.find("\"formatVersion\" : 1"), std::string::npos) << saved.substr(0, 200);

    // Export (the menu) opens its sheet; its Save… writes a binary STL of the cube where the dialog says
    app.chooseFromMenu(file, exportEntry);
    EXPECT_EQ(app.reportStartingWith("sheet "), "sheet Export");
    tabTo(app, "button Save…");
    app.press({"Return"});
    answerFileDialog(app, folder / "Part.stl");
    EXPECT_EQ(app.reportStartingWith("toast "), "toast Exported Part.stl.");
    EXPECT_EQ(app.reportStartingWith("sheet "), "sheet closed");
    const std::string stl = testing::readText(folder / "Part.stl");
    ASSERT_EQ(stl.size(), 84u + 50u * 12u);  // 12 triangles
    EXPECT_EQ(stl.substr(80, 4), std::string("\x0c\0\0\0", 4));

    // Import (the menu) adds a model to the open scene
    app.chooseFromMenu(file, importEntry);
    answerFileDialog(app, folder / "cube.stl");
    EXPECT_EQ(app.reportStartingWith("toast "), "toast Imported cube.stl.");
    EXPECT_EQ(app.reportStartingWith("doc objects=2"), "doc objects=2 kinds=mesh,mesh title=Part dirty=true");

    // About (the menu) shows its sheet
    app.chooseFromMenu(help, aboutEntry);
    EXPECT_EQ(app.reportStartingWith("sheet "), "sheet About Glyptane");
    app.press({"Escape"});
    EXPECT_EQ(app.reportStartingWith("sheet "), "sheet closed");

    // New (the menu) asks first, as the import is not saved; OK clears the scene
    app.chooseFromMenu(file, newEntry);
    EXPECT_EQ(app.dialog().title, "Glyptane");
    app.press({"Return"});
    app.backToMainWindow();
    EXPECT_EQ(app.reportStartingWith("doc "), "doc objects=0 kinds= title=Untitled dirty=false");

    // Open (the menu) brings the saved project back under its file's name, here a copy in a read-only folder;
    // saving a change there (Ctrl+S: to the place it came from) fails with a message and leaves the file
    // as it was
    testing::writeText(folder / "locked/Locked.glypt", saved);
    ReadOnlyFolder locked(folder / "locked");
    app.chooseFromMenu(file, openEntry);
    answerFileDialog(app, folder / "locked/Locked.glypt");
    EXPECT_EQ(app.reportStartingWith("doc objects=1"), "doc objects=1 kinds=mesh title=Locked dirty=false");
    app.press({"ctrl+a", "ctrl+d"});
    EXPECT_EQ(app.reportStartingWith("doc objects=2"), "doc objects=2 kinds=mesh,mesh title=Locked dirty=true");
    app.press({"ctrl+s"});
    EXPECT_EQ(app.reportStartingWith("toast "), "toast Couldn't save Locked.glypt: Permission denied");
    EXPECT_EQ(testing::readText(folder / "locked/Locked.glypt"), saved);
    EXPECT_FALSE(std::filesystem::exists(folder / "locked/Locked.glypt.saving"));
}

// The page's two viewports in the web view: the render engine (its module, its lighting worker, WebGL2)
// draws, and the edit modes' viewport, loaded as a module of its own when first needed, starts too.
TEST(AppWindow, DrawsWithTheRenderEngineAndLoadsTheEditViewport) {
    testing::TempFolder home;
    Shell app(appArguments({}), appProgram(), appEnvironment(home.path()));
    app.reportStartingWith("ready ");
    EXPECT_EQ(app.reportStartingWith("viewport "), "viewport engine webgl2");
    EXPECT_EQ(app.reportStartingWith("edit viewport "), "edit viewport webgl2");
}

TEST(ShellWindow, ReportsAFailedStart) {
    // without a display nothing can be built
    Child child({GLYPTANE_TESTSHELL},
                environmentWith({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                 {"ASAN_OPTIONS", "detect_leaks=0"}}));
    EXPECT_EQ(child.wait(), 1);
    EXPECT_TRUE(child.errorText().starts_with("error while building Glyptane")) << child.errorText();
}

}  // namespace
}  // namespace glyptane::shell

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    glyptane::shell::XServer::instance = new glyptane::shell::XServer;
    ::testing::AddGlobalTestEnvironment(glyptane::shell::XServer::instance);
    return RUN_ALL_TESTS();
}
