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
    "windows  the Windows build, cross-built with mingw-w64, tested under Wine and compared with the debug tree (in the background, beside the stages after it)"
    "tsan     the thread tests under ThreadSanitizer"
    "asan     the AddressSanitizer and UBSan build with clang (the VST3 alone): every test, then the VST3 test host"
    "fuzz     a bounded libFuzzer run of the saved-state reader in the asan tree (KORVEL_FUZZ_SECONDS, 60 by default)"
    "package  the Debian package from the Release build: made, checked by lintian, installed, used and removed in a clean Debian 12 root"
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

# Steps. Each ends with its line of the summary: ok or FAILED, its time, and the processor time
# (user and system) of the programs it ran, which on a shared machine says more than the time.
# A step runs in the foreground (run_step), or in the background (start_step), beside the steps
# after it, with its output in build/steps/NAME.log; a step that needs it waits for it (finished).
steps="$KORVEL_ROOT/build/steps"
rm -rf "$steps"
mkdir -p "$steps"
summary=()              # lines, and @NAME for a background step's line
declare -A background=()
declare -A preparation=()
status=0

step_file() { echo "$steps/${1//[^a-zA-Z0-9]/-}"; }

# step NAME COMMAND...: runs COMMAND in a subshell of its own, whose processor time and its
# children's are the step's, and writes the step's summary line.
step() {
    local name="$1"; shift
    local file; file="$(step_file "$name")"
    (
        started=$SECONDS
        "$@" && rc=0 || rc=$?
        times >"$file.times"
        cpu="$(awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); t += u[1] * 60 + u[2] + s[1] * 60 + s[2] } END { printf "%d", t }' "$file.times")"
        printf '%-6s %s (%d s, processor %d s)\n' "$( ((rc == 0)) && echo ok || echo FAILED)" "$name" \
            $((SECONDS - started)) "$cpu" >"$file.line"
        exit "$rc"
    )
}

# step_line NAME: a finished step's summary line.
step_line() { cat "$(step_file "$1").line" 2>/dev/null || echo "FAILED $1 (ended without a result)"; }

run_step() {
    echo "=== $1"
    step "$@" || status=1
    summary+=("$(step_line "$1")")
}

start_step() {
    local name="$1" file; file="$(step_file "$1")"
    { step "$@" >"$file.log" 2>&1 && rc=0 || rc=$?; echo "$rc" >"$file.status"; } &
    background[$name]=$!
    summary+=("@$name")
    echo "=== $name: started in the background (output in ${file#"$KORVEL_ROOT"/}.log)"
}

# finished NAME: waits for a background step to end; its exit status.
finished() {
    local file; file="$(step_file "$1")"
    while [[ ! -s "$file.status" ]]; do
        if ! kill -0 "${background[$1]}" 2>/dev/null && [[ ! -s "$file.status" ]]; then
            echo "$1: ended without a status" >&2
            return 1
        fi
        sleep 2
    done
    return "$(<"$file.status")"
}

# On a new machine the package, Windows and arm64 stages first fetch and build what they need once
# (a clean Debian root; mingw-w64, Wine, the static Windows libraries and the Windows build; the
# arm64 build), and the package stage builds the Release tree, whose whole-program links the
# compiler cache does not keep: many minutes, much of them downloads and single-threaded steps.
# Started now, in the background at the lowest priority, these preparations use what the other
# steps leave idle; each stage waits for its own.
prepare() {
    preparation[$1]=1
    start_step "$1" lowest_priority "${@:2}"
}
lowest_priority() { renice -n 19 -p "$BASHPID" >/dev/null && "$@"; }
# prepared NAME: waits for a preparation, which from then on runs at the normal priority (its
# programs and those they start later): on a machine busy with other work, one at the lowest
# would hardly move while a stage waits for it. Raising a priority needs root; without, it waits.
prepared() {
    local pids=("${background[$1]}") i=0
    while ((i < ${#pids[@]})); do
        mapfile -t -O "${#pids[@]}" pids < <(pgrep -P "${pids[i]}")
        i=$((i + 1))
    done
    renice -n 0 -p "${pids[@]}" >/dev/null 2>&1 || true
    finished "$1" && return 0
    echo "$1 failed: the end of its log is printed after the stages"
    return 1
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
debug="$KORVEL_ROOT/build/debug"
configure_debug() { configure_once debug "$debug" -DCMAKE_BUILD_TYPE=Debug -DKORVEL_WERROR=ON; }

# The Windows and arm64 stages compare with the debug tree's programs; without the debug stage
# they build those alone, first.
debug_programs() {
    wanted debug && return 0
    [[ -v "configured[debug]" ]] && return 0
    configure_debug
    run_step "debug programs" cmake --build "$debug" -j "$KORVEL_JOBS" --target korvel-render korvel_host_tests
}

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

# The Wine checks mostly wait for Wine: they run in the background, beside the stages after this
# one, and their output is printed at the end.
windows_tests() { prepared "windows build" && ctest_in "$KORVEL_ROOT/build/windows" -L wine; }
stage_windows() {
    debug_programs
    start_step "windows tests (Wine)" windows_tests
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

release="$KORVEL_ROOT/build/release"
release_build() {
    korvel_configure "$release" -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF -DKORVEL_PACKAGE=ON &&
        cmake --build "$release" -j "$KORVEL_JOBS"
}
package_tests() {
    prepared "release build" && prepared "clean Debian root" && ctest --test-dir "$release" --output-on-failure -L package
}
stage_package() { run_step "package" package_tests; }

arm64_tests() {
    prepared "arm64 build" && ctest --test-dir "$KORVEL_ROOT/build/arm64" --output-on-failure -j "$KORVEL_JOBS" -L arm64
}
stage_arm64() {
    debug_programs
    run_step "arm64 tests (qemu)" arm64_tests
}

trap '((${#background[@]} == 0)) || kill "${background[@]}" 2>/dev/null || true' EXIT
if wanted windows; then prepare "windows build" "$KORVEL_ROOT/scripts/build-windows.sh" --tests "$debug"; fi
if wanted package; then
    prepare "release build" release_build
    prepare "clean Debian root" "$KORVEL_ROOT/tests/package/debian-root.sh"
fi
if wanted arm64; then prepare "arm64 build" "$KORVEL_ROOT/scripts/build-arm64.sh" --tests; fi

for name in "${stage_names[@]}"; do
    if wanted "$name"; then "stage_$name"; fi
done

# The background steps' output: a test step's whole, a preparation's end when it failed.
lines=()
for entry in "${summary[@]}"; do
    if [[ "$entry" != @* ]]; then lines+=("$entry"); continue; fi
    name="${entry#@}"
    file="$(step_file "$name")"
    finished "$name" || status=1
    if [[ -v "preparation[$name]" ]]; then
        if [[ "$(step_line "$name")" == FAILED* ]]; then
            echo "=== $name failed; the end of ${file#"$KORVEL_ROOT"/}.log:"
            tail -n 40 "$file.log"
        fi
    else
        echo "=== $name (in the background)"
        cat "$file.log"
    fi
    lines+=("$(step_line "$name")")
done

echo
printf '%s\n' "${lines[@]}"
exit $status
