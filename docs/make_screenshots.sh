#!/usr/bin/env bash
# Remakes the screenshots in docs/ with the game's own --screenshot mode (Xvfb when there is no
# display). Run from anywhere after building the release preset.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/release/app/fusebox"
run=()
if command -v xvfb-run >/dev/null; then run=(xvfb-run -a -s "-screen 0 1280x720x24"); fi
shot() { "${run[@]}" "$bin" --log-level error --screenshot "$root/docs/$1" "${@:2}" >/dev/null; echo "docs/$1"; }
# Frames until the result panel shows, from the headless runner, for the same match.
frames_to_end() { "$bin" run --log-level error "$@" | sed -n 's/^Ran \([0-9]*\) frames.*/\1/p'; }

shot turntable.png --frames 120
shot match.png --frames "${MATCH_FRAMES:-260}" --start maniac --autopilot --seed "${MATCH_SEED:-1}"
end=$(frames_to_end --start kid --autopilot --seed "${RESULT_SEED:-5}")
shot result.png --frames $((end + 30)) --start kid --autopilot --seed "${RESULT_SEED:-5}"
# The settings box, a first-match hint, and the light shafts with and without (settings files of
# their own, so the player's are never read).
settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
echo '{}' > "$settings/fresh.json"
echo '{"hintsSeen": ["kid.run", "generator"]}' > "$settings/seen.json"
echo '{"hintsSeen": ["kid.run", "generator"], "lightShafts": false}' > "$settings/noshafts.json"
shot settings.png --frames 10 --open-settings --settings "$settings/fresh.json"
shot hint.png --frames 90 --start kid --settings "$settings/fresh.json"
shot shafts-on.png --frames 60 --start kid --settings "$settings/seen.json"
shot shafts-off.png --frames 60 --start kid --settings "$settings/noshafts.json"
