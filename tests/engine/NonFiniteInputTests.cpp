/*
 * Tests the helpers that find and zero NaN and infinite samples, and a full processor's recovery
 * from input at the edge of the float range. The first test checks which values count as bad and
 * that zeroing touches only those samples, bit for bit. The second test runs two processors with
 * the same settings through the same sine, block by block. One of them gets a block of full-scale
 * floats, and the test then checks that its output is finite everywhere and soon matches the
 * other's again.
 */
#include "engine/CorvaneTesselProcessor.h"
#include "engine/NonFiniteSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    using Limits = std::numeric_limits<float>;

    void setParameter (CorvaneTesselProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The plain value is converted to the parameter's 0-to-1 form before it is set.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::AudioBuffer<float> sine (int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / sampleRate + ch));
        return buffer;
    }

    void process (CorvaneTesselProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
        {
            // Each block refers to the samples of the buffer, so processBlock overwrites the input
            // in place, and the last block is shorter when the size doesn't divide evenly.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, pos, juce::jmin (blockSize, buffer.getNumSamples() - pos));
            processor.processBlock (block, midi);
        }
    }
}

TEST (NonFiniteSamples, OnlyNaNAndInfinityAreSilenced)
{
    struct Case { float value; bool bad; };
    const Case cases[] {
        { Limits::quiet_NaN(), true }, { -Limits::quiet_NaN(), true }, { Limits::signaling_NaN(), true },
        { Limits::infinity(), true }, { -Limits::infinity(), true },
        { Limits::max(), false }, { Limits::lowest(), false }, { Limits::denorm_min(), false },
        { -0.0f, false }, { 0.25f, false },
    };

    for (const auto& c : cases)
    {
        float samples[5] { 0.1f, -0.2f, c.value, 0.3f, -0.0f };
        EXPECT_EQ (containsNonFinite (samples, 5), c.bad) << c.value;
        EXPECT_EQ (silenceNonFinite (samples, 5), c.bad) << c.value;

        const float expected = c.bad ? 0.0f : c.value;
        // memcmp compares bits, so a bad value must become +0.0, and a good value, including -0.0
        // and the denormal, must stay exactly as it was.
        EXPECT_EQ (std::memcmp (&samples[2], &expected, sizeof (float)), 0) << c.value;
        EXPECT_EQ (samples[0], 0.1f);
        EXPECT_EQ (samples[3], 0.3f);
        // The sign check shows that the -0.0 at index 4 isn't rewritten as +0.0.
        EXPECT_TRUE (std::signbit (samples[4]));
    }
}

TEST (NonFiniteSamples, InputAtTheEdgeOfTheFloatRangeNeverLeavesTheFiltersBroken)
{
    // Full-scale floats overflow the oversampler's sums: that chunk is lost,
    // but the next one sounds like a processor that never saw it.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    CorvaneTesselProcessor processor, twin;
    for (auto* p : { &processor, &twin })
    {
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        setParameter (*p, "character", 3.0f);
        setParameter (*p, "drive", 0.6f);
    }

    auto clean = sine (19200, rate);
    auto input = clean;
    // Block 11 (samples 4800 to 5279) alternates between the largest and the lowest float on both
    // channels.
    for (int i = 4800; i < 4800 + blockSize; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, (i % 2 == 0) ? Limits::max() : Limits::lowest());

    process (processor, input, blockSize);
    process (twin, clean, blockSize);

    // Every output sample must be finite, including those of the full-scale block.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (input.getSample (ch, i))) << ch << " " << i;

    // 100 ms after the chunk the two sound alike again.
    float worst = 0.0f;
    // The comparison starts at sample 4800 + 480 + 4800 = 10080 and runs to the end of the signal.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 4800 + blockSize + 4800; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (input.getSample (ch, i) - clean.getSample (ch, i)));
    EXPECT_LT (worst, 0.02f);
    // The RMS level of channel 0 over its last 4800 samples must be above 0.1, so a match between
    // two silent outputs can't pass.
    EXPECT_GT (input.getRMSLevel (0, 14400, 4800), 0.1f);
}
