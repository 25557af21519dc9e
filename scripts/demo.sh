#!/usr/bin/env bash
# The main job, on the release build: the MCP SDK client runs the relay as an
# MCP server against the desktop-app stand-in, lists the tools and calls one.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/bin}
for program in quorvandel-relay desktop-standin; do
  if [ ! -x "$bin/$program" ]; then
    echo "demo: $bin/$program is missing (build first: scripts/build.sh release)" >&2
    exit 1
  fi
done
if [ ! -d tests/mcp-sdk/node_modules ]; then
  (cd tests/mcp-sdk && npm ci --no-audit --no-fund --loglevel=error </dev/null)
fi
bin=$(realpath "$bin")
exec node tests/mcp-sdk/demo.mjs "$bin/quorvandel-relay" "$bin/desktop-standin"
