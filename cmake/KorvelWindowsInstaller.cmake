# The Windows release, both made from the built plug-in and korvel-render as they are:
#   cmake --build <build> --target korvel-installer   ->   <build>/Korvel-<version>-windows-x64-setup.exe
#     (the installer, made with NSIS)
#   cmake --build <build> --target korvel-zip         ->   <build>/Korvel-<version>-windows-x64.zip
#     (the portable copy: Korvel.vst3, korvel-render.exe, the licence and an install note)
# scripts/build-windows.sh builds both.
find_program(KORVEL_MAKENSIS makensis REQUIRED)
set(KORVEL_INSTALLER_SCRIPT "${PROJECT_SOURCE_DIR}/packaging/windows/Korvel.nsi")
set(KORVEL_INSTALLER_ICON "${PROJECT_SOURCE_DIR}/packaging/korvel.ico")
set(KORVEL_INSTALLER_FILES_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/KorvelInstallerFiles.cmake")

# The licence and the read-me of the program folder, with Windows' line ends.
set(KORVEL_INSTALLER_LICENSE "${CMAKE_BINARY_DIR}/installer/LICENSE.txt")
set(KORVEL_INSTALLER_README "${CMAKE_BINARY_DIR}/installer/README.txt")
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${KORVEL_INSTALLER_LICENSE}" @ONLY NEWLINE_STYLE CRLF)
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in" "${KORVEL_INSTALLER_README}" @ONLY NEWLINE_STYLE CRLF)
set(KORVEL_ZIP_NOTE "${CMAKE_BINARY_DIR}/installer/INSTALL.txt")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/INSTALL.txt.in" "${KORVEL_ZIP_NOTE}" @ONLY NEWLINE_STYLE CRLF)

get_target_property(KORVEL_PUBLISHER Korvel JUCE_COMPANY_NAME)
get_target_property(KORVEL_PUBLISHER_WEBSITE Korvel JUCE_COMPANY_WEBSITE)

# korvel_add_installer(TARGET OUTPUT <setup.exe> VERSION <x.y.z> BUNDLE <Korvel.vst3 folder>
#                      [DEPENDS <what makes the bundle>...])
# A target that makes an installer of that bundle and the built korvel-render, as that version.
function(korvel_add_installer target)
    cmake_parse_arguments(arg "" "OUTPUT;VERSION;BUNDLE" "DEPENDS" ${ARGN})
    set(bundleFiles "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.nsh")
    add_custom_command(OUTPUT "${arg_OUTPUT}"
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${arg_BUNDLE}" "-DOUTPUT=${bundleFiles}" -P "${KORVEL_INSTALLER_FILES_SCRIPT}"
        COMMAND "${KORVEL_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
            "-DVERSION=${arg_VERSION}" "-DPUBLISHER=${KORVEL_PUBLISHER}" "-DWEBSITE=${KORVEL_PUBLISHER_WEBSITE}"
            "-DBUNDLE_FILES=${bundleFiles}" "-DRENDER_EXE=$<TARGET_FILE:korvel-render>"
            "-DLICENSE_TXT=${KORVEL_INSTALLER_LICENSE}" "-DREADME_TXT=${KORVEL_INSTALLER_README}" "-DICON=${KORVEL_INSTALLER_ICON}"
            "-DOUTFILE=${arg_OUTPUT}" "${KORVEL_INSTALLER_SCRIPT}"
        DEPENDS ${arg_DEPENDS} korvel-render "${KORVEL_INSTALLER_SCRIPT}" "${KORVEL_INSTALLER_FILES_SCRIPT}"
            "${KORVEL_INSTALLER_LICENSE}" "${KORVEL_INSTALLER_README}" "${KORVEL_INSTALLER_ICON}"
        COMMENT "Making the Windows installer ${arg_OUTPUT}"
        VERBATIM)
    add_custom_target(${target} DEPENDS "${arg_OUTPUT}")
endfunction()

set(KORVEL_INSTALLER "${CMAKE_BINARY_DIR}/Korvel-${PROJECT_VERSION}-windows-x64-setup.exe")
korvel_add_installer(korvel-installer OUTPUT "${KORVEL_INSTALLER}" VERSION "${PROJECT_VERSION}"
    BUNDLE "${KORVEL_VST3_BUNDLE}" DEPENDS Korvel_VST3)

file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(zipFolderName "Korvel-${PROJECT_VERSION}-windows-x64")
set(zipFolder "${CMAKE_BINARY_DIR}/package/${zipFolderName}")
set(KORVEL_WINDOWS_ZIP "${CMAKE_BINARY_DIR}/${zipFolderName}.zip")
add_custom_command(OUTPUT "${KORVEL_WINDOWS_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${zipFolder}" "${KORVEL_WINDOWS_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${KORVEL_VST3_BUNDLE}" "${zipFolder}/Korvel.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:korvel-render> "${zipFolder}/"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KORVEL_INSTALLER_LICENSE}" "${zipFolder}/LICENSE.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KORVEL_ZIP_NOTE}" "${zipFolder}/INSTALL.txt"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${KORVEL_WINDOWS_ZIP}" --format=zip "${zipFolderName}"
    DEPENDS Korvel_VST3 korvel-render "${KORVEL_INSTALLER_LICENSE}" "${KORVEL_ZIP_NOTE}"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/package"
    COMMENT "Packing ${KORVEL_WINDOWS_ZIP}"
    VERBATIM)
add_custom_target(korvel-zip DEPENDS "${KORVEL_WINDOWS_ZIP}")
