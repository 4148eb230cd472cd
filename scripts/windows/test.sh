#!/usr/bin/env bash
# The Windows stage of the test command: cross-builds the plug-in and its tests with mingw-w64
# and runs them under Wine on a virtual display, as a Windows host would load them.
#   scripts/windows/test.sh LINUX_BUILD_DIR
#   scripts/windows/test.sh --build-only     (the cross build alone, without running anything)
# LINUX_BUILD_DIR holds a finished Linux build with the VST3 test host and korvel-render (the
# Debug tree of scripts/test.sh): the Windows plug-in's output and saved state are compared with
# the Linux plug-in's, its face with the Linux face, and korvel-render.exe's output and report
# with the Linux korvel-render's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"
source "$KORVEL_ROOT/scripts/windows/env.sh"

build="$KORVEL_ROOT/build/windows"

# What the stage runs, cross-built (with the libraries and tools it needs, when missing).
build_for_tests() {
    "$KORVEL_ROOT/scripts/windows/deps.sh"
    korvel_configure_windows "$build" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" -j "$KORVEL_JOBS" --target Korvel_VST3 korvel_engine_tests korvel_processor_tests \
        korvel_host_tests korvel_windows_tests korvel-render korvel-installer korvel_older_installer
}
if [[ "${1:-}" == "--build-only" ]]; then
    build_for_tests
    exit 0
fi

linux="$(cd "${1:?usage: $0 LINUX_BUILD_DIR | --build-only}" && pwd)"

# One virtual display for the whole stage, shared by every Wine process.
if [[ -z "${KORVEL_WINDOWS_DISPLAY:-}" ]]; then
    export KORVEL_WINDOWS_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

build_for_tests

# A Wine prefix of this run's own, and a scratch folder; both go when the stage ends.
scratch="$(mktemp -d "$build/run-XXXXXX")"
export WINEPREFIX="$scratch/wineprefix"
cleanup() {
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
wine() { "$KORVEL_ROOT/scripts/windows/wine.sh" "$@"; }

failures=()
check() {
    local name="$1"; shift
    echo "--- $name"
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures+=("$name"); fi
}

bundle="$build/source/Korvel_artefacts/Release/VST3/Korvel.vst3"
host="$(echo "$build"/tests/host/korvel_host_tests_artefacts/Release/korvel*.exe)"
linux_host="$(echo "$linux"/tests/host/korvel_host_tests_artefacts/*/korvel*)"

# 1. The engine (each kernel this processor can run, against the plain reference) and the processor.
check "engine tests under Wine" wine "$build/tests/engine/korvel_engine_tests.exe"
check "processor tests under Wine" wine "$build/tests/processor/korvel_processor_tests.exe"

# 2. The VST3 test host on the Windows bundle: what a DAW sees, layouts, state, block sizes,
#    and the editor in a real window (its picture is docs/windows-host-window.png in the README).
face_shot="$build/windows-host-window.png"
check "VST3 host tests under Wine" env KORVEL_SCREENSHOT="$face_shot" \
    "$KORVEL_ROOT/scripts/windows/wine.sh" "$host"

# 3. The same input, parameters and saved state through the Linux and the Windows plug-in. The
#    maths libraries differ, so the outputs agree within 1e-6, not bit for bit; the state saved
#    on one system restores on the other and saves again byte for byte.
"$linux/tools/render/korvel-render" --make-demo "$scratch/demo.wav" >/dev/null
params=(--param dbMaximize=0.75 --param dbRelease=0.3 --param dbSoftclip=0.4 --param dbSafe_mode=1 --param dbCH_link=0.6)
cross_platform() {
    (cd "$scratch" &&
     "$linux_host" --process demo.wav linux.wav --block 512 "${params[@]}" --state-out linux.state &&
     wine "$host" --process demo.wav windows.wav --block 512 --state-in linux.state --state-out windows.state &&
     "$linux_host" --process demo.wav linux-again.wav --block 512 --state-in windows.state --state-out linux-again.state &&
     cmp linux.state windows.state && cmp linux.state linux-again.state &&
     echo "saved state: $(stat -c %s linux.state) bytes, identical after Linux -> Windows -> Linux" &&
     cmp linux.wav linux-again.wav &&
     python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" linux.wav windows.wav 1e-6)
}
check "Linux and Windows plug-ins agree (output, state)" cross_platform

# 4. The face: the Windows editor's picture against the Linux editor's, taken the same way.
face() {
    (cd "$scratch" &&
     KORVEL_SCREENSHOT="$scratch/linux-face.png" "$linux_host" --gtest_filter='Vst3HostEditor.OpensAFixedSizeFaceInARealWindow' >/dev/null &&
     python3 "$KORVEL_ROOT/tests/windows/compare_faces.py" "$scratch/linux-face.png" "$face_shot")
}
check "the Windows face matches the Linux face" face

# 5. The user's language and the typeface under a Japanese and a Chinese Windows user locale
#    (locales compiled into the scratch folder; the machine's are left alone).
mkdir -p "$scratch/locales"
language() {
    local locale="$1" tag="$2"
    localedef -i "${locale%%.*}" -f UTF-8 "$scratch/locales/$locale" 2>/dev/null || [[ -d "$scratch/locales/$locale" ]]
    env LOCPATH="$scratch/locales" LANG="$locale" LC_ALL="$locale" KORVEL_EXPECTED_LANGUAGE="$tag" \
        "$KORVEL_ROOT/scripts/windows/wine.sh" "$build/tests/windows/korvel_windows_tests.exe" \
        --gtest_filter='WindowsLanguage.*'
}
check "Japanese user locale" language ja_JP.UTF-8 ja-JP
check "Chinese user locale" language zh_CN.UTF-8 zh-CN

# 6. The update check through Windows' HTTPS client, against loopback servers whose throw-away
#    certificate authority is trusted only inside a private mount namespace.
check "update check over HTTPS" "$KORVEL_ROOT/tests/update/with-test-ca.sh" \
    "$KORVEL_ROOT/scripts/windows/update-servers.sh" "$scratch" \
    "$KORVEL_ROOT/scripts/windows/wine.sh" "$build/tests/windows/korvel_windows_tests.exe" \
    --gtest_filter='WindowsUpdateCheck.*'

# 7. korvel-render.exe, which the zip ships: no DLLs beyond Windows' own; the demo through it and
#    through the Linux korvel-render with the plug-in's settings above (the output within 1e-6,
#    the report's loudness and peak figures within 0.001 dB or LU, a tenth of a step of its last
#    printed digit); clear errors; names outside ASCII; and Ctrl-C removing the unfinished file.
render="$build/tools/render/korvel-render.exe"
check "korvel-render.exe imports only Windows' DLLs" korvel_check_windows_imports "$render"

render_cross_platform() {
    (cd "$scratch" &&
     "$linux/tools/render/korvel-render" demo.wav -o linux-render.wav --bits 32f "${params[@]}" --json -q >linux-render.json &&
     wine "$render" demo.wav -o windows-render.wav --bits 32f "${params[@]}" --json -q >windows-render.json &&
     python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" linux-render.wav windows-render.wav 1e-6 &&
     python3 "$KORVEL_ROOT/tests/windows/compare_reports.py" linux-render.json windows-render.json 0.001)
}
check "Linux and Windows korvel-render agree (output, report)" render_cross_platform

# expect_failure STATUS MESSAGE ARGS...: korvel-render.exe ends with STATUS, says MESSAGE on
# stderr and writes no output.
expect_failure() {
    local status="$1" message="$2"; shift 2
    local actual=0
    wine "$render" "$@" -q >/dev/null 2>"$scratch/errors.txt" || actual=$?
    echo "status $actual: $(tr -d '\r' <"$scratch/errors.txt")"
    [[ "$actual" == "$status" ]] && grep -qF "$message" "$scratch/errors.txt" && ! compgen -G "$scratch/unwritten.*" >/dev/null
}
render_errors() {
    (cd "$scratch" &&
     expect_failure 2 "korvel-render: unknown option --no-such-flag" demo.wav -o unwritten.wav --no-such-flag &&
     expect_failure 2 "korvel-render: missing.wav: cannot open: No such file or directory" missing.wav -o unwritten.wav &&
     expect_failure 2 "korvel-render: demo.wav: cannot write flac files: this build has no codec for them" \
         demo.wav -o unwritten.flac)
}
check "korvel-render.exe: a bad flag, a missing input, FLAC (no codec in this build)" render_errors

# Read from and written to names in German and Japanese, through Windows' UTF-16 file names,
# replacing a file of that name: the same samples as from demo.wav (the files' bytes differ in
# the date of their PEAK chunk).
render_unicode_names() {
    (cd "$scratch" &&
     cp demo.wav "Eingang-äöü-入力.wav" && cp demo.wav "Ausgabe-ß-出力.wav" &&
     wine "$render" "Eingang-äöü-入力.wav" -o "Ausgabe-ß-出力.wav" --bits 32f "${params[@]}" --json -q >unicode.json &&
     grep -qF '"output":"Ausgabe-ß-出力.wav"' unicode.json &&
     python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" windows-render.wav "Ausgabe-ß-出力.wav" 0)
}
check "korvel-render.exe: file names outside ASCII" render_unicode_names

# Wine passes SIGINT on as a Ctrl-C event. A two-minute input leaves ample time to interrupt
# the render while it writes its temporary file (open, and past its first 100 KiB); the exit
# status is STATUS_CONTROL_C_EXIT's low byte, and the file it was to replace stays as it was.
render_interrupted() {
    (cd "$scratch" &&
     python3 -c 'import sys, wave
r = wave.open(sys.argv[1]); w = wave.open(sys.argv[2], "wb"); w.setparams(r.getparams())
frames = r.readframes(r.getnframes()); [w.writeframes(frames) for _ in range(12)]; w.close()' demo.wav long.wav &&
     mkdir interrupted && cp demo.wav interrupted/long.wav &&
     { "$KORVEL_ROOT/scripts/windows/wine.sh" "$render" long.wav -o interrupted/long.wav -q & } &&
     local pid=$! status=0 &&
     writing() { find interrupted -name '.long.wav.korvel-*' -size +100k | grep .; } &&
     for _ in $(seq 120); do writing >/dev/null && break; sleep 0.5; done &&
     writing &&
     kill -INT "$pid" && { wait "$pid" || status=$?; } &&
     echo "interrupted: status $status, in the folder: $(ls -A interrupted | tr '\n' ' ')" &&
     [[ "$status" == 58 && "$(ls -A interrupted)" == long.wav ]] && cmp demo.wav interrupted/long.wav)
}
check "korvel-render.exe: Ctrl-C removes the unfinished file" render_interrupted

# 8. The installer, as CTest tests of the Windows tree (label wine, tests/windows/installer-tests.sh):
#    a silent install into a fresh prefix, the installed plug-in against the Linux one and
#    korvel-render.exe from its folder, the program-list entry, a downgrade and an upgrade over
#    it, and the uninstaller, which leaves the user's file and nothing else.
check "the installer and uninstaller" env KORVEL_LINUX_BUILD="$linux" \
    ctest --test-dir "$build" -L wine --output-on-failure

if ((${#failures[@]})); then
    printf 'Windows stage failed: %s\n' "${failures[@]}"
    exit 1
fi
echo "Windows stage: all passed"
