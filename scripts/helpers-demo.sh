#!/usr/bin/env bash
# The permission guide and the account-menu probe on bundled simulated desktops: the
# probe answers `status` and `read` (opening, reading and closing the account menu),
# then the guide runs from a temporary desktop-app bundle, writes its ready byte and ends
# when its panel is closed. Each run's log shows what it did to the desktop.
# Runs on the release build (scripts/build.sh release). Usage: scripts/helpers-demo.sh [bin folder]
# The probe's scene holds the default web host and team identifier of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/bin}
for program in account-menu-probe quorvandel-permission-guide; do
  if [ ! -x "$bin/$program" ]; then
    echo "helpers demo: $bin/$program is missing (build first: scripts/build.sh release)" >&2
    exit 1
  fi
done
work=$(mktemp -d /tmp/quorvandel-helpers-XXXXXX)
trap 'rm -rf "$work"' EXIT

probe() {
  local status=0 answer
  answer=$(QUORVANDEL_SIM_SCENE=native/account-menu-probe/demo/scene.json QUORVANDEL_SIM_LOG="$work/log" \
    "$bin/account-menu-probe" "$@") || status=$?
  echo "\$ account-menu-probe $*"
  echo "  answer: $answer (exit $status)"
  if [ -s "$work/log" ]; then sed 's/^/  did: /' "$work/log"; fi
  rm -f "$work/log"
}

echo "== account-menu-probe on the Vivira desktop app, signed in, frontmost, the user idle"
probe status screen microphone accessibility system-audio input-events
probe read
probe settings input-events
probe request microphone

echo
echo "== quorvandel-permission-guide from a temporary bundle; the user closes its panel after 0.5 s"
app="$work/Quorvandel.app"
mkdir -p "$app/Contents/MacOS"
cp "$bin/quorvandel-permission-guide" "$app/Contents/MacOS/"
cat > "$app/Contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>dev.quorvandel.desktop</string></dict></plist>
PLIST
status=0
QUORVANDEL_SIM_SCENE=native/permission-guide/demo/scene.json QUORVANDEL_SIM_LOG="$work/log" \
  "$app/Contents/MacOS/quorvandel-permission-guide" screen > "$work/out" || status=$?
echo "\$ Quorvandel.app/Contents/MacOS/quorvandel-permission-guide screen"
echo "  standard output: $(od -An -tx1 "$work/out" | tr -s ' ') (exit $status)"
sed 's/^/  did: /' "$work/log"
status=0
"$bin/quorvandel-permission-guide" screen > "$work/out" || status=$?
echo "\$ $bin/quorvandel-permission-guide screen      (outside the bundle)"
echo "  standard output: $(wc -c < "$work/out") bytes (exit $status)"
