#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x
  libjpeg62-turbo-dev libasound2-dev linux-libc-dev
  dtv-scan-tables
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  xvfb xauth x11-utils imagemagick
  xdotool openbox libfaketime
  fonts-dejavu-core
  dbus dbus-x11
  libx11-dev libxext-dev
)

# One query for the whole list: dpkg-query prints the installed ones ("ii") and complains, on
# standard error, about those it has never seen.
declare -A installed=()
while read -r status package; do
  if [ "$status" = ii ]; then installed[$package]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq

# A name the package index does not know would be "missing" on every run: stop and say so.
unknown=()
for p in "${missing[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then unknown+=("$p"); fi
done
if [ ${#unknown[@]} -ne 0 ]; then
  echo "setup.sh: no Debian package is named: ${unknown[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
