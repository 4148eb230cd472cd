# Cross-builds Korvel for 64-bit Windows with Debian's mingw-w64 (posix threads), against Debian's
# JUCE modules and the static Windows libraries that scripts/windows/deps.sh builds into
# KORVEL_MINGW_PREFIX (libpng, libjpeg, libsndfile, libebur128, SLEEF, Google Test and Benchmark).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT KORVEL_MINGW_PREFIX)
    set(KORVEL_MINGW_PREFIX "$ENV{KORVEL_MINGW_PREFIX}")
endif()
# Passed on to the compiler checks that try_compile runs with this file.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVEL_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${KORVEL_MINGW_PREFIX})
set(CMAKE_PREFIX_PATH ${KORVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the Windows libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVEL_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Self-contained binaries: the C++ runtime, libgcc and winpthread linked in, so a plug-in or a
# program needs no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests and tools built here run under Wine (see scripts/windows/wine.sh).
get_filename_component(KORVEL_WINE_RUNNER "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KORVEL_WINE_RUNNER}")

# mingw-w64 ships zlib both as an import library and as a static one: take the static one.
set(ZLIB_LIBRARY /usr/${triple}/lib/libz.a CACHE FILEPATH "zlib for Windows, static")
set(ZLIB_INCLUDE_DIR /usr/${triple}/include CACHE PATH "zlib's headers for Windows")

# Release binaries ship without symbols (the plug-in is several times smaller).
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()
