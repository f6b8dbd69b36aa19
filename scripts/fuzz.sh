#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/, or $VARELTA_FUZZ_BUILD_DIR) and runs each
# for the given number of seconds (default 30), starting from its committed seeds in
# fuzz/corpus/<target>/. New inputs go to a scratch folder, so the committed corpus stays small.
# The targets and every library they use are built with AddressSanitizer and
# UndefinedBehaviorSanitizer. A crash, a leak, undefined behaviour, a hang, or memory past the limits
# below (one allocation of MALLOC_LIMIT_MB or more, such as a buffer sized by a number a server sent,
# or RSS_LIMIT_MB in all) fails the script and keeps the input under build-fuzz/findings/<target>/.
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
[ ${#targets[@]} -gt 0 ] || targets=(CatalogueSourceFuzz ConversionsFuzz Mp3ReaderFuzz DownloadResponseFuzz LibraryFileFuzz SizeProbeFuzz)

# Without the sanitizers a fuzzer finds crashes only: refuse a build that lost them.
for t in "${targets[@]}"; do
  symbols=$(nm "$BUILD_DIR/fuzz/$t")
  if ! grep -q __asan_init <<<"$symbols" || ! grep -q __ubsan_handle <<<"$symbols"; then
    echo "$t is not built with -fsanitize=address,undefined" >&2
    exit 1
  fi
done

export QT_QPA_PLATFORM=offscreen
# Fixed local time, so a date found in one zone reproduces in another.
export TZ=UTC
RSS_LIMIT_MB=2048
MALLOC_LIMIT_MB=512
# A huge allocation is a finding, not an out-of-memory error the allocator turns into a null.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
failed=0
for t in "${targets[@]}"; do
  scratch=$(mktemp -d)
  findings="$BUILD_DIR/findings/$t"
  mkdir -p "$findings"
  extra=()
  # A download response is allowed to be large; most other inputs are small texts and frames.
  [ "$t" = DownloadResponseFuzz ] && extra+=(-max_len=131072)
  # A library file is a few pages at least.
  [ "$t" = LibraryFileFuzz ] && extra+=(-max_len=32768)
  echo "== $t: ${seconds}s"
  if ! "$BUILD_DIR/fuzz/$t" "$scratch" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=$RSS_LIMIT_MB -malloc_limit_mb=$MALLOC_LIMIT_MB -artifact_prefix="$findings/" \
        -print_final_stats=1 "${extra[@]}" \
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
