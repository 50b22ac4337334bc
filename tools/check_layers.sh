#!/usr/bin/env bash
# Fails when an include crosses the layers the wrong way:
#   engine never includes game/ or app/; game never includes app/, engine/render, engine/platform,
#   nor a library header (SDL, GL, ImGui, Recast/Detour, Bullet, json, stb).
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
bad() { echo "layering: $1"; status=1; }

while IFS= read -r hit; do bad "$hit (engine must not include game/ or app/)"; done \
  < <(grep -rnE '#include\s*["<](game|app)/' engine 2>/dev/null)
while IFS= read -r hit; do bad "$hit (game must not include this)"; done \
  < <(grep -rnE '#include\s*["<](app/|engine/render/|engine/platform/|SDL|GL/|imgui|recastnavigation|Recast|Detour|btBullet|Bullet|LinearMath|nlohmann|stb_)' game 2>/dev/null)
exit $status
