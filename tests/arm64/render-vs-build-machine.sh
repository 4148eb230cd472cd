#!/usr/bin/env bash
# The same file and settings through the arm64 korvel-render (under the emulator) and the build
# machine's: the engines' maths libraries differ, so the outputs agree within 1e-6 and the
# reports' loudness and peak figures within 0.001 dB or LU, not bit for bit; the preset each
# saves is the same, and each restores the other's and saves it again byte for byte.
#   render-vs-build-machine.sh BUILD_MACHINE_TREE ARM64_RENDER EMULATOR...
# KORVEL_TESTS_DIR is the source tree's tests folder (the programme and the comparison scripts).
set -euo pipefail

native="$([[ -f "$1/korvel-build.env" ]] && source "$1/korvel-build.env" && echo "$KORVEL_RENDER")" || true
if [[ ! -x "$native" ]]; then
    echo "no build machine's korvel-render in the tree '$1' (configure with -DKORVEL_X86_BUILD=...)"
    exit 1
fi
arm="$(realpath "$2")"; shift 2
emulator=("$@")
compare="$KORVEL_TESTS_DIR/windows"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

native_render() { "$native" "$@"; }
arm_render() { "${emulator[@]}" "$arm" "$@"; }

python3 "$KORVEL_TESTS_DIR/arm64/make_programme.py" demo.wav

# Each case: a name, then the settings.
cases=(
    "safe:--param dbMaximize=0.75 --param dbRelease=0.3 --param dbSoftclip=0.4 --param dbSafe_mode=1 --param dbCH_link=0.6"
    "mid-side:--param dbMaximize=0.9 --param dbRelease=0.05 --param dbSoftknee=0.8 --ms"
)
status=0
for c in "${cases[@]}"; do
    name="${c%%:*}"
    read -ra settings <<<"${c#*:}"
    echo "--- $name"
    for system in native arm; do
        "${system}_render" demo.wav -o "$system.wav" --bits 32f "${settings[@]}" --json -q \
            --save-preset "$system.vstpreset" >"$system.json"
    done
    # Each restores the other's preset: the same sound as from its own, the same preset again.
    native_render demo.wav -o native-from-arm.wav --bits 32f --state arm.vstpreset -q --save-preset native-from-arm.vstpreset
    arm_render demo.wav -o arm-from-native.wav --bits 32f --state native.vstpreset -q --save-preset arm-from-native.vstpreset

    python3 "$compare/compare_wav.py" native.wav arm.wav 1e-6 &&
    python3 "$compare/compare_reports.py" native.json arm.json 0.001 &&
    cmp native.vstpreset arm.vstpreset &&
    cmp native.vstpreset arm-from-native.vstpreset &&
    cmp native.vstpreset native-from-arm.vstpreset &&
    python3 "$compare/compare_wav.py" native.wav native-from-arm.wav 0 &&
    python3 "$compare/compare_wav.py" arm.wav arm-from-native.wav 0 &&
    echo "presets: $(stat -c %s native.vstpreset) bytes, the same from either and after either restored the other's" ||
    { echo "FAILED: $name"; status=1; }
done
exit $status
