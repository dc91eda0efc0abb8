#pragma once

#include <juce_core/juce_core.h>

// The Windows API for the update checker's few system calls, without the
// min and max macros that would break the framework's and the standard
// library's functions of those names.
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif
