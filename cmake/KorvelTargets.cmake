# Helpers shared by the plug-in, the tests, the tools and the benchmarks.

set(KORVEL_WARNING_FLAGS -Wall -Wextra)
if(KORVEL_WERROR)
    list(APPEND KORVEL_WARNING_FLAGS -Werror)
endif()

# Arithmetic rounded operation by operation, as written: no multiply-adds made by the compiler,
# which would round differently where the processor always has them (AArch64).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(KORVEL_NO_CONTRACTION -ffp-contract=off)
endif()

# Warnings apply to Korvel's own files only; JUCE's module sources compile inside the same
# targets and are not ours to keep clean.
function(korvel_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${KORVEL_WARNING_FLAGS}")
endfunction()

# Links an executable against the plug-in's shared code library, which holds Korvel's code and
# the JUCE modules compiled once. The modules are private to that library, so their include
# paths and settings are borrowed from it.
function(korvel_use_core target)
    target_link_libraries(${target} PRIVATE Korvel)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Korvel,INCLUDE_DIRECTORIES>
        ${PROJECT_SOURCE_DIR}/source)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Korvel,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Korvel,COMPILE_OPTIONS>)
endfunction()

# Debian's JUCE decodes PNG and JPEG with the system's libraries but links them only on Linux;
# the Windows build links the static ones it was given itself.
function(korvel_link_image_libraries target)
    if(WIN32)
        find_package(PNG REQUIRED)
        find_package(JPEG REQUIRED)
        target_link_libraries(${target} PRIVATE PNG::PNG JPEG::JPEG)
    endif()
endfunction()
