#!/usr/bin/env bash
# The window adapter on a bundled simulated desktop: a desktop-app stand-in
# sends exclusions and list requests and prints what comes back. Runs on the
# release build (scripts/build.sh release).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node native/window-adapter/demo/desktop-app.mjs build/release/bin/quorvandel-window-adapter \
  native/window-adapter/demo/scene.json
