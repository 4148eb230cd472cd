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

# The framework's settings of every program that compiles the JUCE modules (the plug-in's shared
# code and the VST3 test host): no web browser, splash screen or version banner, and no FLAC or Ogg
# Vorbis, whose copies Debian strips from the framework.
set(KORVEL_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)

# Warnings apply to Korvel's own files only; JUCE's module sources compile inside the same
# targets and are not ours to keep clean. Appended, so options set before or after (the
# kernels' instruction sets, their exact rounding) are kept whatever the order.
function(korvel_warnings)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${KORVEL_WARNING_FLAGS})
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
