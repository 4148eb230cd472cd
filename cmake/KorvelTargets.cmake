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

# Link-time optimisation (KORVEL_LTO) in Release builds with GCC, for what ships: every such link
# optimises the whole framework again, and the compiler cache cannot keep it. The shared code is
# compiled for it; where the tests are built too it also keeps plain machine code (fat objects),
# which the test programs and tools link as it is, each in seconds.
set(KORVEL_LTO_ACTIVE OFF)
if(KORVEL_LTO AND CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(KORVEL_LTO_ACTIVE ON)
    set(KORVEL_LTO_OBJECT_FLAGS -flto)
    # The link's partitions compiled side by side, not one after another.
    set(KORVEL_LTO_LINK_FLAG -flto=auto)
    if(KORVEL_BUILD_TESTS)
        list(APPEND KORVEL_LTO_OBJECT_FLAGS -ffat-lto-objects)
        set(KORVEL_PLAIN_LINK_FLAG -fno-lto)
    endif()
endif()

# korvel_lto_objects(TARGET...): the targets' own sources compiled for link-time optimisation.
function(korvel_lto_objects)
    if(KORVEL_LTO_ACTIVE)
        foreach(target ${ARGN})
            target_compile_options(${target} PRIVATE ${KORVEL_LTO_OBJECT_FLAGS})
        endforeach()
    endif()
endfunction()

# korvel_lto_link(TARGET...): programs linked with link-time optimisation: those that ship, and
# the benchmarks, which measure them. In a tree with the tests, every other program that links
# the shared code links it without (KORVEL_PLAIN_LINK_FLAG, given by Korvel::core).
function(korvel_lto_link)
    korvel_lto_objects(${ARGN})
    if(KORVEL_LTO_ACTIVE)
        foreach(target ${ARGN})
            target_link_options(${target} PRIVATE ${KORVEL_LTO_LINK_FLAG})
            set_target_properties(${target} PROPERTIES KORVEL_LTO_LINK ON)
        endforeach()
    endif()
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
