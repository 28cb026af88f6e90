#pragma once
// Who the desktop program is: its name, version, application identifier and main window.
#include <string_view>

namespace glyptane::shell {

inline constexpr std::string_view kProductName = "Glyptane";
inline constexpr std::string_view kVersion = GLYPTANE_VERSION;
// Reverse-domain identifier; also the name of the desktop entry and of the icon in the icon theme.
inline constexpr std::string_view kApplicationId = "org.glyptane.Glyptane";
// Printed (followed by the cause) when the window, web view or embedded page cannot be set up.
inline constexpr std::string_view kBuildFailureMessage = "error while building Glyptane";

struct WindowSettings {
    std::string_view label;
    std::string_view title;
    int width, height;        // initial size, logical pixels
    int minWidth, minHeight;  // the window never gets smaller than this
};
inline constexpr WindowSettings kMainWindow{"main", "Glyptane", 1440, 900, 720, 540};

// The custom scheme and host the page is served from: glyptane://app/index.html.
inline constexpr std::string_view kPageScheme = "glyptane";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageStartUri = "glyptane://app/index.html";

}  // namespace glyptane::shell
