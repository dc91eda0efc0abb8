# The plug-in's VST3 client is JUCE's own, built from a copy in the build tree
# with one small patch applied: cmake/patches/juce-7.0.5-vst3-client.patch
# (its header names each mend). JUCE stays as installed; only the VST3 client
# translation unit of this project's plug-in changes. Configure stops when the
# patch does not apply, as it will on any JUCE but the one it was made for.

set(corvanePatchedClientJuceVersion 7.0.5)
set(corvaneVst3ClientPatch "${CMAKE_CURRENT_LIST_DIR}/patches/juce-${corvanePatchedClientJuceVersion}-vst3-client.patch")

function(corvane_use_patched_vst3_client)
    find_program(CORVANE_PATCH_PROGRAM patch)
    if(NOT CORVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "'patch' is needed to build the VST3 client: scripts/install-deps.sh installs it")
    endif()

    get_target_property(modulesRoot juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${modulesRoot}/juce_audio_plugin_client")
    set(unitName juce_audio_plugin_client_VST3.cpp)
    # The client's translation unit and the wrapper it includes. The helpers the
    # wrapper includes by relative path are reached through a link to the module's
    # own folder: the module header includes one of them too, and it must stay the
    # same file for its include guard. The wrapper's buffer and parameter helpers
    # (juce_VST3Common.h, of the hosting module) are copied beside it, and the
    # patched wrapper includes that copy: nothing else includes it.
    file(GLOB wrapperFiles "${client}/VST3/*")
    set(commonHelpers "${modulesRoot}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(copiedFiles "${client}/${unitName}" ${wrapperFiles} "${commonHelpers}")

    set(stagingRoot "${CMAKE_BINARY_DIR}/patched-juce.staging")
    set(staging "${stagingRoot}/juce_audio_plugin_client")
    set(patched "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client")
    file(REMOVE_RECURSE "${stagingRoot}")
    file(COPY "${client}/${unitName}" DESTINATION "${staging}")
    file(COPY ${wrapperFiles} "${commonHelpers}" DESTINATION "${staging}/VST3")

    execute_process(
        COMMAND "${CORVANE_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=- -p1
                -d "${staging}" -i "${corvaneVst3ClientPatch}"
        RESULT_VARIABLE patchStatus
        OUTPUT_VARIABLE patchOutput
        ERROR_VARIABLE patchOutput)
    if(NOT patchStatus EQUAL 0)
        message(FATAL_ERROR "The VST3 client patch, made for JUCE ${corvanePatchedClientJuceVersion}, does not apply "
            "to ${client} (JUCE ${JUCE_VERSION}):\n${patchOutput}\nCheck which of the mends its header names this "
            "JUCE still needs, then renew or drop ${corvaneVst3ClientPatch}.")
    endif()

    # Written only where they differ, so a new configure rebuilds nothing.
    file(GLOB_RECURSE stagedFiles RELATIVE "${staging}" "${staging}/*")
    foreach(file IN LISTS stagedFiles)
        configure_file("${staging}/${file}" "${patched}/${file}" COPYONLY)
    endforeach()
    file(REMOVE_RECURSE "${stagingRoot}")
    if(NOT IS_SYMLINK "${patched}/utility")
        file(CREATE_LINK "${client}/utility" "${patched}/utility" SYMBOLIC)
    endif()
    # The client's folder, and each copied file itself: a new JUCE may change a
    # file without touching the folder's time.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${corvaneVst3ClientPatch}" "${client}/VST3" ${copiedFiles})

    get_target_property(wrapperSources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND wrapperSources "${client}/${unitName}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "JUCE's VST3 client target does not build ${client}/${unitName}; the patched copy cannot replace it")
    endif()
    list(REMOVE_AT wrapperSources ${position})
    list(INSERT wrapperSources ${position} "${patched}/${unitName}")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${wrapperSources}")
endfunction()

corvane_use_patched_vst3_client()
