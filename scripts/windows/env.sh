# Settings shared by the Windows scripts (sourced after scripts/env.sh).

# The static Windows libraries, built once per machine outside the clone. The folder's name
# carries the compiler's version and a digest of the recipe, so a changed recipe or compiler
# builds afresh next to the old one instead of reusing it.
korvel_mingw_prefix() {
    local compiler recipe
    compiler="$(x86_64-w64-mingw32-gcc-posix -dumpfullversion 2>/dev/null || echo none)"
    recipe="$(sed -n '/^# --- The libraries. recipe/,$p' "$KORVEL_ROOT/scripts/windows/deps.sh" | sha1sum | cut -c1-8)"
    echo "$korvel_cache/mingw-$compiler-$recipe"
}

KORVEL_JUCE_DIR="/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5"
KORVEL_WINE=/usr/lib/wine/wine64
KORVEL_WINE_DLLS=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

# korvel_configure_windows BUILD_DIR [cmake args...]: a cross build for 64-bit Windows.
korvel_configure_windows() {
    local dir="$1"; shift
    KORVEL_MINGW_PREFIX="$(korvel_mingw_prefix)"
    export KORVEL_MINGW_PREFIX
    # Libraries found in another cache folder stay in CMake's cache: start that afresh.
    if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -qxF "KORVEL_MINGW_PREFIX:UNINITIALIZED=$KORVEL_MINGW_PREFIX" "$dir/CMakeCache.txt"; then
        rm -f "$dir/CMakeCache.txt"
    fi
    korvel_configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$KORVEL_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DKORVEL_MINGW_PREFIX="$KORVEL_MINGW_PREFIX" -DJUCE_DIR="$KORVEL_JUCE_DIR" "$@"
}

# korvel_check_windows_imports FILE...: each Windows program or DLL imports only DLLs that come
# with Windows (Wine's own copies of them are the list), none of the compiler's runtime or of
# the libraries linked in.
korvel_check_windows_imports() {
    local file headers dll status=0
    for file in "$@"; do
        headers="$(x86_64-w64-mingw32-objdump -p "$file")" || return 1
        while read -r dll; do
            if [[ ! -e "$KORVEL_WINE_DLLS/${dll,,}" ]]; then
                echo "$file imports $dll, which is not part of Windows" >&2
                status=1
            fi
        done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
    done
    return "$status"
}
