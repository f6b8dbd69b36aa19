#!/usr/bin/env bash
# Runs a benchmark with a sound server: when none is reachable, a private PulseAudio server with a
# null sink (as scripts/test.sh starts for the tests), stopped again afterwards.
#   bench/with_sound.sh build-bench/bench/PlaybackBench --runs 5
set -euo pipefail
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
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$@"
