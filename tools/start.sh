#!/usr/bin/env bash
# Starts the desktop program when there is a display and it has been built; otherwise serves the web
# edition on localhost and prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/bin/glyptane ]; then
    exec build/bin/glyptane "$@"
fi
exec node tools/serve.mjs
