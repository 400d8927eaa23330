#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and runs it.
# Usage: scripts/run.sh [GAME_FOLDER] [/WINDOW_MODE] [/LOG] ...
# Without GAME_FOLDER the game looks in $VRN_GAME_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vrn_win3
exec build/default/vrn_win3 "$@"
