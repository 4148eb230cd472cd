# Cross-builds Korvel for 64-bit ARM Linux on a Debian machine of another architecture, with
# Debian's cross compiler and the arm64 builds of the libraries (dpkg multiarch, side by side with
# the machine's own). The JUCE package is the build machine's: its juceaide runs there as is.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

set(PKG_CONFIG_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/${triple}-pkg-config" CACHE FILEPATH "pkg-config for the arm64 libraries")
set(JUCE_ROOT "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake")

# Tests and the build's own helpers run under user-mode emulation, with the arm64 C library that
# the arm64 libraries brought (libc6:arm64) and its own loader. Not with -L /usr/aarch64-linux-gnu:
# the cross compiler's loader there is another build of glibc than that libc, and with the two
# mixed, a program hangs when it starts a thread or a child process.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
