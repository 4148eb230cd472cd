#!/usr/bin/env bash
# The Windows installer under Wine, one case per call:
#   installer-tests.sh build|install|plugin|render|program-list|upgrade|uninstall
# tests/windows/CMakeLists.txt runs the cases as CTest tests, in this order, on one Wine prefix
# that "install" makes afresh and "uninstall" empties again. It passes, in the environment:
#   KORVEL_ROOT, KORVEL_BUILD         the sources and the Windows build tree
#   KORVEL_SETUP, KORVEL_VERSION      the installer and its version
#   KORVEL_OLDER_SETUP, KORVEL_OLDER_VERSION, KORVEL_OLDER_EXTRA
#                                     an installer of a lower version, whose bundle held one file
#                                     (KORVEL_OLDER_EXTRA) that today's does not
#   KORVEL_BUNDLE, KORVEL_RENDER      the built Korvel.vst3 and korvel-render.exe
#   KORVEL_HOST, KORVEL_PUBLISHER     the Windows VST3 test host; the publisher the entry names
#   KORVEL_INSTALLER_RUN              a folder for the prefix and the cases' files
# and the Linux build (KORVEL_LINUX_BUILD, the Debug tree of scripts/test.sh) for the audio.
set -euo pipefail

run="$KORVEL_INSTALLER_RUN"
export WINEPREFIX="$run/wineprefix" WINEDEBUG=-all
# winemenubuilder would turn the Start-menu shortcut into menu entries in the Linux $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
drive="$WINEPREFIX/drive_c"
program="$drive/Program Files/Korvel"
bundle="$drive/Program Files/Common Files/VST3/Korvel.vst3"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/korvel-render command prompt.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel'
users_file="$program/my notes.txt"

# Runs a Windows program, then waits for Wine to finish: an uninstaller returns at once and
# goes on from a copy of itself, and Wine writes the registry to the prefix's files when it stops.
wine_and_wait() {
    "$KORVEL_ROOT/scripts/windows/wine.sh" "$@"
    wineserver -w
}
snapshot() { python3 "$KORVEL_ROOT/tests/windows/prefix_snapshot.py" "$WINEPREFIX" >"$run/$1.txt"; }
# registry_value NAME: a value of the program-list entry, as Windows' reg tool reads it.
registry_value() {
    "$KORVEL_ROOT/scripts/windows/wine.sh" reg query "$uninstall_key" /v "$1" | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
fail() { echo "$*" >&2; exit 1; }

# A file of the user's own in the program folder, which neither an upgrade nor the uninstaller
# may touch.
leave_users_file() { echo "presets I keep next to korvel-render" >"$users_file"; }
users_file_kept() { [[ "$(cat "$users_file")" == "presets I keep next to korvel-render" ]] || fail "the user's file is gone or changed"; }

# Korvel as built is what is installed: the bundle, file for file, and korvel-render.exe.
installed_as_built() {
    diff -r "$KORVEL_BUNDLE" "$bundle" || fail "the installed bundle differs from the built one"
    cmp "$KORVEL_RENDER" "$program/korvel-render.exe"
}

case "$1" in
build)
    # Both installers, up to date with the build, 64-bit Windows programs.
    cmake --build "$KORVEL_BUILD" --target korvel-installer korvel_older_installer
    for setup in "$KORVEL_SETUP" "$KORVEL_OLDER_SETUP"; do
        x86_64-w64-mingw32-objdump -f "$setup" | grep -q 'file format pei-x86-64' || fail "$setup is not a 64-bit Windows program"
        echo "$(basename "$setup"): $(stat -c %s "$setup") bytes"
    done
    ;;

install)
    if [[ -d "$run" ]]; then WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; fi
    rm -rf "$run"
    mkdir -p "$run"
    wine_and_wait wineboot -i
    snapshot fresh
    wine_and_wait "$KORVEL_SETUP" /S
    snapshot installed
    installed_as_built
    # The program folder holds the licence, the read-me, the icon and the uninstaller next to
    # korvel-render.exe; the shortcut opens a command prompt there.
    [[ "$(cd "$program" && LC_ALL=C ls | tr '\n' ' ')" == "LICENSE.txt README.txt korvel-render.exe korvel.ico uninstall.exe " ]] ||
        fail "the program folder holds: $(ls "$program")"
    grep -q "GNU GENERAL PUBLIC LICENSE" "$program/LICENSE.txt"
    strings "$shortcut" | grep -qx 'C:\\windows\\system32\\cmd.exe' || fail "the shortcut does not start cmd.exe"
    strings -el "$shortcut" | grep -qx 'C:\\Program Files\\Korvel' || fail "the shortcut does not open the program folder"
    # Everything new in the prefix is in those three places or the program-list entry.
    made="$(diff "$run/fresh.txt" "$run/installed.txt" | sed -n 's/^> //p' | grep -v \
        -e '^folder Program Files/Common Files/VST3' -e '^file Program Files/Common Files/VST3/Korvel.vst3/' \
        -e '^folder Program Files/Korvel$' -e '^file Program Files/Korvel/' \
        -e '^file ProgramData/Microsoft/Windows/Start Menu/Programs/korvel-render command prompt.lnk ' \
        -e '^key system.reg \[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Korvel\] ' || true)"
    [[ -z "$made" ]] || fail "the installer made more than its files, its shortcut and its entry: $made"
    ;;

plugin)
    # The installed bundle in the test host, as a DAW loads it from the VST3 folder (JUCE 7 opens
    # the module inside), against the Linux plug-in: the same output within 1e-6, as the Windows
    # stage allows between the two builds.
    linux_env="${KORVEL_LINUX_BUILD:?the Linux Debug build of scripts/test.sh, for its VST3 test host and korvel-render}/korvel-build.env"
    params=(--param dbMaximize=0.75 --param dbRelease=0.3 --param dbSoftclip=0.4 --param dbSafe_mode=1)
    cd "$run"
    "$(source "$linux_env" && echo "$KORVEL_RENDER")" --make-demo demo.wav >/dev/null
    "$(source "$linux_env" && echo "$KORVEL_TEST_HOST")" --process demo.wav linux.wav --block 512 "${params[@]}"
    KORVEL_VST3='C:\Program Files\Common Files\VST3\Korvel.vst3\Contents\x86_64-win\Korvel.vst3' \
        "$KORVEL_ROOT/scripts/windows/wine.sh" "$KORVEL_HOST" --process demo.wav installed.wav --block 512 "${params[@]}"
    python3 "$KORVEL_ROOT/tests/windows/compare_wav.py" linux.wav installed.wav 1e-6
    ;;

render)
    # korvel-render.exe started in its folder, as the shortcut's command prompt does.
    cd "$program"
    "$KORVEL_ROOT/scripts/windows/wine.sh" korvel-render.exe --help | tr -d '\r' >"$run/help.txt"
    head -n 1 "$run/help.txt"
    grep -q '^Usage: korvel-render IN... -o OUT' "$run/help.txt"
    ;;

program-list)
    [[ "$(registry_value DisplayName)" == Korvel ]] || fail "DisplayName: $(registry_value DisplayName)"
    [[ "$(registry_value DisplayVersion)" == "$KORVEL_VERSION" ]] || fail "DisplayVersion: $(registry_value DisplayVersion)"
    [[ "$(registry_value Publisher)" == "$KORVEL_PUBLISHER" ]] || fail "Publisher: $(registry_value Publisher)"
    [[ "$(registry_value UninstallString)" == '"C:\Program Files\Korvel\uninstall.exe"' ]] || fail "UninstallString: $(registry_value UninstallString)"
    [[ -f "$program/uninstall.exe" ]]
    [[ "$(registry_value DisplayIcon)" == 'C:\Program Files\Korvel\korvel.ico' ]] || fail "DisplayIcon: $(registry_value DisplayIcon)"
    cmp "$KORVEL_ROOT/packaging/korvel.ico" "$program/korvel.ico"
    # The size Windows shows is that of the installed files, in KiB (within 5 %).
    estimated=$(($(registry_value EstimatedSize)))
    installed=$((($(find "$program" "$bundle" -type f -printf '%s + ') 0) / 1024))
    echo "EstimatedSize ${estimated} KiB, installed files ${installed} KiB"
    ((estimated * 100 >= installed * 95 && estimated * 100 <= installed * 105)) || fail "EstimatedSize is off"
    ;;

upgrade)
    # Over today's version an older one, into another folder (/D=), then today's again with no
    # folder given (it goes where the older one is), and once more into the first folder: each
    # replaces the one before wherever it is, with nothing of it left (the older bundle's own
    # file goes too), and the user's file stays.
    leave_users_file
    snapshot before-upgrade
    wine_and_wait "$KORVEL_OLDER_SETUP" /S '/D=C:\Studio\Korvel'
    [[ "$(registry_value DisplayVersion)" == "$KORVEL_OLDER_VERSION" ]] || fail "the older version did not install"
    [[ -f "$bundle/$KORVEL_OLDER_EXTRA" && -f "$drive/Studio/Korvel/korvel-render.exe" ]] || fail "the older version is not where it should be"
    [[ ! -e "$program/korvel-render.exe" ]] || fail "the older version left today's in place"
    wine_and_wait "$KORVEL_SETUP" /S
    [[ "$(registry_value InstallLocation)" == 'C:\Studio\Korvel' && -f "$drive/Studio/Korvel/korvel-render.exe" ]] ||
        fail "today's version did not go where the older one was"
    # /D= takes the rest of the command line, unquoted: Wine would quote one argument with a space.
    wine_and_wait "$KORVEL_SETUP" /S '/D=C:\Program' 'Files\Korvel'
    snapshot upgraded
    diff "$run/before-upgrade.txt" "$run/upgraded.txt" || fail "after the upgrade the prefix holds other things than before"
    installed_as_built
    users_file_kept
    ;;

uninstall)
    # Afterwards the prefix is as fresh as before the install, but for the user's file and the
    # folder that keeps it; nothing else, on disk or in the registry.
    leave_users_file
    wine_and_wait 'C:\Program Files\Korvel\uninstall.exe' /S
    snapshot uninstalled
    users_file_kept
    { cat "$run/fresh.txt"; echo "folder Program Files/Korvel"; echo "file Program Files/Korvel/my notes.txt $(stat -c %s "$users_file")"; } |
        LC_ALL=C sort >"$run/expected.txt"
    LC_ALL=C sort "$run/uninstalled.txt" | diff "$run/expected.txt" - || fail "the uninstaller left the above (> lines) or took too much (<)"
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$run"
    ;;

*)
    fail "unknown case: $1"
    ;;
esac
