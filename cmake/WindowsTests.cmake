# Windows builds only: test sources that need Linux (an X screen that keeps
# repainting) are left out of the Windows test executables. Each entry is a
# path below the source tree, with the reason.
set(CORVANE_LINUX_ONLY_TEST_SOURCES
    # Reads the X screen with ImageMagick; Wine draws a JUCE editor's first
    # frame only, so its repaints cannot be checked there.
    tests/host/EditorWindowTests.cpp
    # The window tests' display lock and tool start: POSIX record locks and
    # posix_spawn, for the window tests above.
    tests/host/WindowTestSupportTests.cpp
    # Asks the ELF loader whether the module is still mapped once the host
    # has closed it: GNU-unique symbols, which DLLs do not have, would pin it.
    tests/host/ModuleLifetimeTests.cpp
    # Starts host processes of the update check with posix_spawn and forks
    # one of them.
    tests/tamsel/HostProcessTests.cpp)

# Test executables whose tests write the update check's settings file. On
# Windows it lives in the roaming application-data folder, which no variable
# moves, so every test process of the user (under Wine, of the prefix) shares
# it: these tests take a lock and run one at a time.
set(CORVANE_SHARED_SETTINGS_TEST_EXECUTABLES
    tamsel_tests)

# Appends the Windows-only test properties of the executable to propertiesVariable.
function(corvane_windows_test_properties executable propertiesVariable)
    set(properties ${${propertiesVariable}})
    if(executable IN_LIST CORVANE_SHARED_SETTINGS_TEST_EXECUTABLES)
        list(APPEND properties RESOURCE_LOCK CorvaneUserSettingsFile)
    endif()
    set(${propertiesVariable} "${properties}" PARENT_SCOPE)
endfunction()

# Removes the Linux-only entries from the list of sources in listVariable.
function(corvane_drop_linux_only_tests listVariable)
    set(kept)
    foreach(source IN LISTS ${listVariable})
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
        if(relative IN_LIST CORVANE_LINUX_ONLY_TEST_SOURCES)
            message(STATUS "Windows build leaves out the Linux-only test source ${relative}")
        else()
            list(APPEND kept "${source}")
        endif()
    endforeach()
    set(${listVariable} "${kept}" PARENT_SCOPE)
endfunction()

# The built module exports the Windows entry points and needs no DLL beyond
# the system's; runs natively, it only reads the file.
function(corvane_add_windows_module_check)
    add_test(NAME WindowsModule.ExportsEntryPointsAndImportsOnlySystemDlls
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-windows-module.sh" "$<TARGET_FILE:CorvaneTessel_VST3>")
    set_tests_properties(WindowsModule.ExportsEntryPointsAndImportsOnlySystemDlls PROPERTIES LABELS host TIMEOUT ${CORVANE_TEST_TIMEOUT})
endfunction()
