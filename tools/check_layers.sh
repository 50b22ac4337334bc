#!/usr/bin/env bash
# Fails when an include crosses the floors the wrong way. The build already refuses what its
# include directories can express (tests/layers); this checks the rest, and says it plainly:
#   engine never includes game/ or app/;
#   engine/compat (under everything) includes nothing of ours;
#   engine core (core, seq, event, math, time, random, log, file) never includes serial, runtime, a
#     service or the screen; serial never includes runtime, a service or the screen;
#   the headless engine (everything but render, platform, audio) never includes the screen;
#   Boost (Beast, Asio) is the network floor's: in the engine only engine/net includes it;
#   game includes only what its allow-list names: the standard library, GLM, the headless
#     engine (not its internal/ headers) and game/ itself;
#   app includes only the standard library, the POSIX headers it names, GLM, nlohmann/json,
#     stb, emscripten, the engine (not its internal/ headers), game/ and app/; app/server also
#     Boost (Beast and Asio) and hiredis;
#   no include climbs out of its folder ("../", "./"): a path from the current file reaches any
#     header of the tree, whatever the floor's include directory holds;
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
# outside DIRS... -- PATTERN: every include line under DIRS whose header does NOT match PATTERN
# (an allow-list).
outside() {
  local dirs=() d
  while [ "$1" != "--" ]; do [ -e "$1" ] && dirs+=("$1"); shift; done
  shift
  [ ${#dirs[@]} -eq 0 ] && return
  grep -rnE '^\s*#\s*include\b' "${dirs[@]}" 2>/dev/null |
    grep -vE "^[^:]*:[0-9]+:\s*#\s*include\s*(($1))" || true
}

services='engine/(physics|nav|anim|fx|ui|camera|input|analytics|visual|settings|net)/|engine/EngineTypes\.h'
screen='engine/(render|platform|audio)/'
core_dirs=(engine/core engine/seq engine/event engine/math engine/time engine/random engine/log
  engine/file)
headless=(engine/compat engine/core engine/seq engine/event engine/math engine/time engine/random engine/log
  engine/file engine/serial engine/runtime engine/physics engine/nav engine/anim engine/fx engine/ui
  engine/camera engine/input engine/analytics engine/visual engine/settings engine/EngineTypes.h
  engine/EngineTypes.cpp engine/net)

while IFS= read -r h; do bad "$h (engine must not include game/ or app/)"; done \
  < <(hits engine -- '(game|app)/')
while IFS= read -r h; do bad "$h (compat lies under everything: it includes nothing of ours)"; done \
  < <(hits engine/compat -- 'engine/|game/|app/|tests/' | grep -v '"engine/compat/')
while IFS= read -r h; do bad "$h (core must not include the loader, the frame loop, a service or the screen)"; done \
  < <(hits "${core_dirs[@]}" -- "engine/(serial|runtime)/|$services|$screen")
while IFS= read -r h; do bad "$h (the loader must not include the frame loop, a service or the screen)"; done \
  < <(hits engine/serial -- "engine/runtime/|$services|$screen")
while IFS= read -r h; do bad "$h (the headless engine must not include the screen)"; done \
  < <(hits "${headless[@]}" -- "$screen")
while IFS= read -r h; do bad "$h (Boost belongs to the network floor, engine/net)"; done \
  < <(hits engine -- 'boost/' | grep -v '^engine/net/')
# The tests but tests/layers, whose probes hold the wrong includes on purpose.
tests_but_probes=()
[ -d tests ] && mapfile -t tests_but_probes < <(find tests -mindepth 1 -maxdepth 1 ! -name layers)
# What game/ and app/ may include; anything else (a library header on the system path, a
# screen header reached some other way) is refused. The standard library's headers are the
# bare lowercase names.
std='<[a-z_]+>'
engine_open="\"engine/[a-z]+/([A-Za-z0-9_]+/)*[A-Za-z0-9_]+\\.h\"|\"engine/EngineTypes\\.h\""
internal='engine/[a-z]+/(.*/)?internal/'
game_allowed="$std|<glm/[^>]*>|\"game/[^\"]*\""
app_allowed="$std|<(unistd|fcntl)\\.h>|<sys/[a-z_]+\\.h>|<glm/[^>]*>|<nlohmann/json\\.hpp>|<stb_[a-z_]+\\.h>|<emscripten/[a-z_]+\\.h>|\"(game|app)/[^\"]*\""
while IFS= read -r h; do bad "$h (game includes only the standard library, GLM, the headless engine and game/)"; done \
  < <(outside game -- "$game_allowed|$engine_open")
while IFS= read -r h; do bad "$h (game must not include the screen)"; done \
  < <(hits game -- "$screen")
while IFS= read -r h; do bad "$h (app includes only the standard library, its POSIX headers, GLM, json, stb, emscripten, the engine, game/ and app/)"; done \
  < <(outside app -- "$app_allowed|$engine_open" | grep -v '^app/server/')
# The server's own folder also speaks HTTP through Boost.Beast and Asio, and Redis through
# hiredis (the room directory); the rest of app/ does neither.
while IFS= read -r h; do bad "$h (app/server includes only what app may, Boost and hiredis)"; done \
  < <(outside app/server -- "$app_allowed|$engine_open|<boost/[a-z_/]+\\.hpp>|<hiredis/hiredis\\.h>")
while IFS= read -r h; do bad "$h (the engine's internal headers are for the engine alone)"; done \
  < <(hits game app -- "$internal")
while IFS= read -r h; do bad "$h (an include names its header from the tree's root, never by ../ or ./)"; done \
  < <(hits engine game app bench "${tests_but_probes[@]}" -- '([^">]*/)?\.{1,2}/')
while IFS= read -r h; do bad "$h (engine tests must not include the game)"; done \
  < <(hits tests/engine tests/support/engine -- 'game/|app/|tests/game/|tests/app/|tests/support/game/')
exit $status
