#!/usr/bin/env bash
# Starts three loopback HTTPS update servers for the Windows update-check test, runs a command
# with their addresses in the environment, and stops them:
#   update-servers.sh SCRATCH_DIR COMMAND [ARGS...]
# Runs inside tests/update/with-test-ca.sh, which provides the certificates: servers answering
# 202 and 200 with the trusted one, and one answering 202 with a certificate nobody trusts.
# The addresses name localhost: Wine matches a certificate against DNS names, not IP addresses.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$1"; shift

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

# start NAME STATUS CERT KEY: exports KORVEL_TEST_SERVER_<NAME> and ..._LOG.
start() {
    local name="$1" status="$2" cert="$3" key="$4"
    local port="$scratch/$name.port" log="$scratch/$name.log"
    rm -f "$port" "$log"
    python3 "$root/tests/update/update_server.py" "$cert" "$key" "$status" "$port" "$log" &
    pids+=($!)
    for _ in $(seq 500); do [[ -s "$port" ]] && break; sleep 0.01; done
    [[ -s "$port" ]] || { echo "the $name server did not start" >&2; return 1; }
    export "KORVEL_TEST_SERVER_$name=https://localhost:$(cat "$port")" "KORVEL_TEST_SERVER_${name}_LOG=$log"
}

start 202 202 "$KORVEL_TEST_CERT" "$KORVEL_TEST_KEY"
start 200 200 "$KORVEL_TEST_CERT" "$KORVEL_TEST_KEY"
start UNTRUSTED 202 "$KORVEL_TEST_UNTRUSTED_CERT" "$KORVEL_TEST_UNTRUSTED_KEY"

"$@"
