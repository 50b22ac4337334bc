#!/usr/bin/env bash
# Installs what Fusebox builds and tests with. Safe to run again: it installs only what is missing
# and says nothing when everything is already there.
#
#   tools/setup.sh        the desktop build: Debian packages, and the maths library's source
#                         (musl, apt-get source) under build/sources/
#   tools/setup.sh web    also the browser build: Debian's emscripten, Node and Chromium, the
#                         library sources (apt-get source) under build/sources/, and the npm
#                         packages of package-lock.json under node_modules/
set -euo pipefail

usage() { echo "usage: tools/setup.sh [web]" >&2; }
web=0
for arg in "$@"; do
  case "$arg" in
    web) web=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "setup: unknown argument: $arg" >&2; usage; exit 2 ;;
  esac
done

root="$(cd "$(dirname "$0")/.." && pwd)"

# libboost-dev: Boost.Beast and Asio (headers only) for `fusebox serve` and engine/net.
# libhiredis-dev: the room directory several `fusebox serve` processes share in Redis;
# redis-server: the Redis the directory's tests and the three-server test start on loopback.
packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev libgl-dev libgl1-mesa-dri libimgui-dev
  librecast-dev libbullet-dev libglm-dev nlohmann-json3-dev rapidjson-dev libstb-dev
  fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  libhiredis-dev redis-server
  xvfb xauth python3 dpkg-dev
  clang-14 libc++-14-dev libc++abi-14-dev libclang-rt-14-dev clang-format-14
)
# The browser build: the compiler, Node for the tests and the page's tools, Chromium for the page's
# tests; brotli, fonttools and Pillow put the site together (tools/web/make_site.py: the files
# precompressed, the HUD font cut down to the glyphs it draws, the icons).
web_packages=(emscripten nodejs npm chromium brotli python3-fonttools python3-pil)
# Source packages compiled into the game (their Debian patches applied; dpkg-dev unpacks them):
# musl's maths functions on both builds (cmake/Libm.cmake), and what the browser build compiles
# with emscripten (Google Benchmark for the browser build's benchmarks).
sources=(musl)
web_sources=(libsdl2 bullet imgui libsdl2-mixer benchmark)

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else SUDO=none; fi
else
  SUDO=
fi
as_root() {
  if [ "$SUDO" = none ]; then echo "setup: need root (or sudo) to run: $*" >&2; exit 1; fi
  $SUDO "$@"
}
export DEBIAN_FRONTEND=noninteractive
# Another package manager (an unattended upgrade, a second setup run) may hold apt's lock:
# wait for it, up to FUSEBOX_APT_LOCK_TIMEOUT seconds (default 10 minutes), instead of failing.
lock_timeout=${FUSEBOX_APT_LOCK_TIMEOUT:-600}
case "$lock_timeout" in
  ''|*[!0-9]*) echo "setup: FUSEBOX_APT_LOCK_TIMEOUT takes whole seconds, not \"$lock_timeout\"" >&2; exit 2 ;;
esac
apt=(apt-get -o "DPkg::Lock::Timeout=$lock_timeout")
updated=0
apt_update() {
  [ $updated -eq 1 ] && return 0
  as_root "${apt[@]}" update -qq >/dev/null || { echo "setup: apt-get update failed" >&2; exit 1; }
  updated=1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# npm comes with NodeSource's nodejs; Debian's npm package would only fight it.
has_npm() { command -v npm >/dev/null 2>&1; }

want=("${packages[@]}")
[ $web -eq 1 ] && want+=("${web_packages[@]}")
missing=()
for p in "${want[@]}"; do
  if [ "$p" = npm ] && has_npm; then continue; fi
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  if ! as_root "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    echo "setup: apt-get could not install: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: done"
fi
[ $web -eq 1 ] && sources+=("${web_sources[@]}")

# Source packages need a deb-src entry for the same archive as the binary packages.
src_dir="$root/build/sources"
have_sources() {
  local s
  for s in "${sources[@]}"; do
    [ -f "$src_dir/$s.dir" ] && [ -d "$src_dir/$(cat "$src_dir/$s.dir")" ] || return 1
  done
}
if ! have_sources; then
  if ! apt-get source --print-uris -qq "${sources[0]}" >/dev/null 2>&1; then
    echo "setup: adding deb-src entries for the configured archives"
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      case "$f" in */fusebox-src-*) continue ;; esac
      grep -qE '^Types:.*\bdeb\b' "$f" || continue
      sed -E 's/^Types:.*/Types: deb-src/' "$f" | as_root tee "/etc/apt/sources.list.d/fusebox-src-$(basename "$f")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
      sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/fusebox-src.list >/dev/null
    fi
    updated=0
    apt_update
  fi
  mkdir -p "$src_dir"
  for s in "${sources[@]}"; do
    [ -f "$src_dir/$s.dir" ] && [ -d "$src_dir/$(cat "$src_dir/$s.dir")" ] && continue
    echo "setup: fetching the $s source package"
    tmp="$(mktemp -d "$src_dir/.fetch.XXXXXX")"
    if ! (cd "$tmp" && apt-get source -qq "$s" >/dev/null 2>"$tmp/log"); then
      echo "setup: apt-get source $s failed:" >&2; cat "$tmp/log" >&2; rm -rf "$tmp"; exit 1
    fi
    dir="$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    [ -n "$dir" ] || { echo "setup: apt-get source $s unpacked nothing" >&2; rm -rf "$tmp"; exit 1; }
    name="$(basename "$dir")"
    rm -rf "${src_dir:?}/$name"
    mv "$dir" "$src_dir/$name"
    echo "$name" > "$src_dir/$s.dir"
    rm -rf "$tmp"
  done
fi
[ $web -eq 1 ] || exit 0

# npm packages, exactly as package-lock.json pins them.
if [ ! -f "$root/node_modules/.package-lock.json" ] \
   || [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
  echo "setup: installing npm packages (npm ci)"
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) || { echo "setup: npm ci failed" >&2; exit 1; }
fi
