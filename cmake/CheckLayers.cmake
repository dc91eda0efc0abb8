# Fails when a product folder includes a header from a folder it must not
# depend on, so the layers keep running one way:
#
#     editor -> engine, tamsel, textmetrics
#     tamsel -> textmetrics
#     textmetrics -> (nothing of ours)
#
# The engine depends on nothing above it, except that the processor names the
# editor's class to make its window, as the framework's createEditor asks.
#
# Script mode: cmake -DCORVANE_SOURCE_ROOT=<folder> [-DCORVANE_STAMP=<file>] -P CheckLayers.cmake
# The stamp file, when given, is written after a clean pass (for the build).

cmake_minimum_required(VERSION 3.22)

set(layerFolders engine editor tamsel textmetrics)
set(mayInclude_engine engine)
set(mayInclude_editor editor engine tamsel textmetrics)
set(mayInclude_tamsel tamsel textmetrics)
set(mayInclude_textmetrics textmetrics)
set(allowedExceptions "engine/CorvaneTesselProcessor.cpp -> editor/CorvaneTesselEditor.h")

if(NOT CORVANE_SOURCE_ROOT)
    message(FATAL_ERROR "CORVANE_SOURCE_ROOT names no folder")
endif()

set(violations)
foreach(folder IN LISTS layerFolders)
    file(GLOB sources RELATIVE "${CORVANE_SOURCE_ROOT}"
        "${CORVANE_SOURCE_ROOT}/${folder}/*.h" "${CORVANE_SOURCE_ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${CORVANE_SOURCE_ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
            string(REGEX REPLACE "/.*$" "" headerFolder "${header}")
            if(NOT headerFolder IN_LIST layerFolders OR headerFolder IN_LIST mayInclude_${folder})
                continue()
            endif()
            if("${source} -> ${header}" IN_LIST allowedExceptions)
                continue()
            endif()
            list(APPEND violations "${source} includes ${header}")
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " report)
    message(FATAL_ERROR "Includes against the direction of the layers:\n  ${report}")
endif()

if(CORVANE_STAMP)
    file(TOUCH "${CORVANE_STAMP}")
endif()
