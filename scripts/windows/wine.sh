#!/usr/bin/env bash
# Runs a Windows program under Wine: wine.sh PROGRAM.exe [ARGS...]
# Each test stage gives its runs a prefix of their own through WINEPREFIX; without one, a
# prefix next to the program is used. The first run in a new prefix sets it up.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"
source "$KORVEL_ROOT/scripts/windows/env.sh"
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "$1")" && pwd)/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec "$KORVEL_WINE" "$@"
