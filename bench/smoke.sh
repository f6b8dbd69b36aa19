#!/usr/bin/env bash
# One benchmark's smoke run, for CTest (bench/CMakeLists.txt): passes when the program exits 0, its
# output holds every pattern given (extended regular expressions, each a figure it prints) and no
# benchmark of it stopped with an error. The program gets a D-Bus session bus of its own, as on a
# desktop (the play screen publishes itself there), and never the desktop's.
#   bench/smoke.sh 'longest frame gap: [0-9.]+ ms' -- build/bench/FrameGapBench 2
set -uo pipefail
patterns=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  patterns+=("$1")
  shift
done
[ "${1:-}" = "--" ] && [ $# -ge 2 ] || { echo "usage: $0 PATTERN... -- PROGRAM [ARGS...]" >&2; exit 2; }
shift

out=$(mktemp)
bus_pid=""
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  rm -f "$out"
}
trap cleanup EXIT
if command -v dbus-daemon >/dev/null; then
  # The bus is no test subject: it runs without the sanitizers' options.
  bus=$(env -u ASAN_OPTIONS -u UBSAN_OPTIONS -u LSAN_OPTIONS \
        dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) || { echo "dbus-daemon did not start" >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  bus_pid=$(sed -n 2p <<<"$bus")
else
  echo "smoke.sh: dbus-daemon is not installed (Debian package dbus-daemon): the run has no session bus" >&2
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/varelta-bench-has-no-session-bus
fi

# Below CTest's own limit, so that this script stops the bus it started even for a run that hangs.
limit=${VARELTA_BENCH_SMOKE_SECONDS:-90}
timeout --kill-after=5 "$limit" "$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
failed=0
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "smoke.sh: $(basename "$1") did not end within $limit s" >&2
  failed=1
elif [ "$status" -ne 0 ]; then
  echo "smoke.sh: $(basename "$1") exited with $status" >&2
  failed=1
fi
for p in "${patterns[@]}"; do
  if ! grep -Eq -- "$p" "$out"; then
    echo "smoke.sh: no figure matching '$p' was printed" >&2
    failed=1
  fi
done
# Google Benchmark reports a benchmark that stopped with SkipWithError this way and still exits 0.
if grep -q "ERROR OCCURRED" "$out"; then
  echo "smoke.sh: a benchmark stopped with an error" >&2
  failed=1
fi
exit "$failed"
