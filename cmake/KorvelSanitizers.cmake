# Sanitizer builds: -DKORVEL_SANITIZE=thread, or address (which brings UBSan along, and with
# clang also the coverage that the libFuzzer targets need).
set(KORVEL_FUZZING OFF)

if(KORVEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(KORVEL_SANITIZE STREQUAL "address")
    # At -O1, as AddressSanitizer is usually run: the engine tests' signal maths runs about six
    # times faster than at -O0, and every access is still checked. The tree stays a Debug one
    # (the framework's assertions and leak detector on).
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -O1)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize=fuzzer-no-link)
        # GNU ld needs tens of minutes for the instrumented plug-in module; lld seconds.
        add_link_options(-fuse-ld=lld)
        set(KORVEL_FUZZING ON)
    endif()
elseif(NOT KORVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KORVEL_SANITIZE must be thread, address or empty")
endif()
