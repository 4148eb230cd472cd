# What `cmake --install` puts where, and the Debian package made from it by CPack (configured
# with -DKORVEL_PACKAGE=ON):
#   cpack -G DEB   (in <build>)   ->   <build>/korvel_<version>_<architecture>.deb
# Plug-ins go to the folders hosts scan by default (/usr/lib/vst3, /usr/lib/lv2), whatever
# the install prefix.
set(KORVEL_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(KORVEL_PLUGIN_DIR "lib")

install(DIRECTORY "${KORVEL_VST3_BUNDLE}/" DESTINATION "${KORVEL_PLUGIN_DIR}/vst3/Korvel.vst3")
install(TARGETS korvel-render RUNTIME DESTINATION bin)

find_program(HELP2MAN help2man REQUIRED)
set(renderManPage "${CMAKE_CURRENT_BINARY_DIR}/korvel-render.1.gz")
# help2man runs the program itself; a cross-built one runs through the emulator, from a script of
# the same name.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(renderForHelp "${CMAKE_CURRENT_BINARY_DIR}/emulated/korvel-render")
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    file(GENERATE OUTPUT "${renderForHelp}"
        CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:korvel-render>\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
    set(renderForHelp "$<TARGET_FILE:korvel-render>")
endif()
add_custom_command(OUTPUT "${renderManPage}"
    COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name "loudness maximizer for audio files" --output korvel-render.1 "${renderForHelp}"
    COMMAND gzip -9nf korvel-render.1
    DEPENDS korvel-render
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Writing the korvel-render manual page from its --help"
    VERBATIM)
# The changelog's newest entry is the release project() names: its version must be this one, and
# its date gives the app's manual page its month.
file(STRINGS "${KORVEL_PACKAGING_DIR}/changelog" changelogLines)
list(GET changelogLines 0 newestEntry)
string(REPLACE "." "\\." versionPattern "${PROJECT_VERSION}")
if(NOT newestEntry MATCHES "^korvel \\(${versionPattern}\\) ")
    message(FATAL_ERROR "packaging/changelog must begin with an entry for ${PROJECT_VERSION}, the version project() names: ${newestEntry}")
endif()
list(FILTER changelogLines INCLUDE REGEX "^ -- ")
list(GET changelogLines 0 newestTrailer)
if(NOT newestTrailer MATCHES ", [0-9]+ ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "packaging/changelog: no date in its newest entry's last line: ${newestTrailer}")
endif()
set(months Jan January Feb February Mar March Apr April May May Jun June Jul July Aug August Sep September
    Oct October Nov November Dec December)
list(FIND months "${CMAKE_MATCH_1}" month)
math(EXPR month "${month} + 1")
list(GET months ${month} KORVEL_RELEASE_MONTH)
string(APPEND KORVEL_RELEASE_MONTH " ${CMAKE_MATCH_2}")
configure_file("${KORVEL_PACKAGING_DIR}/korvel.1.in" "${CMAKE_CURRENT_BINARY_DIR}/korvel.1" @ONLY)

# Debian keeps manual pages and changelogs compressed, without time stamps.
function(korvel_gzipped file out)
    get_filename_component(name "${file}" NAME)
    set(gz "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz")
    add_custom_command(OUTPUT "${gz}"
        COMMAND gzip -9nc "${file}" > "${gz}"
        DEPENDS "${file}")
    set(${out} "${gz}" PARENT_SCOPE)
endfunction()
korvel_gzipped("${KORVEL_PACKAGING_DIR}/changelog" changelog)
korvel_gzipped("${CMAKE_CURRENT_BINARY_DIR}/korvel.1" appManPage)
add_custom_target(korvel-docs ALL DEPENDS "${renderManPage}" "${changelog}" "${appManPage}")
install(FILES "${renderManPage}" DESTINATION share/man/man1)
install(FILES "${KORVEL_PACKAGING_DIR}/copyright" "${changelog}" DESTINATION share/doc/korvel)

if(KORVEL_EXTRA_FORMATS)
    install(DIRECTORY "$<TARGET_FILE_DIR:Korvel_LV2>/" DESTINATION "${KORVEL_PLUGIN_DIR}/lv2/Korvel.lv2")
    install(TARGETS Korvel_Standalone RUNTIME DESTINATION bin)
    install(FILES "${KORVEL_PACKAGING_DIR}/korvel.desktop" DESTINATION share/applications)
    install(FILES "${KORVEL_PACKAGING_DIR}/korvel.png" DESTINATION share/icons/hicolor/256x256/apps)
    install(FILES "${appManPage}" DESTINATION share/man/man1)
endif()

# The plug-in modules are installed as folders, which CPack's own stripping does not reach. The
# strip program is the toolchain's, which knows the modules' architecture.
install(CODE "set(KORVEL_STRIP \"${CMAKE_STRIP}\")")
install(CODE [[
    file(GLOB_RECURSE modules "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/*.so")
    foreach(module IN LISTS modules)
        execute_process(COMMAND "${KORVEL_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${module}")
    endforeach()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian's name for the architecture built for: arm64 when cross-built for 64-bit ARM, else the
# build machine's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(KORVEL_DEB "${CMAKE_BINARY_DIR}/korvel_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb")
set(CPACK_PACKAGE_CONTACT "Korvel Audio <dev@korvel.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvel.example.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
# CPack indents the lines after the first and turns the empty line into a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "loudness maximizer: VST3 and LV2 plug-ins, app and file renderer
Korvel raises a track by up to 20 dB and holds its sample peaks at full
scale, with a 32-band limiter, a 2:1 stage and a soft ceiling, in double
precision with no look-ahead and no latency; true peaks between the samples
can go over it, and korvel-render masters to a true-peak ceiling. Channel
link, mid/side, a safe mode and a level-matched monitor mode complete the
controls.

This package holds the VST3 and LV2 plug-ins, the standalone app korvel
(ALSA or JACK) and korvel-render, which runs the same processor over WAV,
AIFF and FLAC files and reports their loudness.")
include(CPack)

# The package as a user meets it, CTest tests labelled package: made by CPack, lintian, then
# installed, used and removed in a clean Debian 12 root (tests/package/test-package.sh, as root).
add_test(NAME Package.Made COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
add_test(NAME Package.LintianFindsNoErrors COMMAND lintian --fail-on error --tag-display-limit 0 "${KORVEL_DEB}")
add_test(NAME Package.InstallsWorksAndRemovesCleanlyInACleanRoot
    COMMAND "${PROJECT_SOURCE_DIR}/tests/package/test-package.sh" "${KORVEL_DEB}")
set_tests_properties(Package.Made PROPERTIES LABELS package FIXTURES_SETUP KorvelDeb)
set_tests_properties(Package.LintianFindsNoErrors Package.InstallsWorksAndRemovesCleanlyInACleanRoot PROPERTIES
    LABELS package FIXTURES_REQUIRED KorvelDeb ENVIRONMENT "KORVEL_VERSION=${PROJECT_VERSION}")
