/*
 * Decides where a navigation goes by comparing the start of the URI as text: the scheme in any
 * letter case, the page's host exactly. navigationVerdict asks isPageUri first, so the page's own
 * addresses stay whether or not the user acted, and the scheme then decides between opening
 * outside and refusing. The scheme is a view into a buffer its caller owns and must not outlive
 * it.
 */
#include "shell/app/Navigation.h"

#include "shell/app/AppIdentity.h"

namespace glyptane::shell {

namespace {

// The scheme of uri in lower case, or "" when it has none.
std::string_view schemeOf(std::string_view uri, char (&buffer)[16]) {
    size_t colon = uri.find(':');
    // A scheme of up to 15 characters is accepted; a longer one counts as none, which ends in
    // refusal.
    if (colon == std::string_view::npos || colon == 0 || colon >= sizeof buffer) return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        bool allowed = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!allowed) return {};
        buffer[i] = c;
    }
    return std::string_view(buffer, colon);
}

}  // namespace

bool isPageUri(std::string_view uri) {
    char buffer[16];
    if (schemeOf(uri, buffer) != kPageScheme) return false;
    std::string_view rest = uri.substr(kPageScheme.size() + 1);
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    if (!rest.starts_with(kPageHost)) return false;
    rest.remove_prefix(kPageHost.size());
    // the host must end here: "glyptane://app.evil/" or "glyptane://app@x/" are other origins
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict navigationVerdict(std::string_view uri, bool userAction) {
    if (isPageUri(uri)) return NavigationVerdict::stay;
    char buffer[16];
    std::string_view scheme = schemeOf(uri, buffer);
    if (userAction && (scheme == "http" || scheme == "https" || scheme == "mailto"))
        return NavigationVerdict::openExternally;
    return NavigationVerdict::refuse;
}

}  // namespace glyptane::shell
