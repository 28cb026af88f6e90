#pragma once
// The platform layer: everything the shell needs from a desktop toolkit, behind one entry point. Each
// platform has one backend file that implements it (gtk/GtkDesktopHost.cpp for Linux on GTK 4 and
// WebKitGTK); a Windows backend on its web view goes beside it without touching the rest. The backend owns
// the window, the web view, the custom scheme, the menu and the native dialogs; what the shell does with
// them (the menu table, the page's messages, the file commands, the navigation rule, the embedded files)
// is toolkit-free code in shell/app.
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/AppIdentity.h"
#include "shell/app/EmbeddedFiles.h"

namespace glyptane::shell {

struct HostConfiguration {
    WindowSettings window = kMainWindow;
    EmbeddedBundle bundle;         // served under glyptane://app/
    std::string_view bridgeScript;  // the page-side API, run before the page's own scripts
    std::vector<std::string> arguments;  // the process's command line, program first
};

// Builds the window, menu, commands and page and runs the event loop until the window closes. Returns
// the process's exit status; when building fails it prints kBuildFailureMessage and the cause to
// standard error and returns 1.
int runDesktopHost(const HostConfiguration& configuration);

}  // namespace glyptane::shell
