# Writes a bundle's files and folders as an NSIS macro, so the installer copies and the uninstaller
# deletes the very files the build made:
#   cmake -DBUNDLE=<Korvel.vst3 folder> -DOUTPUT=<file.nsh> -P KorvelInstallerFiles.cmake
# The macro takes the file and folder operations and the bundle's place on Windows; folders come
# deepest first, so each is empty by the time it is removed.
get_filename_component(BUNDLE "${BUNDLE}" REALPATH)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${BUNDLE}" "${BUNDLE}/*")
list(SORT entries)
set(files "")
set(folders "")
foreach(entry IN LISTS entries)
    string(REPLACE "/" "\\" windowsPath "${entry}")
    if(IS_DIRECTORY "${BUNDLE}/${entry}")
        list(PREPEND folders "  !insertmacro \${FOLDER} \"\${ROOT}\\${windowsPath}\"\n")
    else()
        get_filename_component(name "${entry}" NAME)
        get_filename_component(dir "${entry}" DIRECTORY)
        if(dir)
            string(REPLACE "/" "\\" dir "\\${dir}")
        endif()
        string(APPEND files "  !insertmacro \${FILE} \"\${ROOT}${dir}\" \"${name}\" \"${BUNDLE}/${entry}\"\n")
    endif()
endforeach()
if(NOT files)
    message(FATAL_ERROR "no files in ${BUNDLE}")
endif()
string(JOIN "" folders ${folders})
file(WRITE "${OUTPUT}" "; The files of ${BUNDLE}, written by KorvelInstallerFiles.cmake.\n"
    "!macro KorvelBundle FILE FOLDER ROOT\n${files}${folders}  !insertmacro \${FOLDER} \"\${ROOT}\"\n!macroend\n")
