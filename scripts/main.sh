#!/usr/bin/env bash
# Installs what is needed, builds every program in release mode and runs the main job:
# the relay as an MCP server under the SDK client, then the window adapter on a bundled scene.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
scripts/demo.sh
scripts/adapter-demo.sh build/release/bin
