#!/usr/bin/env bash
# The test command: builds Korvel's trees and runs their CTest tests, stage by stage, and ends
# with one line per step (ok or FAILED); its exit status is 0 only when every step passed.
#   scripts/test.sh              every stage, in the order of the table below (what CI runs)
#   scripts/test.sh debug asan   only the stages named, in the table's order
#   scripts/test.sh --list       the table: each stage's name and what it proves
# A failure names its test; docs/testing.md says how to run one alone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# The stages, in the order they run: the one list of them. Each row is a name, then what it proves.
stage_table=(
    "debug    the Debug build, warnings as errors, and every test in it on a virtual display: unit, editor, update-check and renderer tests, the VST3 test host, and real hosts (lilv, the app on JACK, Ardour, Audacity)"
    "tsan     the thread tests under ThreadSanitizer"
    "asan     the AddressSanitizer and UBSan build with clang (the VST3 alone): every test, then the VST3 test host"
    "fuzz     a bounded libFuzzer run of the saved-state reader in the asan tree (KORVEL_FUZZ_SECONDS, 60 by default)"
    "package  the Debian package from the Release build: made, checked by lintian, installed, used and removed in a clean Debian 12 root"
    "windows  the Windows build, cross-built with mingw-w64, tested under Wine and compared with the debug tree"
    "arm64    the 64-bit ARM build, cross-built, tested under qemu and compared with the debug tree"
)
stage_names=()
for row in "${stage_table[@]}"; do stage_names+=("${row%% *}"); done

if [[ "${1:-}" == "--list" ]]; then
    printf '%s\n' "${stage_table[@]}"
    exit 0
fi
for name in "$@"; do
    if [[ " ${stage_names[*]} " != *" $name "* ]]; then
        echo "test.sh: no stage named '$name'; the stages are: ${stage_names[*]} (scripts/test.sh --list)" >&2
        exit 2
    fi
done
chosen=("$@")
((${#chosen[@]})) || chosen=("${stage_names[@]}")
wanted() { [[ " ${chosen[*]} " == *" $1 "* ]]; }

# The Windows and arm64 stages install what they need themselves, and only when they run.
"$KORVEL_ROOT/scripts/install-deps.sh"
if wanted arm64; then "$KORVEL_ROOT/scripts/build-arm64.sh" --deps-only; fi

# On a new machine the package, Windows and arm64 stages first fetch and build what they need once
# (a clean Debian root; mingw-w64, Wine, the static Windows libraries and the Windows build; the
# arm64 build): many minutes, much of them downloads and single-threaded steps. Started now, in
# the background at the lowest priority, they use what the other stages leave idle; each stage
# waits for its own.
mkdir -p "$KORVEL_ROOT/build"
declare -A preparing=()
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
trap '((${#preparing[@]} == 0)) || kill "${preparing[@]}" 2>/dev/null || true' EXIT
debug="$KORVEL_ROOT/build/debug"
if wanted windows; then prepare windows-build "$KORVEL_ROOT/scripts/build-windows.sh" --tests "$debug"; fi
if wanted package; then prepare debian-root "$KORVEL_ROOT/tests/package/debian-root.sh"; fi
if wanted arm64; then prepare arm64-build "$KORVEL_ROOT/scripts/build-arm64.sh" --tests; fi

summary=()
status=0

run_step() {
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

# configure_once NAME BUILD_DIR [cmake args...]: configures a tree the first time a stage asks.
declare -A configured=()
configure_once() {
    local name="$1"; shift
    [[ -v "configured[$name]" ]] && return 0
    korvel_configure "$@" && configured[$name]=1
}
configure_debug() { configure_once debug "$debug" -DCMAKE_BUILD_TYPE=Debug -DKORVEL_WERROR=ON; }

# The Windows and arm64 stages compare with the debug tree's programs; without the debug stage
# they build those alone.
debug_programs() { configure_debug && cmake --build "$debug" -j "$KORVEL_JOBS" --target korvel-render korvel_host_tests; }

asan="$KORVEL_ROOT/build/asan"
# The LV2 and standalone wrappers are tested in the Debug build; here the VST3 alone.
configure_asan() {
    configure_once asan "$asan" -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=address -DKORVEL_EXTRA_FORMATS=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}

stage_debug() {
    configure_debug
    run_step "debug build" cmake --build "$debug" -j "$KORVEL_JOBS"
    run_step "debug tests" ctest_in "$debug"
}

stage_tsan() {
    local tsan="$KORVEL_ROOT/build/tsan"
    korvel_configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE=thread
    run_step "tsan build" cmake --build "$tsan" -j "$KORVEL_JOBS" --target korvel_thread_tests
    run_step "tsan tests" ctest_in TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tsan" -R '^Threads\.'
}

stage_asan() {
    configure_asan
    run_step "asan build" cmake --build "$asan" -j "$KORVEL_JOBS"
    run_step "asan tests" ctest_in ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
        "$asan" -E '^Vst3Host' -LE fuzz
    # The test host loads the plug-in and, through JUCE, the desktop's X11 and font libraries with
    # dlopen; the leak checker cannot attribute what those unloaded libraries keep, so the host runs
    # with memory errors checked and leaks left to JUCE's own leak detector (which fails a test).
    run_step "asan host tests" ctest_in ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
        "$asan" -R '^Vst3Host'
}

fuzz_run() { cmake --build "$asan" -j "$KORVEL_JOBS" --target korvel_state_fuzzer && ctest_in "$asan" -L fuzz; }
stage_fuzz() {
    configure_asan
    run_step "state fuzzing" fuzz_run
}

stage_package() {
    local release="$KORVEL_ROOT/build/release"
    korvel_configure "$release" -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF -DKORVEL_PACKAGE=ON
    run_step "release build" cmake --build "$release" -j "$KORVEL_JOBS"
    run_step "package" package_tests "$release"
}
package_tests() { prepared debian-root && ctest --test-dir "$1" --output-on-failure -L package; }

windows_tests() { debug_programs && prepared windows-build && ctest_in "$KORVEL_ROOT/build/windows" -L wine; }
stage_windows() { run_step "windows tests (Wine)" windows_tests; }

arm64_tests() {
    debug_programs && prepared arm64-build &&
        ctest --test-dir "$KORVEL_ROOT/build/arm64" --output-on-failure -j "$KORVEL_JOBS" -L arm64
}
stage_arm64() { run_step "arm64 build and tests (qemu)" arm64_tests; }

for name in "${stage_names[@]}"; do
    if wanted "$name"; then "stage_$name"; fi
done

echo
printf '%s\n' "${summary[@]}"
exit $status
