#pragma once
// The headers the custom scheme sends with every embedded file.
#include <string_view>

namespace glyptane::shell {

// Scripts, styles, images, workers and connections only from the page's own origin; 'wasm-unsafe-eval'
// lets the page compile its WebAssembly modules (and nothing else: eval stays refused). The page talks to
// the shell through the web view's script-message channel, which needs no network origin.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; worker-src 'self' blob:; connect-src 'self'";

}  // namespace glyptane::shell
