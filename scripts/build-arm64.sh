#!/usr/bin/env bash
# Cross-builds Korvel for 64-bit ARM Linux (aarch64) in build/arm64, in Release:
#   the VST3 (Korvel.vst3/Contents/aarch64-linux/Korvel.so), the LV2 plug-in, the standalone app
#   korvel, korvel-render, and the Debian package korvel_<version>_arm64.deb, checked by lintian.
#   scripts/build-arm64.sh              the above
#   scripts/build-arm64.sh --tests      also the test programs that `ctest -L arm64` runs in the
#                                       tree under the emulator (the stage of scripts/test.sh)
#   scripts/build-arm64.sh --deps-only  installs what is missing, and nothing more
# Installs what is missing first: the arm64 architecture in dpkg, the cross compiler, qemu and the
# arm64 libraries (the list arm64 of scripts/packages.sh). Idempotent, like scripts/build.sh. See
# docs/arm64.md.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$KORVEL_ROOT/scripts/arm64/env.sh"

korvel_arm64_deps
[[ "${1:-}" == "--deps-only" ]] && exit 0

build="$KORVEL_ARM64_BUILD"
# The tests compare the arm64 korvel-render with the build machine's, from the Debug tree that
# scripts/test.sh builds (it need not exist yet when this tree is built).
# Every test program links the shared code, so link-time optimisation, which makes each of those
# links slow and serial, is left out here.
korvel_configure "$build" -DCMAKE_TOOLCHAIN_FILE="$KORVEL_ROOT/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKORVEL_LTO=OFF -DKORVEL_EXTRA_FORMATS=ON -DKORVEL_PACKAGE=ON \
    -DKORVEL_X86_BUILD="${KORVEL_X86_BUILD:-$KORVEL_ROOT/build/debug}"

targets=(Korvel_VST3 Korvel_LV2 Korvel_Standalone korvel-render korvel-docs)
if [[ "${1:-}" == "--tests" ]]; then
    targets+=(korvel_engine_tests korvel_processor_tests korvel_host_tests)
fi
cmake --build "$build" -j "$KORVEL_JOBS" --target "${targets[@]}"

(cd "$build" && cpack -G DEB >/dev/null)
source "$build/korvel-build.env"
lintian --fail-on error --tag-display-limit 0 "$KORVEL_DEB"
echo "Made $KORVEL_DEB"
