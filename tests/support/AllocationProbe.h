#pragma once

#include <gtest/gtest.h>

/** Counts what the calling thread asks of the C allocation functions (which
    operator new and the framework's HeapBlock both end in) and of the POSIX
    mutex lock functions while a Probe is alive. The counting functions replace
    the C library's in the whole test executable, built modules included; that
    needs Linux without AddressSanitizer, which owns the allocation functions
    itself. Elsewhere the probe is missing and the tests that need it skip. */
namespace allocationprobe
{
    extern thread_local int allocations;
    extern thread_local int locks;

    struct Probe
    {
        Probe();
        ~Probe();
    };

    bool isMissing() noexcept;
}

#define REQUIRE_PROBE() \
    if (allocationprobe::isMissing()) \
        GTEST_SKIP() << "allocation and lock probes need Linux, without AddressSanitizer"
