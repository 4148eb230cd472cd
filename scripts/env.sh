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

# What the scripts and builds make once per machine and keep outside every clone (the clean
# Debian root, the static Windows libraries, the rewritten pictures).
korvel_cache="${XDG_CACHE_HOME:-$HOME/.cache}/korvel"

# The virtual display the tests run on: large enough for the editor at a display scale of 2.
korvel_virtual_display=(xvfb-run -a -s "-screen 0 2560x1600x24")

# korvel_configure BUILD_DIR [cmake args...]
korvel_configure() {
    local dir="$1"; shift
    cmake -S "$KORVEL_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DKORVEL_PICTURE_CACHE="$korvel_cache/pictures" "$@" >/dev/null
}

# korvel_package_installed PACKAGE ARCH: whether PACKAGE is installed for ARCH or for all
# architectures. On a machine with a second architecture (i386 for Wine or games, arm64 for cross
# builds) dpkg lists a package once per architecture, so each line is looked at.
korvel_package_installed() {
    dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$1" 2>/dev/null | grep -qx "installed \($2\|all\)"
}

# korvel_install_packages PACKAGE...: installs, with apt, those of the Debian packages that are
# not installed yet, and does nothing when all are there. A package is for this machine's
# architecture, or for another when named NAME:ARCH (libebur128-dev:arm64).
korvel_install_packages() {
    local missing=() p native
    native="$(dpkg --print-architecture)"
    for p in "$@"; do
        if [[ "$p" == *:* ]]; then
            korvel_package_installed "${p%%:*}" "${p#*:}" || missing+=("$p")
        else
            korvel_package_installed "$p" "$native" || missing+=("$p")
        fi
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
    fi
}

# korvel_debian_mirror: the Debian mirror apt uses on this machine (its first source, in either
# of apt's formats), or Debian's own when there is none.
korvel_debian_mirror() {
    local file mirror=""
    for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] || continue
        mirror="$(awk '/^URIs:/ { print $2; exit } /^deb / { print ($2 ~ /^\[/ ? $3 : $2); exit }' "$file")"
        [[ -n "$mirror" ]] && break
    done
    echo "${mirror:-http://deb.debian.org/debian}"
}
