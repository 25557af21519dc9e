#!/usr/bin/env bash
# The main job, on the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "quorvandel: programs built in build/release/bin:"
ls build/release/bin
