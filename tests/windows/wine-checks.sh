#!/usr/bin/env bash
# The Windows build's checks under Wine, one case per call:
#   wine-checks.sh prefix|cleanup|cross-platform|face|language LOCALE TAG|update|render-imports|
#                  render-cross-platform|render-errors|render-unicode|render-interrupted|host-case NAME
# tests/windows/CMakeLists.txt runs them as CTest tests (label wine) on one Wine prefix that
# "prefix" makes and "cleanup" removes, or on the prefix WINEPREFIX names. It passes, in the
# environment:
#   KORVEL_ROOT                  the sources
#   KORVEL_WINE_RUN              a folder for the prefix and the cases' files
#   KORVEL_HOST, KORVEL_RENDER   the Windows VST3 test host and korvel-render.exe
#   KORVEL_WINDOWS_TESTS         the Windows platform tests (language, update check)
#   KORVEL_FACE_SHOT             where the Windows host tests left their picture of the face
#   KORVEL_LINUX_BUILD           a Linux build with tests (the Debug tree of scripts/test.sh): the
#                                Windows plug-in and renderer are compared with its own
set -euo pipefail

run="$KORVEL_WINE_RUN"
export WINEPREFIX="${WINEPREFIX:-$run/wineprefix}"
wine() { "$KORVEL_ROOT/scripts/windows/wine.sh" "$@"; }
fail() { echo "$*" >&2; exit 1; }

# The Linux build's artefacts: its korvel-render and its VST3 test host.
linux_env() {
    local env="${KORVEL_LINUX_BUILD:?the Linux Debug build of scripts/test.sh}/korvel-build.env"
    linux_render="$(source "$env" && echo "$KORVEL_RENDER")"
    linux_host="$(source "$env" && echo "$KORVEL_TEST_HOST")"
}
# Each case works in a folder of its own, next to the demo loop the prefix case made.
case_dir() { rm -rf "$run/$1" && mkdir -p "$run/$1" && cd "$run/$1"; }
params=(--param dbMaximize=0.75 --param dbRelease=0.3 --param dbSoftclip=0.4 --param dbSafe_mode=1 --param dbCH_link=0.6)

case "$1" in
prefix)
    cleanup() { WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; rm -rf "$run"; }
    cleanup
    mkdir -p "$run"
    wine wineboot -i
    linux_env
    "$linux_render" --make-demo "$run/demo.wav" >/dev/null
    ;;

cleanup)
    wineserver -k 2>/dev/null || true
    rm -rf "$run"
    ;;

cross-platform)
    # The same input, parameters and saved state through the Linux and the Windows plug-in. The
    # maths libraries differ, so the outputs agree within 1e-6, not bit for bit; the state saved
    # on one system restores on the other and saves again byte for byte.
    linux_env
    case_dir cross-platform
    "$linux_host" --process ../demo.wav linux.wav --block 512 "${params[@]}" --state-out linux.state
    wine "$KORVEL_HOST" --process ../demo.wav windows.wav --block 512 --state-in linux.state --state-out windows.state
    "$linux_host" --process ../demo.wav linux-again.wav --block 512 --state-in windows.state --state-out linux-again.state
    cmp linux.state windows.state
    cmp linux.state linux-again.state
    echo "saved state: $(stat -c %s linux.state) bytes, identical after Linux -> Windows -> Linux"
    cmp linux.wav linux-again.wav
    python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" linux.wav windows.wav 1e-6
    ;;

face)
    # The Windows editor's picture against the Linux editor's, taken the same way.
    linux_env
    case_dir face
    KORVEL_SCREENSHOT="$PWD/linux-face.png" "$linux_host" --gtest_filter='Vst3HostEditor.OpensAFixedSizeFaceInARealWindow' >/dev/null
    python3 "$KORVEL_ROOT/tests/windows/compare_faces.py" linux-face.png "$KORVEL_FACE_SHOT"
    ;;

language)
    # The user's language and the typeface under a Windows user locale (compiled into the run's
    # folder; the machine's locales are left alone).
    locale="$2" tag="$3"
    mkdir -p "$run/locales"
    localedef -i "${locale%%.*}" -f UTF-8 "$run/locales/$locale" 2>/dev/null || [[ -d "$run/locales/$locale" ]]
    env LOCPATH="$run/locales" LANG="$locale" LC_ALL="$locale" KORVEL_EXPECTED_LANGUAGE="$tag" \
        "$KORVEL_ROOT/scripts/windows/wine.sh" "$KORVEL_WINDOWS_TESTS" --gtest_filter='WindowsLanguage.*'
    ;;

update)
    # The update check through Windows' HTTPS client, against loopback servers whose throw-away
    # certificate authority is trusted only inside a private mount namespace.
    case_dir update
    "$KORVEL_ROOT/tests/update/with-test-ca.sh" "$KORVEL_ROOT/tests/windows/update-servers.sh" "$PWD" \
        "$KORVEL_ROOT/scripts/windows/wine.sh" "$KORVEL_WINDOWS_TESTS" --gtest_filter='WindowsUpdateCheck.*'
    ;;

render-imports)
    source "$KORVEL_ROOT/scripts/env.sh"
    source "$KORVEL_ROOT/scripts/windows/env.sh"
    korvel_check_windows_imports "$KORVEL_RENDER"
    ;;

render-cross-platform)
    # The demo through korvel-render.exe and the Linux korvel-render with the settings above: the
    # output within 1e-6, the report's loudness and peak figures within 0.001 dB or LU (a tenth of
    # a step of its last printed digit).
    linux_env
    case_dir render-cross-platform
    "$linux_render" ../demo.wav -o linux-render.wav --bits 32f "${params[@]}" --json -q >linux-render.json
    wine "$KORVEL_RENDER" ../demo.wav -o windows-render.wav --bits 32f "${params[@]}" --json -q >windows-render.json
    python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" linux-render.wav windows-render.wav 1e-6
    python3 "$KORVEL_ROOT/tests/windows/compare_reports.py" linux-render.json windows-render.json 0.001
    ;;

render-errors)
    # A bad flag, a missing input and FLAC (no codec in this build): each ends with status 2, says
    # why on stderr and writes no output.
    case_dir render-errors
    cp ../demo.wav .
    expect_failure() {
        local status="$1" message="$2"; shift 2
        local actual=0
        wine "$KORVEL_RENDER" "$@" -q >/dev/null 2>errors.txt || actual=$?
        echo "status $actual: $(tr -d '\r' <errors.txt)"
        [[ "$actual" == "$status" ]] && grep -qF "$message" errors.txt && ! compgen -G "unwritten.*" >/dev/null
    }
    expect_failure 2 "korvel-render: unknown option --no-such-flag" demo.wav -o unwritten.wav --no-such-flag
    expect_failure 2 "korvel-render: missing.wav: cannot open: No such file or directory" missing.wav -o unwritten.wav
    expect_failure 2 "korvel-render: demo.wav: cannot write flac files: this build has no codec for them" \
        demo.wav -o unwritten.flac
    ;;

render-unicode)
    # Read from and written to names in German and Japanese, through Windows' UTF-16 file names,
    # replacing a file of that name: the same samples as from demo.wav under its own name (the
    # files' bytes differ in the date of their PEAK chunk).
    case_dir render-unicode
    cp ../demo.wav demo.wav
    cp demo.wav "Eingang-äöü-入力.wav"
    cp demo.wav "Ausgabe-ß-出力.wav"
    wine "$KORVEL_RENDER" demo.wav -o plain.wav --bits 32f "${params[@]}" -q
    wine "$KORVEL_RENDER" "Eingang-äöü-入力.wav" -o "Ausgabe-ß-出力.wav" --bits 32f "${params[@]}" --json -q >unicode.json
    python3 -c 'import json, sys; assert json.load (open (sys.argv[1], encoding="utf-8"))["files"][0]["output"] == "Ausgabe-ß-出力.wav"' unicode.json
    python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" plain.wav "Ausgabe-ß-出力.wav" 0
    ;;

render-interrupted)
    # Wine passes SIGINT on as a Ctrl-C event. A two-minute input leaves ample time to interrupt
    # the render while it writes its temporary file (open, and past its first 100 KiB); the exit
    # status is STATUS_CONTROL_C_EXIT's low byte, and the file it was to replace stays as it was.
    case_dir render-interrupted
    python3 -c 'import sys, wave
r = wave.open(sys.argv[1]); w = wave.open(sys.argv[2], "wb"); w.setparams(r.getparams())
frames = r.readframes(r.getnframes()); [w.writeframes(frames) for _ in range(12)]; w.close()' ../demo.wav long.wav
    mkdir interrupted
    cp ../demo.wav interrupted/long.wav
    "$KORVEL_ROOT/scripts/windows/wine.sh" "$KORVEL_RENDER" long.wav -o interrupted/long.wav -q &
    pid=$! status=0
    writing() { find interrupted -name '.long.wav.korvel-*' -size +100k | grep -q .; }
    for _ in $(seq 120); do writing && break; sleep 0.5; done
    writing || fail "the render never wrote its temporary file"
    kill -INT "$pid"
    wait "$pid" || status=$?
    echo "interrupted: status $status, in the folder: $(ls -A interrupted | tr '\n' ' ')"
    [[ "$status" == 58 && "$(ls -A interrupted)" == long.wav ]] || fail "the interrupted render left the folder changed"
    cmp ../demo.wav interrupted/long.wav
    ;;

host-case)
    # One case of the VST3 test host on its own: it must be there, and pass.
    output="$(wine "$KORVEL_HOST" --gtest_filter="$2")" || { echo "$output"; fail "the case failed"; }
    echo "$output"
    grep -qF '[  PASSED  ] 1 test.' <<<"$output" || fail "no case named $2"
    ;;

*)
    fail "unknown case: $1"
    ;;
esac
