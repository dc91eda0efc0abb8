# The header-only libraries the product uses, from Debian's packages as
# installed: xsimd (libxsimd-dev), the vector maths of the saturation model's
# block path, and nlohmann-json (nlohmann-json3-dev), the version list's
# parser. Each is an interface target that carries its include folder.

# An interface target for the headers in /usr/include/<folder>. The Windows
# tree must never see the build machine's /usr/include, whose C library
# headers are not MinGW's: there a private folder in the build tree holds a
# link to this one library and nothing else.
function(corvane_header_only_library target folder probe)
    find_path(${target}_ROOT "${folder}/${probe}" PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    add_library(${target} INTERFACE)

    if(CMAKE_CROSSCOMPILING)
        set(privateInclude "${CMAKE_BINARY_DIR}/header-only/${folder}")
        file(MAKE_DIRECTORY "${privateInclude}")
        file(CREATE_LINK "${${target}_ROOT}/${folder}" "${privateInclude}/${folder}" SYMBOLIC)
        target_include_directories(${target} SYSTEM INTERFACE "${privateInclude}")
    else()
        target_include_directories(${target} SYSTEM INTERFACE "${${target}_ROOT}")
    endif()
endfunction()

# Debian's own CMake package for xsimd asks for xtl, which nothing here uses,
# so its headers are found directly.
corvane_header_only_library(corvane_xsimd xsimd xsimd.hpp)

# nlohmann-json's package file is read for its version only.
find_package(nlohmann_json 3.11 CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
message(STATUS "Version list parser: nlohmann-json ${nlohmann_json_VERSION}")
corvane_header_only_library(corvane_nlohmann_json nlohmann json.hpp)
