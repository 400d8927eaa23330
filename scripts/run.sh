#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and runs it.
# Usage: scripts/run.sh [GAME_FOLDER] [/WINDOW_MODE] [/LOG] ...
# Without GAME_FOLDER the game looks in $VRN_GAME_DIR; when that is not set
# either, it runs on the sample program folder the build generates (made
# once, and again whenever its generator changed).
set -euo pipefail
args=("$@")
# The folder is named before changing to the checkout.
if [ ${#args[@]} -gt 0 ] && [ -d "${args[0]}" ]; then
  args[0]="$(cd "${args[0]}" && pwd)"
fi
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
sample=""
if { [ ${#args[@]} -eq 0 ] || [ ! -d "${args[0]}" ]; } && [ -z "${VRN_GAME_DIR:-}" ]; then
  sample="build/default/sample_data"
fi
if [ -n "$sample" ]; then
  cmake --build --preset default -j "$(nproc)" --target vrn_win3 sample_data
  echo "run.sh: no game folder given: running on generated sample data in $sample" \
       "(made by tools/sample_data, not the game's own files)" >&2
  exec build/default/vrn_win3 "$sample" ${args[@]+"${args[@]}"}
fi
cmake --build --preset default -j "$(nproc)" --target vrn_win3
exec build/default/vrn_win3 ${args[@]+"${args[@]}"}
