#!/usr/bin/env bash
# Builds the application and starts it; arguments go to the application (see --help).
# Unless a download host is given (--download-host, or VARELTA_DOWNLOAD_HOST), the loopback recording
# server is started on a free port for this run and given to the program as its download host; it is
# stopped when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
BUILD_DIR=${VARELTA_BUILD_DIR:-build}
app="$BUILD_DIR/src/app/varelta"

own_host=1
[ -n "${VARELTA_DOWNLOAD_HOST:-}" ] && own_host=""
for arg in "$@"; do
  case "$arg" in
    --download-host | --download-host=* | --help | -h | "-?" | --version | -v) own_host="" ;;
  esac
done
if [ -z "$own_host" ]; then
  exec "$app" "$@"
fi

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$BUILD_DIR/tools/recording_server/varelta_recording_server" --port-file "$work/port" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The recording server did not start:" >&2
    cat "$work/server.log" >&2
    server=""
    exit 1
  fi
  sleep 0.05
done
[ -s "$work/port" ] || { echo "The recording server gave no port within 5 s" >&2; exit 1; }

status=0
"$app" --download-host "http://127.0.0.1:$(cat "$work/port")" "$@" || status=$?
exit "$status"
