# Shared settings for the build and test scripts (sourced, not run).
KORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KORVEL_ROOT

# A compiler cache outside the clone, so a fresh clone on the same machine builds quickly.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$KORVEL_ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

KORVEL_JOBS="${KORVEL_JOBS:-$(nproc)}"

# korvel_configure BUILD_DIR [cmake args...]
korvel_configure() {
    local dir="$1"; shift
    cmake -S "$KORVEL_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}
