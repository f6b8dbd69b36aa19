#!/usr/bin/env bash
# Runs atspi_walk.py (or the script named second) on a display and session bus of its own (Xvfb,
# dbus-run-session, the AT-SPI bus launcher). Installs nothing: without the packages it exits 77,
# which CTest reports as skipped.
set -u
program=$1
script=${2:-atspi_walk.py}
missing=()
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "$tool" ] || missing+=("$tool")
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || missing+=("python3-pyatspi")
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: missing ${missing[*]} (Debian xvfb, dbus-bin, at-spi2-core, python3-pyatspi; scripts/deps.sh installs them)"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# In the sanitizer pass the program runs on the X platform, whose keyboard library copies a string
# with strndup past its end (inside libxkbcommon-x11, not ours): that check is left out here.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_strndup=0"
fi
exec xvfb-run -a -s "-screen 0 600x900x24" dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  sleep 1
  /usr/bin/python3 "$0" "$1"
  rc=$?
  kill $launcher 2>/dev/null
  exit $rc' "$here/$script" "$program"
