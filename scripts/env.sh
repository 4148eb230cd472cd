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

# korvel_install_packages PACKAGE...: installs, with apt, those of the Debian packages that are
# not installed yet, and does nothing when all are there.
korvel_install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
    fi
}
