// The audio thread must never allocate or lock once the processor is
// prepared. This executable counts heap allocations (by replacing the global
// allocation functions) and mutex locks (by interposing the POSIX lock
// functions) made on the calling thread while a probe is armed.

#include "engine/CorvaneTesselProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
    thread_local bool probeArmed = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;

    void* allocate (std::size_t size)
    {
        if (probeArmed)
            ++allocations;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    struct Probe
    {
        Probe() { allocations = locks = 0; probeArmed = true; }
        ~Probe() { probeArmed = false; }
    };
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#if JUCE_LINUX
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        if (probeArmed)
            ++locks;
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        if (probeArmed)
            ++locks;
        return real (mutex);
    }
}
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
}

TEST (RealTime, ProbeSeesAllocationsAndLocks)
{
    // Guards the test above against a probe that sees nothing.
    const Probe probe;
    auto* p = new int (3);
    delete p;
    EXPECT_EQ (allocations, 1);
   #if JUCE_LINUX
    juce::CriticalSection section;
    { const juce::ScopedLock lock (section); }
    EXPECT_GE (locks, 1);
   #endif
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
