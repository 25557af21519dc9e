#!/usr/bin/env bash
# The window adapter on a bundled simulated desktop: a desktop-app stand-in
# sends a short series of requests and prints each answer with what it shows.
# Runs on the release build (scripts/build.sh release). Usage: scripts/adapter-demo.sh [bin folder]
# The picture of the window it reads goes to $QV_DEMO_PICTURE (build/adapter-demo/groceries.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/bin}
if [ ! -x "$bin/quorvandel-window-adapter" ]; then
  echo "adapter demo: $bin/quorvandel-window-adapter is missing (build first: scripts/build.sh release)" >&2
  exit 1
fi
node native/window-adapter/demo/desktop-app.mjs "$bin/quorvandel-window-adapter" \
  native/window-adapter/demo/scene.json
# Then the adapter follows the desktop: a listing, an app launched and terminated, a change.
node native/window-adapter/demo/watch-desktop.mjs "$bin/quorvandel-window-adapter" \
  native/window-adapter/demo/scene.json
# Then a button is pressed, in the background and in front, and the put-back follows.
node native/window-adapter/demo/press-button.mjs "$bin/quorvandel-window-adapter" \
  native/window-adapter/demo/press-scene.json
# Then a window is read with its picture, written where a person can open it.
exec node native/window-adapter/demo/read-window.mjs "$bin/quorvandel-window-adapter" \
  native/window-adapter/demo/scene.json "${QV_DEMO_PICTURE:-build/adapter-demo/groceries.png}"
