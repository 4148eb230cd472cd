#!/usr/bin/env bash
# Installs what is missing, builds Korvel in Release, installs the plug-in to ~/.vst3 and runs
# the main job: a render of a demo signal through the same processor, with its loudness report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$KORVEL_ROOT/scripts/install-deps.sh"

build="$KORVEL_ROOT/build/release"
korvel_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF
cmake --build "$build" -j "$KORVEL_JOBS"

bundle="$build/source/Korvel_artefacts/Release/VST3/Korvel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvel.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Korvel.vst3"

"$KORVEL_ROOT/scripts/main-job.sh" "$build"
