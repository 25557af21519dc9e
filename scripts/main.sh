#!/usr/bin/env bash
# Installs what is needed, builds every program in release mode and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
scripts/demo.sh
