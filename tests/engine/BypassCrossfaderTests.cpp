/*
 * Tests a crossfader that mixes a processed chunk with a delayed dry copy of its input, with
 * negation as the processing so that the output shows how much of each is mixed in. The helpers
 * build a ramp signal, feed it through process in chunk sizes that cycle and are capped at
 * maxBlockSize, and count the one-sample calls a fade needs. The tests read and set the fader's
 * public state (gain, targetGain, gainStep, ringMask, rings, writeIndex) directly. They check how
 * prepare sizes the rings, that each settled path is left exact, that the delay holds across chunk
 * boundaries, and that the 20 ms fade is linear and can turn around.
 */
#include "engine/BypassCrossfader.h"
#include "support/LargestDifference.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    /** The "processing" the tests hand to the crossfader: a recognisable
        change, so processed and dry samples can be told apart. */
    void negate (juce::AudioBuffer<float>& chunk)
    {
        for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
            juce::FloatVectorOperations::negate (chunk.getWritePointer (ch), chunk.getReadPointer (ch), chunk.getNumSamples());
    }

    // Every sample is nonzero and each channel has its own values (channel 0, index 0 is 1.0;
    // channel 1, index 0 is 1.25), so the fade test can divide by it and a channel copied from the
    // wrong source shows up.
    float inputSample (int channel, int index) { return (float) (index + 1) + 0.25f * (float) channel; }

    /** Feeds numSamples of the ramp signal through the crossfader in chunks
        of the given sizes (cycled) and returns the output. */
    juce::AudioBuffer<float> run (BypassCrossfader& fader, int numSamples, std::vector<int> chunkSizes,
                                  int inChannels, int outChannels, int delay)
    {
        // The signal buffer always has two channels, and the fader is told through inChannels and
        // outChannels how many of them to use.
        juce::AudioBuffer<float> all (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                all.setSample (ch, i, inputSample (ch, i));

        size_t next = 0;
        for (int pos = 0; pos < numSamples;)
        {
            // The chunk sizes cycle and are clipped to the samples left and to maxBlockSize: sizes
            // { 128, 7, 100 } over 1000 samples give 128, 7, 100, 128, and so on.
            const int len = juce::jmin (chunkSizes[next++ % chunkSizes.size()], numSamples - pos, fader.maxBlockSize);
            // The chunk refers to the samples of all at offset pos, so process writes its output
            // in place and all ends up holding the whole output.
            juce::AudioBuffer<float> chunk (all.getArrayOfWritePointers(), 2, pos, len);
            fader.process (chunk, inChannels, outChannels, delay, negate);
            pos += len;
        }
        return all;
    }

    /** A prepared crossfader that has played a chunk, settled on the
        processed signal: the next change of target fades. */
    void prepareAndPlay (BypassCrossfader& fader, double sampleRate, int blockSize, int latency)
    {
        fader.prepare (sampleRate, blockSize, latency);
        // The first chunk after prepare takes the target with no fade, so one sample here settles
        // the fader and a later change of target fades.
        run (fader, 1, { 1 }, 2, 2, 0);
    }

    int fadeLength (double sampleRate)
    {
        BypassCrossfader fader;
        prepareAndPlay (fader, sampleRate, 512, 65);
        // The fade starts from a gain of 1. The loop counts one-sample calls until the gain is
        // exactly 0, and the cap stops the loop if it never gets there.
        fader.targetGain = 0.0f;

        juce::AudioBuffer<float> chunk (2, 1);
        int samples = 0;
        while (fader.gain != 0.0f && samples < 100000)
        {
            chunk.clear();
            fader.process (chunk, 2, 2, 0, negate);
            ++samples;
        }
        return samples;
    }
}

TEST (BypassCrossfader, PrepareSizesRingsAndFade)
{
    BypassCrossfader fader;
    EXPECT_FALSE (fader.isPrepared());

    fader.prepare (44100.0, 512, 65);
    EXPECT_TRUE (fader.isPrepared());
    EXPECT_EQ (fader.maxBlockSize, 512);
    // Each expected mask is one less than the smallest power of two that is at least the block
    // size (raised to 1) plus the latency (raised to 0) plus 2. For example, 512 + 65 + 2 = 579
    // gives 1024, 511 + 0 + 2 = 513 gives 1024 and 510 + 0 + 2 = 512 gives 512.
    EXPECT_EQ (fader.ringMask, 1023);
    EXPECT_EQ (fader.rings[0].size(), 1024u);
    EXPECT_EQ (fader.rings[1].size(), 1024u);
    EXPECT_EQ (fader.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ (fader.dryBuffer.getNumSamples(), 512);
    // 20 ms at 44.1 kHz is 882 samples, so the gain moves by 1/882 per sample.
    EXPECT_EQ (fader.gainStep, 1.0f / 882.0f);
    EXPECT_EQ (fader.writeIndex, 0);

    struct Case { int block, latency, mask; };
    const Case cases[] { { 0, 65, 127 }, { -4, 0, 3 }, { 1, -10, 3 }, { 510, 0, 511 }, { 511, 0, 1023 }, { 512, 65, 1023 } };
    for (const auto& c : cases)
    {
        fader.prepare (48000.0, c.block, c.latency);
        EXPECT_EQ (fader.maxBlockSize, juce::jmax (c.block, 1)) << c.block;
        EXPECT_EQ (fader.ringMask, c.mask) << c.block << " " << c.latency;
    }

    fader.prepare (20.0, 64, 0);
    // At 20 Hz, 20 ms is less than one sample, and the step is held at 1, so a fade takes one
    // sample.
    EXPECT_EQ (fader.gainStep, 1.0f);
}

TEST (BypassCrossfader, PrepareAndResetEndTheFadeAndTheNextChunkTakesTheTarget)
{
    // A project saved bypassed opens bypassed: the target is set only with
    // the first block, and that block takes it as it stands, without a fade.
    for (bool reset : { false, true })
    {
        SCOPED_TRACE (reset ? "reset" : "prepare");
        BypassCrossfader fader;
        prepareAndPlay (fader, 48000.0, 64, 10);
        fader.targetGain = 0.0f;
        run (fader, 100, { 64 }, 2, 2, 10);
        // 100 samples into a fade of 960 steps, the gain is still between the ends.
        ASSERT_GT (fader.gain, 0.0f);

        if (reset)
            fader.reset();
        else
            fader.prepare (48000.0, 64, 10);
        // Besides ending the fade, both calls zero the delay rings and the write position, so
        // stale dry audio can't leak out afterwards.
        EXPECT_EQ (fader.gain, 0.0f);
        EXPECT_EQ (fader.writeIndex, 0);
        for (const auto& ring : fader.rings)
            EXPECT_TRUE (std::all_of (ring.begin(), ring.end(), [] (float x) { return x == 0.0f; }));

        fader.targetGain = 1.0f;
        const auto processed = run (fader, 200, { 64 }, 2, 2, 10);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (processed.getSample (0, i), -inputSample (0, i)) << i;

        fader.targetGain = 0.0f;
        run (fader, 10, { 10 }, 2, 2, 10);
        // At 48 kHz the step is 1/960, so ten samples take the gain from 1 down to 1 - 10/960.
        EXPECT_NEAR (fader.gain, 1.0f - 10.0f / 960.0f, 1.0e-6f) << "later changes fade";
    }
}

TEST (BypassCrossfader, SettledOnProcessingLeavesTheProcessedChunkUntouched)
{
    BypassCrossfader fader;
    fader.prepare (44100.0, 128, 65);
    // The chunk sizes of 7 and 100 move the chunk boundaries around, and the processed output must
    // still match -x exactly, sample by sample.
    const auto out = run (fader, 1000, { 128, 7, 100 }, 2, 2, 65);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out.getSample (ch, i), -inputSample (ch, i)) << ch << " " << i;
}

TEST (BypassCrossfader, SettledOnBypassGivesTheInputDelayedAcrossChunks)
{
    for (int delay : { 0, 1, 65, 200 })
    {
        BypassCrossfader fader;
        // The target is set before prepare, so the first chunk settles on bypass with no fade.
        fader.targetGain = 0.0f;
        fader.prepare (44100.0, 128, 200);
        // The chunks of one sample and the odd sizes put the delay of up to 200 samples across
        // many ring writes and chunk boundaries.
        const auto out = run (fader, 1500, { 1, 128, 33, 77, 128 }, 2, 2, delay);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1500; ++i)
            {
                // The first chunk after preparation reads the rings' zeros.
                const float expected = i < delay ? 0.0f : inputSample (ch, i - delay);
                ASSERT_EQ (out.getSample (ch, i), expected) << "delay " << delay << " ch " << ch << " i " << i;
            }
    }
}

TEST (BypassCrossfader, DrySignalFollowsTheInputChannels)
{
    BypassCrossfader mono;
    mono.targetGain = 0.0f;
    mono.prepare (44100.0, 64, 0);
    // With one input channel and two output channels, output channel 1 must carry input channel 0.
    const auto monoOut = run (mono, 200, { 64 }, 1, 2, 0);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (monoOut.getSample (1, i), inputSample (0, i)) << "mono input feeds both dry channels";

    BypassCrossfader none;
    none.targetGain = 0.0f;
    none.prepare (44100.0, 64, 0);
    const auto silentOut = run (none, 200, { 64 }, 0, 2, 0);
    // With no input channels, the dry signal is all zeros.
    EXPECT_EQ (comparison::peakOf (silentOut), 0.0f) << "no input: bypass is silence";
}

TEST (BypassCrossfader, FadeTakesTwentyMilliseconds)
{
    // 882 steps of 1/882 reach 0 exactly; at 48 kHz the float steps leave a
    // remainder, so one more sample is needed.
    EXPECT_EQ (fadeLength (44100.0), 882);
    EXPECT_EQ (fadeLength (48000.0), 961);
}

TEST (BypassCrossfader, FadeIsLinearSpreadOverChunksAndCanTurnAround)
{
    BypassCrossfader fader;
    prepareAndPlay (fader, 44100.0, 100, 0);
    fader.targetGain = 0.0f;

    // Processed = -x, dry = x with delay 0: out = x (1 - 2g), so g is readable.
    const auto out = run (fader, 441, { 100, 41 }, 2, 2, 0);
    for (int i = 0; i < 441; ++i)
    {
        // Since out = x (1 - 2g), the gain is g = (1 - out / x) / 2. At i = 0 it is expected to be
        // 1 - 1/882, so the gain steps before the first sample is mixed.
        const float g = (1.0f - out.getSample (0, i) / inputSample (0, i)) * 0.5f;
        ASSERT_NEAR (g, 1.0f - (float) (i + 1) / 882.0f, 1.0e-4f) << i;
    }
    // 441 steps of 1/882 from 1 leave the gain at 0.5, whatever the chunk boundaries.
    EXPECT_NEAR (fader.gain, 0.5f, 1.0e-4f);

    fader.targetGain = 1.0f;
    run (fader, 441, { 100 }, 2, 2, 0);
    // Raising the target midway turns the fade around from 0.5, and 441 more steps bring the gain
    // back to 1.
    EXPECT_NEAR (fader.gain, 1.0f, 1.0e-4f);
}

TEST (BypassCrossfader, ChannelsFadeAlike)
{
    BypassCrossfader stereo, mono;
    for (auto* fader : { &stereo, &mono })
    {
        prepareAndPlay (*fader, 48000.0, 256, 65);
        fader->targetGain = 0.0f;
    }
    run (stereo, 300, { 256 }, 2, 2, 65);
    run (mono, 300, { 256 }, 1, 1, 65);
    // Equal gains and write positions show that the fade and the ring advance once per sample
    // frame, not once per channel sample.
    EXPECT_EQ (stereo.gain, mono.gain);
    EXPECT_EQ (stereo.writeIndex, mono.writeIndex);
}

TEST (BypassCrossfader, NoOutputChannelsStillProcessesButKeepsTheFade)
{
    BypassCrossfader fader;
    fader.prepare (48000.0, 64, 0);
    fader.targetGain = 0.0f;

    juce::AudioBuffer<float> chunk (2, 64);
    chunk.clear();
    int calls = 0;
    // With no output channels, the processing still runs once, but the gain stays at 1 instead of
    // taking the new target and the write position doesn't move.
    fader.process (chunk, 2, 0, 0, [&calls] (juce::AudioBuffer<float>&) { ++calls; });
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (fader.gain, 1.0f);
    EXPECT_EQ (fader.writeIndex, 0);
}
