# Settings shared by every JUCE build in this project: the plug-in's own copy
# of the modules and the test host's copy.

set(CORVANE_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # JUCE's ListenerList trips GCC 12's dangling-pointer analysis falsely.
    set(CORVANE_WARNING_FLAGS -Wno-dangling-pointer)
else()
    set(CORVANE_WARNING_FLAGS)
endif()

# Results of the saturation model are defined by the grouping of its
# single-precision steps: never let the compiler fuse a * b + c.
add_compile_options(-ffp-contract=off)

# A static library that holds JUCE module code exposes the modules' include
# folders and definitions to whatever links it, without compiling the module
# sources a second time.
function(corvane_export_juce_usage target)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
