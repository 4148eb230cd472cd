#!/usr/bin/env bash
# Installs the Debian packages Korvel needs (scripts/packages.sh), for the purposes named:
#   scripts/install-deps.sh [tools] [linux] [package] [tests] [windows]
# With none named: all but windows, which is what scripts/test.sh needs (scripts/windows/deps.sh
# installs the Windows build's). Installs only what is missing, and does nothing when all is there.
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
korvel_install_packages "${packages[@]}"
