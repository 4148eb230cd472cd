#!/usr/bin/env bash
# Installs what is missing, builds Korvel in Release, installs the plug-ins to ~/.vst3 and ~/.lv2
# and the standalone app to ~/.local/bin, makes the Debian package, and runs the main job: a
# render of a demo signal through the same processor, with its loudness report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$KORVEL_ROOT/scripts/install-deps.sh" tools linux package

build="$KORVEL_ROOT/build/release"
korvel_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF -DKORVEL_PACKAGE=ON
cmake --build "$build" -j "$KORVEL_JOBS"
source "$build/korvel-build.env"

# install_copy FROM TO: replaces TO with a copy of FROM.
install_copy() {
    mkdir -p "$(dirname "$2")"
    rm -rf "$2"
    cp -r "$1" "$2"
    echo "Installed $2"
}

install_copy "$KORVEL_VST3_BUNDLE" "$HOME/.vst3/Korvel.vst3"
install_copy "$KORVEL_LV2_BUNDLE" "$HOME/.lv2/Korvel.lv2"
install_copy "$KORVEL_STANDALONE" "$HOME/.local/bin/korvel"

(cd "$build" && cpack -G DEB >/dev/null)
echo "Made $KORVEL_DEB"

"$KORVEL_ROOT/scripts/main-job.sh" "$build"
