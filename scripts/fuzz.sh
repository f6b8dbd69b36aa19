#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/, or $VARELTA_FUZZ_BUILD_DIR) and runs each
# for the given number of seconds (default 30), starting from its committed seeds in
# fuzz/corpus/<target>/. New inputs go to a scratch folder, so the committed corpus stays small.
# A crash, a leak, undefined behaviour or a hang fails the script and keeps the input under
# build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
scripts/deps.sh
BUILD_DIR=${VARELTA_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARELTA_BUILD_FUZZ=ON \
  -DVARELTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target fuzzers
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(CatalogueSourceFuzz ConversionsFuzz Mp3ReaderFuzz DownloadResponseFuzz)

export QT_QPA_PLATFORM=offscreen
# Fixed local time, so a date found in one zone reproduces in another.
export TZ=UTC
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
failed=0
for t in "${targets[@]}"; do
  scratch=$(mktemp -d)
  findings="$BUILD_DIR/findings/$t"
  mkdir -p "$findings"
  extra=()
  # A download response is allowed to be large; the other inputs are small texts and frames.
  [ "$t" = DownloadResponseFuzz ] && extra+=(-max_len=131072)
  echo "== $t: ${seconds}s"
  if ! "$BUILD_DIR/fuzz/$t" "$scratch" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" \
        >"$findings/log.txt" 2>&1; then
    echo "$t FAILED; the input is in $findings/" >&2
    tail -40 "$findings/log.txt" >&2
    failed=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$findings/log.txt" | tr '\n' ' '; echo
  fi
  rm -rf "$scratch"
done
exit $failed
