#!/usr/bin/env bash
# The window adapter on a bundled simulated desktop: a desktop-app stand-in
# sends a short series of requests and prints each answer with what it shows.
# Runs on the release build (scripts/build.sh release). Usage: scripts/adapter-demo.sh [bin folder]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/bin}
if [ ! -x "$bin/quorvandel-window-adapter" ]; then
  echo "adapter demo: $bin/quorvandel-window-adapter is missing (build first: scripts/build.sh release)" >&2
  exit 1
fi
exec node native/window-adapter/demo/desktop-app.mjs "$bin/quorvandel-window-adapter" \
  native/window-adapter/demo/scene.json
