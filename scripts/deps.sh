#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is missing.
set -euo pipefail
PKGS=(g++ cmake make pkg-config ffmpeg
      qt6-base-dev qt6-svg-dev qt6-multimedia-dev libqt6svg6 qt6-qpa-plugins
      libsqlite3-dev libsqlitecpp-dev libmpg123-dev libsoundtouch-dev libebur128-dev libssl-dev dbus-daemon dbus-bin
      libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev curl
      pulseaudio pulseaudio-utils xvfb xauth fonts-dejavu-core at-spi2-core python3-pyatspi
      dpkg-dev desktop-file-utils appstream qt6-tools-dev qt6-l10n-tools nginx)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
