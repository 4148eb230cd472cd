#!/usr/bin/env bash
# Makes the clean Debian 12 root that the package test installs into, once per machine (from the
# Debian mirror apt uses here), and prints its path. It is never changed afterwards: each test
# run works in a throw-away copy.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"

cache="${KORVEL_ROOT_CACHE:-$korvel_cache}/debian12-root"
if [[ ! -f "$cache/.complete" ]]; then
    echo "bootstrapping a clean Debian 12 root in $cache (once per machine)" >&2
    rm -rf "$cache"
    mkdir -p "$(dirname "$cache")"
    debootstrap --variant=minbase --include=lilv-utils,man-db bookworm "$cache" "$(korvel_debian_mirror)" >/dev/null
    cp /etc/resolv.conf "$cache/etc/resolv.conf"
    touch "$cache/.complete"
fi
echo "$cache"
