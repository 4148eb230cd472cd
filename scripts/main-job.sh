#!/usr/bin/env bash
# The main job: makes a short demo loop (drums, bass and chords, stereo, 48 kHz), masters it
# with korvel-render to -14 LUFS under a -1 dB output ceiling, and prints the loudness report.
#   scripts/main-job.sh BUILD_DIR
# The demo and the result are left in BUILD_DIR/main-job/ for listening.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi

render="$(source "$1/korvel-build.env" && echo "$KORVEL_RENDER")"
if [[ ! -x "$render" ]]; then
  echo "main-job: $render not found; build the korvel-render target first" >&2
  exit 2
fi

out="$1/main-job"
mkdir -p "$out"

"$render" --make-demo "$out/demo.wav"
"$render" "$out/demo.wav" -o "$out/demo-mastered.wav" \
  --target-lufs -14 --output -1dB --release 300ms --softclip 20%
