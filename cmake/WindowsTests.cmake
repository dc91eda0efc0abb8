# Windows builds only: test sources written against Linux interfaces (POSIX
# setenv, flock, SIGPIPE, an X screen) are left out of the Windows test
# executables. Each entry is a path below the source tree, with the reason.
set(CORVANE_LINUX_ONLY_TEST_SOURCES
    # Reads the X screen with ImageMagick; isolates settings through HOME.
    tests/host/EditorWindowTests.cpp
    # EditorHarness.h points HOME at a temporary folder with setenv.
    tests/editor/EditorWindowTests.cpp
    tests/editor/EditorPaintingTests.cpp
    # The local HTTP server ignores SIGPIPE; the environment uses setenv. The
    # other update-check tests need both.
    tests/tamsel/LocalHttpServer.cpp
    tests/tamsel/UpdateTestEnvironment.cpp
    tests/tamsel/UpdateCheckTests.cpp
    tests/tamsel/VersionTagTests.cpp)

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
    set_tests_properties(WindowsModule.ExportsEntryPointsAndImportsOnlySystemDlls PROPERTIES LABELS host)
endfunction()
