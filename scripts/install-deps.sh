#!/usr/bin/env bash
# Installs the Debian packages Korvel needs (scripts/packages.sh), for the purposes named:
#   scripts/install-deps.sh [tools] [linux] [package] [tests] [windows] [arm64]
# With none named: all but windows and arm64, which scripts/windows/deps.sh and
# scripts/build-arm64.sh install for their builds. Installs only what is missing, and does nothing when all is there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$KORVEL_ROOT/scripts/packages.sh"

purposes=("$@")
((${#purposes[@]})) || purposes=(tools linux package tests)
packages=()
for purpose in "${purposes[@]}"; do
    list="korvel_packages_${purpose}[@]"
    [[ -v "korvel_packages_${purpose}" ]] || { echo "install-deps: no such purpose: $purpose" >&2; exit 2; }
    packages+=("${!list}")
done
# The arm64 libraries install beside the native ones once dpkg knows the architecture.
if [[ " ${purposes[*]} " == *" arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
    apt-get update -qq
fi
korvel_install_packages "${packages[@]}"
