# Every setting of Korvel's build, declared here and nowhere else (docs/building.md#build-options
# says what each does). The toolchain files keep their own cache variables.

option(KORVEL_BUILD_TESTS "Build the tests, the test host and the benchmarks" ON)
option(KORVEL_WERROR "Treat warnings in Korvel's own code as errors" OFF)
option(KORVEL_PACKAGE "Set up installing and the Debian package (manual pages, CPack)" OFF)
set(KORVEL_SANITIZE "" CACHE STRING "Sanitizer build: thread, address or empty")

# Link-time optimisation makes every link of the shared code slow and serial: a Release tree that
# also links many test programs (the 64-bit ARM one) can leave it out.
option(KORVEL_LTO "Link-time optimisation in Release builds" ON)

# The VST3 always; the LV2 plug-in and the standalone app wrap the same processor and editor.
# They are made for Linux; the Windows build is the VST3 alone.
if(WIN32)
    option(KORVEL_EXTRA_FORMATS "Build the LV2 plug-in and the standalone app next to the VST3" OFF)
else()
    option(KORVEL_EXTRA_FORMATS "Build the LV2 plug-in and the standalone app next to the VST3" ON)
endif()

# The update check: where it asks, where the update alert sends the user, and whether it is
# built at all (distributions and offline studios may want no network traffic from a plug-in).
option(KORVEL_UPDATE_CHECK "Ask the update server for a newer version when the editor opens" ON)
set(KORVEL_UPDATE_SERVER "https://update.korvel.example.org" CACHE STRING "Base address of the update server (https)")
set(KORVEL_WEBSITE "https://korvel.example.org" CACHE STRING "The web site the update alert opens")
if(NOT KORVEL_UPDATE_SERVER MATCHES "^https://")
    message(FATAL_ERROR "KORVEL_UPDATE_SERVER must be an https address")
endif()

# A folder that keeps the pictures each tree rewrites for embedding (cmake/deflate-png.py), for
# every tree and clone on the machine: the largest take seconds each. Empty: each tree makes its own.
set(KORVEL_PICTURE_CACHE "" CACHE PATH "Where rewritten pictures are kept for other trees and clones")

# The trees that others are compared with: a Windows tree's Linux one (tests/windows), a 64-bit
# ARM tree's build machine one (tests/arm64).
set(KORVEL_LINUX_BUILD "" CACHE PATH "A Linux build with tests, which the Windows build is compared with")
set(KORVEL_X86_BUILD "" CACHE PATH "A build machine's tree whose korvel-render the arm64 one is compared with")
