#!/usr/bin/env bash
# Fuzzes the saved-state reader for a bounded time: fuzz-state.sh ASAN_BUILD_DIR [SECONDS]
# (SECONDS: KORVEL_FUZZ_SECONDS, or 60). The ASan tree runs it as its CTest test StateFuzzing.
# The search starts from a fixed seed, so runs from the same corpus repeat each other and a failure
# can be reproduced; KORVEL_FUZZ_SEED=0 lets it pick its own seed for longer hunts.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
seconds="${2:-${KORVEL_FUZZ_SECONDS:-60}}"
fuzzer="$build/tests/fuzz/korvel_state_fuzzer"
[ -x "$fuzzer" ] || { echo "no fuzzer at $fuzzer (needs a clang address-sanitizer build)"; exit 1; }

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
cp -n "$root"/tests/fuzz/seeds/* "$corpus/" 2>/dev/null || true

log="$build/fuzz.log"
ASAN_OPTIONS="detect_leaks=1" "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -seed="${KORVEL_FUZZ_SEED:-1}" \
    -artifact_prefix="$build/fuzz-" "$corpus" >"$log" 2>&1 && rc=0 || rc=$?
grep -E '^#[0-9]+.*(DONE|pulse|NEW)' "$log" | tail -n 1 || true
grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$log" || true
if [ $rc -ne 0 ]; then
    tail -n 40 "$log"
    echo "the fuzzer found a failing input (see $build/fuzz-*)"
fi
exit $rc
