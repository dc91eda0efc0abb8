# The sanitizer tree (CORVANE_SANITIZE=ON, clang only): the product, JUCE and
# the tests are compiled once with AddressSanitizer and UndefinedBehaviorSanitizer,
# every report fatal, and with libFuzzer's coverage instrumentation, so the same
# objects serve the whole test suite and the fuzz targets (tests/fuzz/).

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANE_SANITIZE needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()

set(CORVANE_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

add_compile_options(${CORVANE_SANITIZER_FLAGS} -fsanitize=fuzzer-no-link)
add_link_options(${CORVANE_SANITIZER_FLAGS})

# A plug-in module takes the sanitizer runtime from the host executable that
# loads it, so its references to the runtime stay open when it is linked;
# JUCE links modules with --no-undefined, which this undoes.
function(corvane_take_sanitizer_runtime_from_host target)
    target_link_options(${target} PRIVATE -Wl,-z,undefs)
endfunction()
