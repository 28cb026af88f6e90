// glyptane: the desktop program. It runs the platform's desktop host (window, web view, menu, the page's
// commands) with the front end embedded in the executable.
#include <pthread.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/app/AppIdentity.h"
#include "shell/app/EmbeddedFiles.h"
#include "shell/platform/DesktopHost.h"

namespace glyptane::shell {
std::string_view bridgeScript();  // page/bridge.js, built in
}

namespace {

// The host runs on a thread of its own with an 8 MiB stack, whatever stack the process was started with.
constexpr size_t kHostStackBytes = size_t{8} << 20;

struct HostRun {
    glyptane::shell::HostConfiguration configuration;
    int status = 1;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace glyptane::shell;
    HostRun run;
    run.configuration.bundle = embeddedBundle();
    run.configuration.bridgeScript = bridgeScript();
    run.configuration.arguments.assign(argv, argv + argc);

    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, kHostStackBytes) == 0 &&
                   pthread_create(
                       &thread, &attributes,
                       +[](void* data) -> void* {
                           auto* run = static_cast<HostRun*>(data);
                           run->status = runDesktopHost(run->configuration);
                           return nullptr;
                       },
                       &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        std::fprintf(stderr, "%s: cannot start the host thread\n", std::string(kBuildFailureMessage).c_str());
        return 1;
    }
    pthread_join(thread, nullptr);
    return run.status;
}
