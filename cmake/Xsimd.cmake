# xsimd: header-only vector maths (Debian's libxsimd-dev) for the block path
# of the saturation model. The target corvane_xsimd carries its include
# folder to whatever links it.

add_library(corvane_xsimd INTERFACE)

if(CMAKE_CROSSCOMPILING)
    # The Windows tree must never see the build machine's /usr/include, so a
    # private folder in the build tree holds xsimd and nothing else.
    set(corvaneXsimdHeaders /usr/include/xsimd)
    if(NOT EXISTS "${corvaneXsimdHeaders}/xsimd.hpp")
        message(FATAL_ERROR "xsimd is missing: install libxsimd-dev")
    endif()
    set(corvaneXsimdInclude "${CMAKE_BINARY_DIR}/xsimd-include")
    file(MAKE_DIRECTORY "${corvaneXsimdInclude}")
    file(CREATE_LINK "${corvaneXsimdHeaders}" "${corvaneXsimdInclude}/xsimd" SYMBOLIC)
    target_include_directories(corvane_xsimd SYSTEM INTERFACE "${corvaneXsimdInclude}")
else()
    # Debian's own CMake package for xsimd asks for xtl, which nothing here
    # uses, so the headers are found directly.
    find_path(CORVANE_XSIMD_INCLUDE_DIR xsimd/xsimd.hpp REQUIRED)
    target_include_directories(corvane_xsimd SYSTEM INTERFACE "${CORVANE_XSIMD_INCLUDE_DIR}")
endif()
