#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every
# test. Extra arguments go to ctest (for example -R Archive).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" "$@"
