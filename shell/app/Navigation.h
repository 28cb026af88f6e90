#pragma once
// Where the web view may go. It shows only the embedded page: navigations inside glyptane://app/ stay,
// links the user follows to web or mail addresses open in the system's browser or mail program, and
// everything else (other schemes, scripted navigations away, file: addresses) is refused.
#include <string_view>

namespace glyptane::shell {

enum class NavigationVerdict { stay, openExternally, refuse };

// uri: the navigation's target; userAction: the navigation comes from the user (a clicked link).
NavigationVerdict navigationVerdict(std::string_view uri, bool userAction);

// Whether uri lies inside the embedded page's origin (glyptane://app/...).
bool isPageUri(std::string_view uri);

}  // namespace glyptane::shell
