#!/usr/bin/env bash
# Builds every target against the JUCE 8 installed at PREFIX, in a tree of its own (build/juce8,
# Debug, warnings as errors), and runs the engine, processor, editor and VST3 host tests there. JUCE 8
# is not a Debian package, so this is not part of the test command: run it whenever a change
# touches how Korvel uses JUCE. It fails unless the tree really is built with JUCE 8.0.12 (a
# missing or wrong PREFIX would otherwise fall back to Debian's JUCE 7 without a word).
#
#   scripts/check-juce8.sh PREFIX      PREFIX: where JUCE 8.0.12 was installed with its own CMake
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

expected=8.0.12
prefix="${1:?usage: scripts/check-juce8.sh PREFIX (a JUCE $expected install)}"
tree="$KORVEL_ROOT/build/juce8"

"$KORVEL_ROOT/scripts/install-deps.sh"
korvel_configure "$tree" -DCMAKE_BUILD_TYPE=Debug -DKORVEL_WERROR=ON -DCMAKE_PREFIX_PATH="$(realpath "$prefix")"
found="$(source "$tree/korvel-build.env" && echo "$KORVEL_JUCE_VERSION")"
if [[ "$found" != "$expected" ]]; then
    echo "check-juce8: $tree is configured with JUCE '${found:-none}', not $expected (is $prefix a JUCE $expected install?)" >&2
    exit 1
fi

cmake --build "$tree" -j "$KORVEL_JOBS"
"${korvel_virtual_display[@]}" ctest --test-dir "$tree" --output-on-failure -j "$KORVEL_JOBS" \
    -R '^(Engine|Processor|Parameters|Meters|SavedState|Vst3Host|EditorFace)'
echo "check-juce8: every target builds with JUCE $expected, and its engine, processor, editor and host tests pass"
