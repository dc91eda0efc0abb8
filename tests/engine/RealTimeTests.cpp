// The audio thread must never allocate or lock once the processor is
// prepared, a reset included. On Linux this executable interposes the C
// allocation functions (which operator new and the framework's HeapBlock both
// end up in) and the POSIX mutex functions, and counts the calls made on the
// calling thread while a probe is armed. Elsewhere the checks are skipped,
// and so they are under AddressSanitizer, which owns the allocation functions
// itself.

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define CORVANE_ADDRESS_SANITIZER 1
 #endif
#endif

#include "engine/CorvaneTesselProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if JUCE_LINUX && ! defined(CORVANE_ADDRESS_SANITIZER)
 #include <dlfcn.h>
 #include <pthread.h>

namespace
{
    thread_local bool probeArmed = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;

    struct Probe
    {
        Probe() { allocations = locks = 0; probeArmed = true; }
        ~Probe() { probeArmed = false; }
    };

    void countAllocation() noexcept
    {
        if (probeArmed)
            ++allocations;
    }

    void countLock() noexcept
    {
        if (probeArmed)
            ++locks;
    }
}

extern "C"
{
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
 #define REQUIRE_PROBE()
#else
namespace
{
    int allocations = 0, locks = 0;

    // User-provided, like the real probe's, so a probe that is only declared
    // is not taken for an unused variable.
    struct Probe
    {
        Probe() noexcept {}
        ~Probe() {}
    };

    // Not a constant, so that the code after a skip is not reported as unreachable.
    bool probeIsMissing() { return allocations == 0; }
}
 #define REQUIRE_PROBE() \
     if (probeIsMissing()) \
         GTEST_SKIP() << "allocation and lock probes need Linux, without AddressSanitizer"
#endif

namespace
{
    void setParameter (CorvaneTesselProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::AudioBuffer<float> noise (int numChannels, int numSamples)
    {
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        return buffer;
    }
}

TEST (RealTime, ProcessingAllocatesNothingAndTakesNoLock)
{
    REQUIRE_PROBE();
    CorvaneTesselProcessor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);

    auto buffer = noise (2, 1300);
    juce::MidiBuffer midi;

    struct Step { const char* parameter; float value; int blockSize; bool bypassed; };
    const Step steps[] {
        { "drive", 0.9f, 512, false },     // drive moves: stages re-measure their makeup gains
        { "character", 3.0f, 1300, false }, // character crossfade, a block longer than prepared
        { "tone", 1.0f, 1, false },
        { "mix", 0.2f, 0, false },
        { "output", -18.0f, 333, false },
        { "tubetype", 1.0f, 512, true },
        { "character", 0.0f, 512, true },
    };

    for (const auto& step : steps)
    {
        setParameter (processor, step.parameter, step.value);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, step.blockSize);

        {
            const Probe probe;
            for (int repeat = 0; repeat < 4; ++repeat)
            {
                if (step.bypassed)
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);
            }
            EXPECT_EQ (allocations, 0) << step.parameter;
            EXPECT_EQ (locks, 0) << step.parameter;
        }
    }

    // A host may reset from its audio thread, here mid-way through a
    // character fade and a bypass fade.
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, 512);
        const Probe probe;
        processor.reset();
        processor.processBlock (block, midi);
        EXPECT_EQ (allocations, 0) << "reset";
        EXPECT_EQ (locks, 0) << "reset";
    }

    // A NaN from upstream and a chunk that overflows the filters take the
    // recovery path, which is held to the same rules.
    for (int i = 0; i < 512; ++i)
        buffer.setSample (i % 2, i, i % 4 < 2 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest());
    buffer.setSample (1, 300, std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, 512);
    {
        const Probe probe;
        processor.processBlock (block, midi);
        EXPECT_EQ (allocations, 0) << "recovery";
        EXPECT_EQ (locks, 0) << "recovery";
    }
    EXPECT_TRUE (std::isfinite (block.getSample (1, 300)));
}

TEST (RealTime, ProbeSeesAllocationsAndLocks)
{
    // Guards the test above against a probe that sees nothing.
    REQUIRE_PROBE();
    const Probe probe;
    static std::unique_ptr<int> escaped; // kept, so the allocation cannot be optimised away
    escaped.reset (new int (3));
    juce::HeapBlock<float> block (16);
    EXPECT_EQ (allocations, 2);

    juce::CriticalSection section;
    { const juce::ScopedLock lock (section); }
    EXPECT_GE (locks, 1);
}

TEST (RealTime, DenormalsAreFlushedWhileProcessing)
{
    CorvaneTesselProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    setParameter (processor, "mix", 0.0f);
    setParameter (processor, "drive", 0.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> warmUp (2, 256);
    warmUp.clear();
    for (int i = 0; i < 200; ++i)
        processor.processBlock (warmUp, midi);

    // Denormal input is read as zero, and nothing denormal comes out.
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 1.0e-40f * (float) (i % 7 + 1));
    for (int repeat = 0; repeat < 4; ++repeat)
        processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (std::fpclassify (buffer.getSample (ch, i)) == FP_SUBNORMAL, false) << ch << " " << i;

    // The caller's floating-point mode is restored afterwards.
    volatile float tiny = 1.0e-38f;
    EXPECT_EQ (std::fpclassify (tiny * 0.01f), FP_SUBNORMAL);
}
