/*
 * Counts, per thread, the C allocation calls and POSIX mutex locks made while a Probe is alive, by
 * defining malloc, calloc, realloc, aligned_alloc, posix_memalign and the two mutex lock functions
 * here, each forwarding to the C library. A Probe's constructor zeroes both counters and arms its
 * thread; its destructor disarms it. Under AddressSanitizer, or off Linux, the replacements are
 * left out and isMissing reports whether anything was counted.
 */
#include "support/AllocationProbe.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define CORVANE_ADDRESS_SANITIZER 1
 #endif
#endif

namespace allocationprobe
{
    thread_local int allocations = 0;
    thread_local int locks = 0;

    namespace
    {
        // Per thread, so allocations made by other threads while a probe lives are never counted.
        thread_local bool probeArmed = false;
    }

    Probe::Probe()
    {
        allocations = locks = 0;
        probeArmed = true;
    }

    Probe::~Probe() { probeArmed = false; }
}

#if JUCE_LINUX && ! defined(CORVANE_ADDRESS_SANITIZER)
 #include <dlfcn.h>
 #include <pthread.h>

namespace
{
    void countAllocation() noexcept
    {
        if (allocationprobe::probeArmed)
            ++allocationprobe::allocations;
    }

    void countLock() noexcept
    {
        if (allocationprobe::probeArmed)
            ++allocationprobe::locks;
    }
}

extern "C"
{
    // The C library's own entry points; forwarding to them instead of to malloc keeps the
    // replacements from calling themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) { countAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { countAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { countAllocation(); return __libc_realloc (p, size); }
    void* aligned_alloc (size_t alignment, size_t size) { countAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        // Resolved once, on the first call; RTLD_NEXT finds the next definition after this one.
        static auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        countLock();
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        countLock();
        return real (mutex);
    }
}

bool allocationprobe::isMissing() noexcept { return false; }
#else
// Not a constant, so that the code after a skip is not reported as unreachable.
bool allocationprobe::isMissing() noexcept { return allocations == 0; }
#endif
