#!/usr/bin/env bash
# Installs what is needed, builds every program in release mode and runs the main job:
# the relay as an MCP server under the SDK client, the window adapter on a bundled scene, then
# the account-menu probe and the permission guide on theirs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
scripts/demo.sh
scripts/adapter-demo.sh build/release/bin
scripts/helpers-demo.sh build/release/bin
