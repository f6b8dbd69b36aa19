#!/usr/bin/env bash
# Builds everything and runs every test. Starts a private PulseAudio server with a null sink
# when no sound server is reachable, and stops it again afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DVARELTA_BUILD_TESTS=ON
BUILD_DIR=${VARELTA_BUILD_DIR:-build}

started_pulse=""
cleanup() {
  if [ -n "$started_pulse" ]; then
    pactl exit >/dev/null 2>&1 || kill "$started_pulse" 2>/dev/null || true
    rm -rf "$PULSE_DIR"
  fi
}
trap cleanup EXIT
if ! pactl info >/dev/null 2>&1; then
  PULSE_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR="$PULSE_DIR"
  export PULSE_RUNTIME_PATH="$PULSE_DIR/pulse"
  export PULSE_STATE_PATH="$PULSE_DIR/state"
  export PULSE_SERVER="unix:$PULSE_DIR/pulse/native"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit=no --use-pid-file=no \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_DIR/pulse/native" \
    --load="module-null-sink sink_name=varelta_null" \
    --load="module-always-sink" >"$PULSE_DIR/pulse.log" 2>&1 &
  started_pulse=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start:" >&2; cat "$PULSE_DIR/pulse.log" >&2; exit 1; }
  pactl set-default-sink varelta_null >/dev/null
fi

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 600
