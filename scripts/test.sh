#!/usr/bin/env bash
# Builds and runs every test, each build tree's CTest tests and nothing else: the Debug build
# (JUCE assertions on, with the real hosts) under a virtual display, then the thread tests under
# ThreadSanitizer, the AddressSanitizer/UBSan build (tests, test host and a bounded fuzzing run of
# the saved-state reader), the Debian package from a Release build (label package), and the
# Windows build under Wine (label wine). A failure names its test; docs/testing.md says how to run
# one alone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$KORVEL_ROOT/scripts/install-deps.sh"
"$KORVEL_ROOT/scripts/build-arm64.sh" --deps-only

# On a new machine the last two stages first fetch and build what they need once (mingw-w64,
# Wine, the static Windows libraries and the Windows build; a clean Debian root): many minutes,
# much of them downloads and single-threaded steps. Started now, in the background at the lowest
# priority, they use what the Linux stages leave idle; each stage waits for its own.
mkdir -p "$KORVEL_ROOT/build"
declare -A preparing
prepare() {
    local name="$1"; shift
    nice -n 19 "$@" >"$KORVEL_ROOT/build/$name.log" 2>&1 &
    preparing[$name]=$!
}
prepared() {
    local name="$1"
    wait "${preparing[$name]}" && return 0
    echo "preparing $name failed; the end of build/$name.log:"
    tail -n 40 "$KORVEL_ROOT/build/$name.log"
    return 1
}
trap 'kill "${preparing[@]}" 2>/dev/null || true' EXIT
debug="$KORVEL_ROOT/build/debug"
prepare windows-build "$KORVEL_ROOT/scripts/build-windows.sh" --tests "$debug"
prepare debian-root "$KORVEL_ROOT/tests/package/debian-root.sh"
prepare arm64-build "$KORVEL_ROOT/scripts/build-arm64.sh" --tests

summary=()
status=0

run_stage() {
    local name="$1"; shift
    echo "=== $name"
    local started=$SECONDS
    if "$@"; then summary+=("ok     $name ($((SECONDS - started)) s)"); else summary+=("FAILED $name ($((SECONDS - started)) s)"); status=1; fi
}

# ctest_in [VAR=value...] BUILD_DIR [ctest args...]: runs a build tree's tests on the display.
ctest_in() {
    local vars=()
    while [[ "$1" == *=* ]]; do vars+=("$1"); shift; done
    local dir="$1"; shift
    env "${vars[@]}" "${korvel_virtual_display[@]}" ctest --test-dir "$dir" --output-on-failure -j "$KORVEL_JOBS" "$@"
}

# 1. Everything, in Debug with warnings as errors.
korvel_configure "$debug" -DCMAKE_BUILD_TYPE=Debug -DKORVEL_WERROR=ON
run_stage "debug build" cmake --build "$debug" -j "$KORVEL_JOBS"
run_stage "debug tests" ctest_in "$debug"

# 2. Thread tests under ThreadSanitizer.
tsan="$KORVEL_ROOT/build/tsan"
korvel_configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE=thread
run_stage "tsan build" cmake --build "$tsan" -j "$KORVEL_JOBS" --target korvel_thread_tests
run_stage "tsan tests" ctest_in TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan" -R '^Threads\.'

# 3. AddressSanitizer and UBSan with clang: unit tests, the VST3 host tests and the fuzzer.
asan="$KORVEL_ROOT/build/asan"
# The LV2 and standalone wrappers are tested in the Debug build; here the VST3 alone.
korvel_configure "$asan" -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=address -DKORVEL_EXTRA_FORMATS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
run_stage "asan build" cmake --build "$asan" -j "$KORVEL_JOBS"
run_stage "asan tests" ctest_in ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$asan" -E '^Vst3Host' -LE fuzz
# The test host loads the plug-in and, through JUCE, the desktop's X11 and font libraries with
# dlopen; the leak checker cannot attribute what those unloaded libraries keep, so the host runs
# with memory errors checked and leaks left to JUCE's own leak detector (which fails a test).
run_stage "asan host tests" ctest_in ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
    "$asan" -R '^Vst3Host'

# 4. Fuzz the saved-state reader for a bounded time (KORVEL_FUZZ_SECONDS, 60 by default).
run_stage "state fuzzing" ctest_in "$asan" -L fuzz

# 5. The Debian package from the Release build: made, lintian, then installed, used and removed
#    in a clean Debian 12 root.
release="$KORVEL_ROOT/build/release"
korvel_configure "$release" -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF -DKORVEL_PACKAGE=ON
run_stage "release build" cmake --build "$release" -j "$KORVEL_JOBS"
package_stage() { prepared debian-root && ctest --test-dir "$release" --output-on-failure -L package; }
run_stage "package" package_stage

# 6. The Windows plug-in, cross-built with mingw-w64 (with its tests, in the background above),
#    and its tests under Wine, compared with the Debug build.
windows_stage() { prepared windows-build && ctest_in "$KORVEL_ROOT/build/windows" -L wine; }
run_stage "windows tests (Wine)" windows_stage

# 7. The 64-bit ARM build under qemu (docs/arm64.md), compared with the Debug build above.
arm64_stage() { prepared arm64-build && ctest --test-dir "$KORVEL_ROOT/build/arm64" --output-on-failure -j "$KORVEL_JOBS" -L arm64; }
run_stage "arm64 build and tests (qemu)" arm64_stage

echo
printf '%s\n' "${summary[@]}"
exit $status
