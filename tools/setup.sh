#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Glyptane.
# Idempotent: when everything is present it only checks and returns in about a second.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  # native build and tests
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # the WebAssembly toolchain (clang-16 with Debian's wasm libc++, no emscripten; llvm-16 for the
  # archiver that reads its link-time-optimised objects)
  clang-16 lld-16 llvm-16 wasi-libc libc++-16-dev-wasm32 libc++abi-16-dev-wasm32
  libclang-rt-16-dev-wasm32 binaryen
  # C++ libraries
  rapidjson-dev libfast-float-dev
  # desktop shell and its tests
  libwebkitgtk-6.0-dev libbrotli-dev brotli xvfb xdotool xauth libx11-dev librsvg2-bin
  desktop-file-utils shared-mime-info libglib2.0-bin
  # browser tests and file-format checks
  chromium python3 unzip ca-certificates admesh lib3mf-dev
)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js comes with the machine, not from Debian (Debian 12's is too old).
if ! command -v node >/dev/null 2>&1; then
  echo "setup: Node.js 20 or newer is required but 'node' was not found; install Node.js 20+ and run again" >&2
  exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is required (found $(node --version)); install it and run again" >&2
  exit 1
fi

# npm packages, from the committed lock file; skipped while node_modules was installed from this lock.
if [ -f package-lock.json ]; then
  stamp=node_modules/.glyptane-lock
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "setup: npm ci"
    npm ci --no-audit --no-fund --loglevel=error
    echo "$want" > "$stamp"
  fi
fi
