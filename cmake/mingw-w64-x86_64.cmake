# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain.
#
# The posix thread model is required: JUCE needs std::mutex and std::thread,
# which GCC's win32 thread model does not provide. The C and C++ runtimes are
# linked statically so the module loads in a host without MinGW's DLLs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingwTriplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${mingwTriplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingwTriplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingwTriplet}-windres)

# Libraries built for Windows by scripts/build-windows-deps.sh live in a
# prefix beside the system's MinGW root; both are searched, build-machine
# folders never (programs excepted: juceaide runs on Linux).
if(NOT CORVANE_WINDOWS_DEPS_PREFIX)
    set(CORVANE_WINDOWS_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_WINDOWS_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${CORVANE_WINDOWS_DEPS_PREFIX}" /usr/${mingwTriplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(runtimeLinkFlags "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${runtimeLinkFlags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${runtimeLinkFlags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${runtimeLinkFlags}")
