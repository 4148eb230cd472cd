#!/usr/bin/env bash
# Cross-builds Korvel for 64-bit Windows with mingw-w64 and makes the release, in build/windows:
#   Korvel-<version>-windows-x64.zip        Korvel.vst3, korvel-render.exe, the licence, an install note
#   Korvel-<version>-windows-x64-setup.exe  the same two, installed where hosts look
# (cmake/KorvelWindowsInstaller.cmake). Installs what is missing first (scripts/windows/deps.sh).
#   scripts/build-windows.sh                       the release
#   scripts/build-windows.sh --tests LINUX_BUILD   the release and what its tests under Wine run
#                                                  (label wine), compared with that Linux build
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$KORVEL_ROOT/scripts/windows/env.sh"

"$KORVEL_ROOT/scripts/windows/deps.sh"

build="$KORVEL_ROOT/build/windows"
targets=(Korvel_VST3 korvel-render korvel-zip korvel-installer)
options=(-DCMAKE_BUILD_TYPE=Release)
if [[ "${1:-}" == "--tests" ]]; then
    linux="$(realpath "${2:?usage: $0 [--tests LINUX_BUILD]}")"
    options+=(-DKORVEL_BUILD_TESTS=ON -DKORVEL_LINUX_BUILD="$linux")
    targets+=(korvel_wine_checks)
else
    options+=(-DKORVEL_BUILD_TESTS=OFF)
fi

korvel_configure_windows "$build" "${options[@]}"
cmake --build "$build" -j "$KORVEL_JOBS" --target "${targets[@]}"

source "$build/korvel-build.env"
korvel_check_windows_imports "$KORVEL_VST3_BUNDLE/Contents/x86_64-win/Korvel.vst3" "$KORVEL_RENDER"
echo "Made $KORVEL_WINDOWS_ZIP"
echo "Made $KORVEL_INSTALLER"
