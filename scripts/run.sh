#!/usr/bin/env bash
# Builds the application and starts it; arguments go to the application (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec "${VARELTA_BUILD_DIR:-build}/src/app/varelta" "$@"
