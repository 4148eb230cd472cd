# Every configured tree writes <build>/korvel-build.env: the version and where the tree puts what
# it makes, as shell assignments. Scripts source it instead of knowing the version or the
# artefacts' paths themselves:
#   source build/release/korvel-build.env && "$KORVEL_RENDER" --help
set(buildEnv "")
# korvel_build_env(NAME VALUE): one line of the file (VALUE may hold generator expressions).
macro(korvel_build_env name value)
    string(APPEND buildEnv "${name}='${value}'\n")
endmacro()

korvel_build_env(KORVEL_VERSION "${PROJECT_VERSION}")
korvel_build_env(KORVEL_JUCE_VERSION "${KORVEL_JUCE_VERSION}")
korvel_build_env(KORVEL_BUILD "${CMAKE_BINARY_DIR}")
korvel_build_env(KORVEL_VST3_BUNDLE "${KORVEL_VST3_BUNDLE}")
korvel_build_env(KORVEL_RENDER "$<TARGET_FILE:korvel-render>")
if(TARGET Korvel_LV2)
    get_target_property(lv2Bundle Korvel_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    korvel_build_env(KORVEL_LV2_BUNDLE "${lv2Bundle}")
endif()
if(TARGET Korvel_Standalone)
    korvel_build_env(KORVEL_STANDALONE "$<TARGET_FILE:Korvel_Standalone>")
endif()
if(TARGET korvel_host_tests)
    korvel_build_env(KORVEL_TEST_HOST "$<TARGET_FILE:korvel_host_tests>")
endif()
if(KORVEL_DEB)
    korvel_build_env(KORVEL_DEB "${KORVEL_DEB}")
endif()
if(KORVEL_INSTALLER)
    korvel_build_env(KORVEL_INSTALLER "${KORVEL_INSTALLER}")
    korvel_build_env(KORVEL_WINDOWS_ZIP "${KORVEL_WINDOWS_ZIP}")
endif()

file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/korvel-build.env" CONTENT "${buildEnv}")
