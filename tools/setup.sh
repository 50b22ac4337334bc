#!/usr/bin/env bash
# Installs the Debian packages Fusebox builds and tests with. Safe to run again: it installs only
# what is missing and says nothing when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev libgl-dev libgl1-mesa-dri libimgui-dev
  librecast-dev libbullet-dev libglm-dev nlohmann-json3-dev libstb-dev
  fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  clang-14 libc++-14-dev libc++abi-14-dev libclang-rt-14-dev clang-format-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1
  fi
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
# Another package manager (an unattended upgrade, a second setup run) may hold apt's lock:
# wait for it, up to FUSEBOX_APT_LOCK_TIMEOUT seconds (default 10 minutes), instead of failing.
lock_timeout=${FUSEBOX_APT_LOCK_TIMEOUT:-600}
case "$lock_timeout" in
  ''|*[!0-9]*) echo "setup: FUSEBOX_APT_LOCK_TIMEOUT takes whole seconds, not \"$lock_timeout\"" >&2; exit 2 ;;
esac
apt=(apt-get -o "DPkg::Lock::Timeout=$lock_timeout")
if ! $SUDO "${apt[@]}" update -qq >/dev/null ||
   ! $SUDO "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
  echo "setup: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: done"
