# Windows builds only. Debian's JUCE leaves zlib, libjpeg and libpng to the
# system; for Windows they are static libraries: zlib from Debian's MinGW
# package, the other two built by scripts/build-windows-deps.sh into the
# build tree, as is expat, which reads the plug-in's saved state. Static archives are named by path so that no import library
# (and with it a DLL the host would have to find) can slip in.

set(CORVANE_WINDOWS_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
    "Prefix holding the Windows builds of libjpeg, libpng and GoogleTest")

set(corvaneWindowsDepsLibraries
    "${CORVANE_WINDOWS_DEPS_PREFIX}/lib/libpng16.a"
    "${CORVANE_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a"
    "${CORVANE_WINDOWS_DEPS_PREFIX}/lib/libexpat.a")
foreach(library IN LISTS corvaneWindowsDepsLibraries)
    if(NOT EXISTS "${library}")
        message(FATAL_ERROR "${library} is missing: run scripts/build-windows-deps.sh ${CMAKE_BINARY_DIR} first")
    endif()
endforeach()

find_library(CORVANE_MINGW_ZLIB NAMES libz.a REQUIRED)

add_library(corvane_windows_system_libs INTERFACE)
target_include_directories(corvane_windows_system_libs SYSTEM INTERFACE "${CORVANE_WINDOWS_DEPS_PREFIX}/include")
# The static expat: its header would otherwise declare the functions as DLL imports.
target_compile_definitions(corvane_windows_system_libs INTERFACE XML_STATIC)
target_link_libraries(corvane_windows_system_libs INTERFACE
    ${corvaneWindowsDepsLibraries}
    "${CORVANE_MINGW_ZLIB}")

# Test programs run under Wine, in a prefix of their own inside the build tree.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wine")
endif()
