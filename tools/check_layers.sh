#!/usr/bin/env bash
# Fails when an include crosses the floors the wrong way. The build already refuses what its
# include directories can express (tests/layers); this checks the rest, and says it plainly:
#   engine never includes game/ or app/;
#   engine core (core, seq, event, math, time, random, log, file) never includes serial, runtime, a
#     service or the screen; serial never includes runtime, a service or the screen;
#   the headless engine (everything but render, platform, audio) never includes the screen;
#   game never includes app/, the screen, nor a library header (SDL, GL, ImGui, Recast/Detour,
#     Bullet, json, stb);
#   engine tests never include game/, app/ or the game's tests.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
bad() { echo "layering: $1"; status=1; }
# hits DIRS... -- PATTERN: every include line under DIRS that matches PATTERN.
hits() {
  local dirs=() d
  while [ "$1" != "--" ]; do [ -e "$1" ] && dirs+=("$1"); shift; done
  shift
  [ ${#dirs[@]} -eq 0 ] && return
  grep -rnE "^\s*#\s*include\s*[\"<]($1)" "${dirs[@]}" 2>/dev/null
}

services='engine/(physics|nav|anim|fx|ui|camera|input|analytics|visual|settings)/|engine/EngineTypes\.h'
screen='engine/(render|platform|audio)/'
core_dirs=(engine/core engine/seq engine/event engine/math engine/time engine/random engine/log
  engine/file)
headless=(engine/core engine/seq engine/event engine/math engine/time engine/random engine/log
  engine/file engine/serial engine/runtime engine/physics engine/nav engine/anim engine/fx engine/ui
  engine/camera engine/input engine/analytics engine/visual engine/settings engine/EngineTypes.h
  engine/EngineTypes.cpp)

while IFS= read -r h; do bad "$h (engine must not include game/ or app/)"; done \
  < <(hits engine -- '(game|app)/')
while IFS= read -r h; do bad "$h (core must not include the loader, the frame loop, a service or the screen)"; done \
  < <(hits "${core_dirs[@]}" -- "engine/(serial|runtime)/|$services|$screen")
while IFS= read -r h; do bad "$h (the loader must not include the frame loop, a service or the screen)"; done \
  < <(hits engine/serial -- "engine/runtime/|$services|$screen")
while IFS= read -r h; do bad "$h (the headless engine must not include the screen)"; done \
  < <(hits "${headless[@]}" -- "$screen")
while IFS= read -r h; do bad "$h (game must not include this)"; done \
  < <(hits game -- "app/|$screen|SDL|GL/|imgui|recastnavigation|Recast|Detour|btBullet|Bullet|LinearMath|nlohmann|stb_")
while IFS= read -r h; do bad "$h (engine tests must not include the game)"; done \
  < <(hits tests/engine tests/support/engine -- 'game/|app/|tests/game/|tests/app/|tests/support/game/')
exit $status
