#!/usr/bin/env bash
# Cross-builds Korvel for 64-bit Windows with mingw-w64 and packs the release zip and installer:
#   build/windows/Korvel-<version>-windows-x64.zip        (Korvel.vst3, korvel-render.exe, the
#                                                          licence, an install note)
#   build/windows/Korvel-<version>-windows-x64-setup.exe  (the same two, installed where hosts
#                                                          look; cmake/KorvelWindowsInstaller.cmake)
# Installs what is missing first (scripts/windows/deps.sh). Idempotent, like scripts/build.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$KORVEL_ROOT/scripts/windows/env.sh"

"$KORVEL_ROOT/scripts/windows/deps.sh"

build="${1:-$KORVEL_ROOT/build/windows}"
korvel_configure_windows "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$KORVEL_JOBS" --target Korvel_VST3 korvel-render

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
bundle="$build/source/Korvel_artefacts/Release/VST3/Korvel.vst3"
render="$build/tools/render/korvel-render.exe"
korvel_check_windows_imports "$bundle/Contents/x86_64-win/Korvel.vst3" "$render"
stage="$build/package/Korvel-$version-windows-x64"
zip="$build/Korvel-$version-windows-x64.zip"

rm -rf "$stage" "$zip"
mkdir -p "$stage"
cp -r "$bundle" "$render" "$stage/"
sed 's/$/\r/' "$KORVEL_ROOT/LICENSE" >"$stage/LICENSE.txt"
# Windows' own editor shows a note with Unix line ends on one line: CRLF.
sed 's/$/\r/' >"$stage/INSTALL.txt" <<EOF
Korvel $version for Windows (64-bit VST3)

1. Copy the folder Korvel.vst3 into
       C:\\Program Files\\Common Files\\VST3
   (the standard VST3 folder; administrator rights are needed to write there).
2. Start your host (DAW) and let it scan for new plug-ins. Korvel appears as an effect
   in the category Fx|Dynamics.

To remove Korvel, delete C:\\Program Files\\Common Files\\VST3\\Korvel.vst3 again.

korvel-render.exe runs audio files through Korvel outside a host and reports their loudness
and peaks; start it from a command prompt ("korvel-render.exe --help" explains it). It needs
no installing and reads and writes WAV and AIFF (not FLAC on Windows).

When its window opens, Korvel asks its update server once whether a newer version exists
(one HTTPS request with the version number, nothing else). Korvel is free software; see
LICENSE.txt (it is built on JUCE and the Steinberg VST3 SDK, both under the GPL
version 3).
EOF
(cd "$build/package" && zip -qr "$zip" "Korvel-$version-windows-x64")
echo "Packed $zip"

cmake --build "$build" --target korvel-installer
