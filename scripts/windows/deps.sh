#!/usr/bin/env bash
# Installs what the Windows cross build and its tests under Wine need: Debian's packages (the
# lists tools and windows of scripts/packages.sh), then the static Windows libraries Debian does
# not ship, built from Debian's own source packages into a cache outside the clone, once per
# machine (see korvel_mingw_prefix).
# Idempotent: a finished cache is left alone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"
source "$KORVEL_ROOT/scripts/windows/env.sh"

"$KORVEL_ROOT/scripts/install-deps.sh" tools windows

# --- The libraries' recipe: everything from here on names the cache folder (korvel_mingw_prefix).
prefix="$(korvel_mingw_prefix)"
[[ -f "$prefix/.complete" ]] && exit 0

echo "Building the static Windows libraries into $prefix (once per machine)"
work="$(dirname "$prefix")/work-$$"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src" "$work/build" "$prefix"
trap 'rm -rf "$work"' EXIT

# Debian's source packages, through apt with a sources list of our own, so /etc/apt is untouched.
# SLEEF comes from unstable: the tarball of bookworm's (3.5.1) is missing from the mirror these
# machines use.
mirror="$(korvel_debian_mirror)"
for release in bookworm sid; do
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $release main"
done >"$work/apt/sources.list"
apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User=root)
apt-get "${apt_private[@]}" update -qq
# Upstream's tarballs are all the builds below use; a mirror that lacks one of Debian's patch
# tarballs (it happens) must not stop us, so each package is fetched on its own and checked.
for source in libpng1.6/bookworm libjpeg-turbo/bookworm libsndfile/bookworm libebur128/bookworm benchmark/bookworm sleef/sid; do
  package="${source%/*}"
  (cd "$work/src" && apt-get "${apt_private[@]}" source -qq --download-only "$source" >/dev/null 2>&1 || true)
  tarball="$(ls "$work/src"/*.orig.tar.* 2>/dev/null | grep -F "/${package}_" || true)"
  [[ -n "$tarball" ]] || { echo "could not fetch the source of $package" >&2; exit 1; }
  tar -xf "$tarball" -C "$work/src"
done

export KORVEL_MINGW_PREFIX="$prefix"
toolchain="$KORVEL_ROOT/cmake/mingw-w64-x86_64.cmake"

# build_lib SOURCE_DIR [cmake args...]: configure, build and install one static library.
build_lib() {
  local src="$1"; shift
  local dir="$work/build/$(basename "$src")"
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DBUILD_SHARED_LIBS=OFF "$@" >"$dir.log" 2>&1 || { tail -n 30 "$dir.log"; return 1; }
  cmake --build "$dir" -j "$KORVEL_JOBS" --target install >>"$dir.log" 2>&1 || { tail -n 30 "$dir.log"; return 1; }
}

build_lib "$work"/src/libpng-* -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_lib "$work"/src/libjpeg-turbo-* -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# The Windows jconfig.h leaves `boolean` to rpcndr.h once windows.h is in; JUCE includes the
# JPEG headers inside a namespace of its own, where that typedef must stay. JUCE's loader also
# reads the library's internal header.
sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
cp "$work"/src/libjpeg-turbo-*/jpegint.h "$prefix/include/"
build_lib "$work"/src/libsndfile-* -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF
build_lib "$work"/src/libebur128-* -DENABLE_INTERNAL_QUEUE_H=ON
build_lib /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
build_lib "$work"/src/benchmark-* -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF

# SLEEF, the vector maths of the AVX2 and AVX-512 kernels: its static libm alone. Its build runs
# small generator programs, so those are built natively first and handed to the cross build.
sleef="$(echo "$work"/src/*sleef-*)"
sleef_options=(-DSLEEF_BUILD_DFT=OFF -DSLEEF_BUILD_QUAD=OFF -DSLEEF_BUILD_GNUABI_LIBS=OFF -DSLEEF_BUILD_TESTS=OFF
               -DSLEEF_ENABLE_TLFLOAT=OFF -DSLEEF_DISABLE_OPENMP=ON -DSLEEF_DISABLE_SSE4=ON -DSLEEF_DISABLE_AVX=ON
               -DSLEEF_DISABLE_FMA4=ON)
sleef_native="$work/build/sleef-native"
{ cmake -S "$sleef" -B "$sleef_native" -G Ninja -DCMAKE_BUILD_TYPE=Release "${sleef_options[@]}" &&
  cmake --build "$sleef_native" -j "$KORVEL_JOBS" --target mkrename mkalias mkdisp addSuffix; } \
    >"$sleef_native.log" 2>&1 || { tail -n 30 "$sleef_native.log"; exit 1; }
build_lib "$sleef" "${sleef_options[@]}" -DNATIVE_BUILD_DIR="$sleef_native"

touch "$prefix/.complete"
echo "Windows libraries ready in $prefix"
