// The audio thread must never allocate or lock once the processor is
// prepared, a reset included: the probe counts the calls made on the calling
// thread.

#include "engine/CorvaneTesselProcessor.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using allocationprobe::allocations;
using allocationprobe::locks;
using allocationprobe::Probe;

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
    // Both kept, so that neither allocation can be optimised away. Made
    // before the probe: registering their destructors may allocate a new
    // block of the C library's list of exit functions, depending on how many
    // statics came before.
    static std::unique_ptr<int> escaped;
    static juce::HeapBlock<float> block;
    const Probe probe;
    escaped.reset (new int (3));
    block.malloc (16);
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
