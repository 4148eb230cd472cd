# Sanitizer builds: -DKORVEL_SANITIZE=thread, or address (which brings UBSan along, and with
# clang also the fuzzer targets).
set(KORVEL_FUZZING OFF)

if(KORVEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(KORVEL_SANITIZE STREQUAL "address")
    # At -O1, as AddressSanitizer is usually run: the signal maths runs several times faster than
    # at -O0, and every access is still checked. The tree stays a Debug one (the framework's
    # assertions and leak detector on). The framework's recommended settings, which every program
    # of the plug-in's code takes after these, ask for -O0 in Debug: -O1 is repeated after them.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -O1)
    set_property(TARGET juce_recommended_config_flags APPEND PROPERTY INTERFACE_COMPILE_OPTIONS "SHELL:-O1")
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # GNU ld needs tens of minutes for the instrumented plug-in module; lld seconds.
        add_link_options(-fuse-ld=lld)
        set(KORVEL_FUZZING ON)
    endif()
elseif(NOT KORVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KORVEL_SANITIZE must be thread, address or empty")
endif()

# korvel_fuzz_coverage(SOURCES...): the coverage that guides the fuzzers, in the files they
# search. Only there: in the signal loops of the other tests it cost about three times their
# time under AddressSanitizer.
function(korvel_fuzz_coverage)
    if(KORVEL_FUZZING)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    endif()
endfunction()
