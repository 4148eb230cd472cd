#!/usr/bin/env bash
# Checks the Debian package as a user meets it:
#   KORVEL_VERSION=<its version> tests/package/test-package.sh PATH/korvel_<version>_<arch>.deb
# In a clean Debian 12 root it installs with dpkg -i (and apt-get install -f for its
# dependencies), lv2ls finds the LV2 plug-in, korvel-render --help and man korvel-render work,
# and dpkg -r removes every file it installed. CMake runs it as a CTest test of the package's
# tree (cmake/KorvelPackage.cmake), with the version.
#
# The clean root comes from debian-root.sh (made once per machine).
set -euo pipefail

deb="$(realpath "$1")"
version="${KORVEL_VERSION:?the version the package must install as}"

cache="$("$(dirname "${BASH_SOURCE[0]}")/debian-root.sh")"

work="$(mktemp -d /tmp/korvel-package-test.XXXXXX)"
cleanup() {
    for m in dev/pts dev proc; do umount "$work/root/$m" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cp -a "$cache" "$work/root"
cp "$deb" "$work/root/tmp/korvel.deb"
mount --bind /proc "$work/root/proc"
mount --bind /dev "$work/root/dev"
mount --bind /dev/pts "$work/root/dev/pts"

in_root() { chroot "$work/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "--- installing"
in_root dpkg -i /tmp/korvel.deb >/dev/null 2>&1 || true
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq --no-install-recommends >/dev/null'
in_root dpkg-query -W -f='${Status} ${Version}\n' korvel | grep -x >/dev/null "install ok installed $version"

echo "--- using"
in_root lv2ls | grep -x >/dev/null 'https://korvel.example.org/plugins/Korvel'
in_root korvel-render --help | grep >/dev/null '^Usage: korvel-render'
in_root sh -c 'MANPAGER=cat man korvel-render 2>/dev/null' | grep >/dev/null 'korvel-render - loudness maximizer for audio files'
in_root sh -c 'MANPAGER=cat man korvel 2>/dev/null' | grep >/dev/null 'korvel - loudness maximizer, standalone app'
test -f "$work/root/usr/lib/vst3/Korvel.vst3/Contents/x86_64-linux/Korvel.so"
test -x "$work/root/usr/bin/korvel"
test -f "$work/root/usr/share/applications/korvel.desktop"
test -f "$work/root/usr/share/icons/hicolor/256x256/apps/korvel.png"

echo "--- removing"
in_root dpkg-query -L korvel > "$work/installed"
in_root dpkg -r korvel >/dev/null
left=()
while read -r path; do
    # Folders the package shares with others (/usr/bin, /usr/lib/lv2 ...) stay if not empty.
    if [[ -e "$work/root$path" && ! -d "$work/root$path" ]] || [[ -d "$work/root$path" && "$path" == *Korvel* ]]; then
        left+=("$path")
    fi
done < "$work/installed"
if ((${#left[@]})); then
    printf 'left behind after dpkg -r: %s\n' "${left[@]}"
    exit 1
fi
echo "package test passed: $(wc -l < "$work/installed") paths installed and removed"
