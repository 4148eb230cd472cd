# Compiles files into a target as constant byte arrays.
#
# korvel_embed_files(<target> NAMESPACE <ns> PREFIX <prefix> FILES <file>...)
# gives, for the i-th file (from 1), `const unsigned char <ns>::<prefix><i>[]` holding its bytes
# and `const int <ns>::<prefix><i>Size` holding its length. Each file becomes a source of its
# own, rewritten only when the file changes, so a changed picture recompiles one array.
#
# The same file runs in script mode (cmake -P) to write one such source.

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${EMBED_INPUT}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")

    if(size EQUAL 0)
        # An empty file still needs a valid array; its length says there is nothing in it.
        set(bytes "0")
    else()
        # Sixteen bytes to a line keeps the generated source readable in an editor.
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REPEAT "0x..," 16 line)
        string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
    endif()

    file(WRITE "${EMBED_OUTPUT}.tmp"
        "// Generated from ${EMBED_INPUT}; do not edit.\n"
        "namespace ${EMBED_NAMESPACE}\n{\n"
        "extern const unsigned char ${EMBED_SYMBOL}[];\n"
        "extern const int ${EMBED_SYMBOL}Size;\n"
        "const unsigned char ${EMBED_SYMBOL}[] = {\n${bytes}\n};\n"
        "const int ${EMBED_SYMBOL}Size = ${size};\n"
        "}\n")
    file(RENAME "${EMBED_OUTPUT}.tmp" "${EMBED_OUTPUT}")
    return()
endif()

function(korvel_embed_files target)
    cmake_parse_arguments(PARSE_ARGV 1 EMBED "" "NAMESPACE;PREFIX" "FILES")

    set(outputDir "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded")
    set(index 0)
    set(sources)

    foreach(input IN LISTS EMBED_FILES)
        math(EXPR index "${index} + 1")
        set(symbol "${EMBED_PREFIX}${index}")
        set(output "${outputDir}/${symbol}.cpp")

        add_custom_command(
            OUTPUT "${output}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${outputDir}"
            COMMAND ${CMAKE_COMMAND}
                    "-DEMBED_INPUT=${input}" "-DEMBED_OUTPUT=${output}"
                    "-DEMBED_NAMESPACE=${EMBED_NAMESPACE}" "-DEMBED_SYMBOL=${symbol}"
                    -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            DEPENDS "${input}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            COMMENT "Embedding ${input}"
            VERBATIM)

        list(APPEND sources "${output}")
    endforeach()

    target_sources(${target} PRIVATE ${sources})
endfunction()

# The face's pictures, in the order of korvel::skin::Picture: arrays temp1 ... temp24 in
# namespace korvel::skin::data, read by source/skin/Skin.cpp.
function(korvel_embed_skin target)
    set(pictures
        background_off.png background_on.png
        maximize_knob_strip_a.jpg maximize_knob_strip_b.jpg maximize_knob_mask.png
        unit_db.png power_switch.png
        scanlines_maximize.png scanlines_meter.png scanlines_small.png
        meter_bar_gr.png meter_bar_level.png name_plate.png glyph_minus_small.png
        monitor_switch_on.png channel_mode_switch_ms.png
        digits_large.png digits_small.png unit_percent.png glyph_plus_small.png
        reset_button.png safe_led_on.png knob_strip_left.png knob_strip_right.png)
    list(TRANSFORM pictures PREPEND "${PROJECT_SOURCE_DIR}/resources/")
    korvel_embed_files(${target} NAMESPACE korvel::skin::data PREFIX temp FILES ${pictures})
endfunction()
