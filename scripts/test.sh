#!/usr/bin/env bash
# Builds everything and runs every test. Starts a private PulseAudio server with a null sink
# when no sound server is reachable, and stops it again afterwards.
#   --sanitize   the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in its own
#                build folder (build-sanitize/, or $VARELTA_SANITIZE_BUILD_DIR); leaks are reported too, except
#                the known ones inside Qt and libdbus listed in scripts/lsan.supp
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
if [ -n "$sanitize" ]; then
  export VARELTA_BUILD_DIR=${VARELTA_SANITIZE_BUILD_DIR:-build-sanitize}
  scripts/build.sh -DVARELTA_BUILD_TESTS=ON -DVARELTA_SANITIZE=ON
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
else
  scripts/build.sh -DVARELTA_BUILD_TESTS=ON
fi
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
  # The sound server is no test subject: it runs without the sanitizers' preload or options.
  env -u ASAN_OPTIONS -u UBSAN_OPTIONS -u LSAN_OPTIONS \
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
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 600 "$@"
