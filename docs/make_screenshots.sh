#!/usr/bin/env bash
# Remakes the screenshots in docs/ with the game's own --screenshot mode (Xvfb when there is no
# display). Run from anywhere after building the release preset.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/release/app/fusebox"
run=()
if command -v xvfb-run >/dev/null; then run=(xvfb-run -a -s "-screen 0 1280x720x24"); fi
shot() { "${run[@]}" "$bin" --log-level error --screenshot "$root/docs/$1" "${@:2}" >/dev/null; echo "docs/$1"; }
shot turntable.png --frames 120
shot match.png --frames 350 --start maniac --autopilot --seed 1
shot result.png --frames 6000 --start kid --autopilot --seed 5
