#include "engine/CorvaneTesselProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** A processor in a given layout, prepared as a host would prepare it. */
    struct PreparedProcessor
    {
        explicit PreparedProcessor (double sampleRate = 44100.0, int blockSize = 512,
                                    juce::AudioChannelSet in = juce::AudioChannelSet::stereo(),
                                    juce::AudioChannelSet out = juce::AudioChannelSet::stereo(),
                                    bool prepare = true)
            : rate (sampleRate)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            EXPECT_TRUE (processor.setBusesLayout (layout));
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            if (prepare)
                processor.prepareToPlay (sampleRate, blockSize);
        }

        void set (const char* id, float plainValue)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        /** Processes a copy of the input in host blocks of the given size. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize)
        {
            auto buffer = input;
            juce::MidiBuffer midi;
            for (int pos = 0; pos < buffer.getNumSamples(); pos += juce::jmax (blockSize, 1))
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos,
                                                juce::jmin (blockSize, buffer.getNumSamples() - pos));
                processor.processBlock (block, midi);
            }
            return buffer;
        }

        double rate;
        CorvaneTesselProcessor processor;
    };

    juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + 0.3 * ch));
        return buffer;
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    }

    float peakOf (const juce::AudioBuffer<float>& buffer, int from)
    {
        return buffer.getMagnitude (0, from, buffer.getNumSamples() - from);
    }
}

TEST (ProcessingCore, UnpreparedProcessorPassesAudioThrough)
{
    PreparedProcessor stereo (44100.0, 512, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
    const auto input = sine (2, 700, 1000.0, 44100.0);
    EXPECT_TRUE (identical (stereo.run (input, 700), input, 2));
    EXPECT_EQ (stereo.processor.inputLevel.load(), 0.0f);
    EXPECT_EQ (stereo.processor.getLatencySamples(), 0);

    PreparedProcessor monoToStereo (44100.0, 512, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false);
    auto output = monoToStereo.run (input, 700);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (0, i));
}

TEST (ProcessingCore, LatencyIsTheOversamplersAtEveryRate)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        PreparedProcessor prepared (rate, 256);
        EXPECT_EQ (prepared.processor.getLatencySamples(), 65) << rate;
    }
}

TEST (ProcessingCore, LongHostBlocksAreCutIntoChunks)
{
    // 1300 samples with 512 prepared: chunks of 512, 512 and 276, the same
    // samples as three separate blocks of those lengths.
    PreparedProcessor whole, split;
    for (auto* p : { &whole, &split })
        p->set ("drive", 0.7f);

    const auto input = sine (2, 1300 * 6, 440.0, 44100.0, 0.8f);
    const auto a = whole.run (input, 1300);
    const auto b = split.run (input, 512);
    // The host blocks of b are 512 long, so chunk boundaries differ from a
    // only where 1300-sample blocks end; with settled parameters both agree.
    EXPECT_TRUE (identical (a, b, 2));
    EXPECT_GT (whole.processor.inputLevel.load(), 0.5f);

    // The meter moves once per chunk, by the chunk's own length: one loud
    // sample in the first 512 of a fresh 1300-sample block gives an attack
    // over 512 samples and releases over 512 and 276, where one pass over
    // the whole block would attack over 1300.
    PreparedProcessor metered;
    juce::AudioBuffer<float> click (2, 1300);
    click.clear();
    click.setSample (0, 100, 1.0f);
    metered.run (click, 1300);

    const auto step = [] (int samples, float seconds) { return std::exp (-((float) samples / 44100.0f) / seconds); };
    const float chunked = (1.0f - step (512, 0.01f)) * step (512, 0.3f) * step (276, 0.3f);
    EXPECT_NEAR (metered.processor.inputLevel.load(), chunked, 1.0e-5f);
    EXPECT_GT (std::abs (chunked - (1.0f - step (1300, 0.01f))), 0.2f);
}

TEST (ProcessingCore, EmptyBlockChangesNothing)
{
    PreparedProcessor touched, untouched;
    const auto input = sine (2, 4096, 300.0, 44100.0);
    touched.run (input, 512);
    untouched.run (input, 512);
    const float level = touched.processor.inputLevel.load();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    touched.processor.processBlock (empty, midi);
    touched.processor.processBlockBypassed (empty, midi);
    EXPECT_EQ (touched.processor.inputLevel.load(), level);

    EXPECT_TRUE (identical (touched.run (input, 512), untouched.run (input, 512), 2));
}

TEST (ProcessingCore, InputMeterAttacksInTenAndReleasesInThreeHundredMilliseconds)
{
    PreparedProcessor prepared (44100.0, 441);
    juce::AudioBuffer<float> loud (2, 441);
    loud.clear();
    loud.setSample (1, 100, -1.0f); // the peak of either channel counts

    prepared.run (loud, 441); // one 10 ms chunk
    EXPECT_NEAR (prepared.processor.inputLevel.load(), 1.0f - std::exp (-1.0f), 1.0e-5f);

    juce::AudioBuffer<float> quiet (2, 441 * 30);
    quiet.clear();
    prepared.run (quiet, 441); // 300 ms of silence
    EXPECT_NEAR (prepared.processor.inputLevel.load(), (1.0f - std::exp (-1.0f)) * std::exp (-1.0f), 1.0e-4f);
}

TEST (ProcessingCore, OutputGainRampsLinearlyOverFiftyMilliseconds)
{
    PreparedProcessor prepared;
    prepared.set ("drive", 0.0f);
    prepared.run (juce::AudioBuffer<float> (sine (2, 44100, 200.0, 44100.0, 0.0f)), 512);

    juce::AudioBuffer<float> dc (2, 8192);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.5f, 8192);
    const float unity = prepared.run (dc, 512).getSample (0, 8000);

    prepared.set ("output", -18.0f);
    const auto output = prepared.run (dc, 512);

    // DC passes the oversampler at a constant level, so the output shows the gain itself.
    const float target = juce::Decibels::decibelsToGain (-18.0f);
    EXPECT_NEAR (target, 0.1259f, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, 1102) / unity, 1.0f + (target - 1.0f) * 1103.0f / 2205.0f, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, 2204) / unity, target, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, 6000) / unity, target, 1.0e-5f);
}

TEST (ProcessingCore, ToneTiltsAroundTwelveHundredHertz)
{
    struct Case { float tone; double frequency; float expectedDb; };
    const Case cases[] {
        { 1.0f, 15000.0, 3.7f }, { 1.0f, 60.0, -3.9f }, { -1.0f, 15000.0, -3.7f }, { -1.0f, 60.0, 3.9f }, { 0.0f, 5000.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor prepared (44100.0, 512);
        prepared.set ("drive", 0.0f);
        prepared.set ("tone", c.tone);
        const auto input = sine (2, 44100, c.frequency, 44100.0, 0.25f);
        const auto output = prepared.run (input, 512);
        const float gainDb = juce::Decibels::gainToDecibels (peakOf (output, 22050) / peakOf (input, 22050));
        EXPECT_NEAR (gainDb, c.expectedDb, 0.35f) << c.tone << " at " << c.frequency;
    }
}

TEST (ProcessingCore, VariantOfAnUnselectedCharacterChangesNothing)
{
    PreparedProcessor changed, unchanged;
    for (auto* p : { &changed, &unchanged })
    {
        p->set ("character", 1.0f); // Tape
        p->set ("drive", 0.8f);
    }
    const auto input = sine (2, 8192, 500.0, 44100.0);
    changed.run (input, 512);
    unchanged.run (input, 512);

    changed.set ("tubetype", 1.0f);
    EXPECT_TRUE (identical (changed.run (input, 512), unchanged.run (input, 512), 2));
}

TEST (ProcessingCore, MonoOutputProcessesOneChannelLikeStereo)
{
    PreparedProcessor mono (44100.0, 512, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    PreparedProcessor stereo;
    for (auto* p : { &mono, &stereo })
    {
        p->set ("drive", 0.9f);
        p->set ("character", 3.0f);
        p->set ("tone", 0.4f);
    }

    const auto input = sine (2, 10000, 700.0, 44100.0);
    juce::AudioBuffer<float> monoInput (1, 10000);
    monoInput.copyFrom (0, 0, input, 0, 0, 10000);

    const auto monoOut = mono.run (monoInput, 512);
    const auto stereoOut = stereo.run (input, 512);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
}

TEST (ProcessingCore, CharacterChangeCrossfadesInTwentyMilliseconds)
{
    // Two twins switch to Tape at the same sample, one from Tube and one from
    // Iron. Their new Tape stages start alike from a cleared state, so their
    // outputs differ only by the part of the old characters still in the
    // fade, which shrinks linearly from all of it to nothing. The fade's
    // length is the full difference (measured before the switch) over the
    // rate at which it shrinks.
    PreparedProcessor fromTube, fromIron;
    for (auto* p : { &fromTube, &fromIron })
        p->set ("drive", 1.0f);
    fromIron.set ("character", 2.0f);

    const auto input = sine (2, 44100, 900.0, 44100.0, 0.5f);
    const auto tubeBefore = fromTube.run (input, 441);
    const auto ironBefore = fromIron.run (input, 441);

    for (auto* p : { &fromTube, &fromIron })
        p->set ("character", 1.0f);
    const auto tubeAfter = fromTube.run (input, 441);
    const auto ironAfter = fromIron.run (input, 441);

    // Means over whole periods of the 900 Hz sine (49 samples), so that its
    // shape averages out; the switch reaches the output about 65 samples in.
    const auto meanDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int length)
    {
        double sum = 0.0;
        for (int i = from; i < from + length; ++i)
            sum += std::abs (a.getSample (0, i) - b.getSample (0, i));
        return sum / length;
    };
    const int window = 5 * 49;
    const double full = meanDifference (tubeBefore, ironBefore, 44100 - window, window);
    const double early = meanDifference (tubeAfter, ironAfter, 65 + 44, window);
    const double late = meanDifference (tubeAfter, ironAfter, 65 + 44 + 441, window);
    ASSERT_GT (full, 0.01) << "Tube and Iron differ";
    ASSERT_GT (early, late);

    const double fadeMilliseconds = full / ((early - late) / 10.0);
    EXPECT_NEAR (fadeMilliseconds, 20.0, 0.5);
    EXPECT_LT (meanDifference (tubeAfter, ironAfter, 65 + 21 * 441 / 10, 4410), 1.0e-7)
        << "nothing of the old character is left after the fade";
}

TEST (ProcessingCore, PreparingAgainStartsAfresh)
{
    // An instance that ran at 44.1 kHz with 512-sample blocks (mid-fade,
    // with moving parameters), prepared again at 96 kHz for 2048 and fed
    // 4096-sample blocks, sounds exactly as a fresh instance at 96 kHz
    // prepared with the same settings.
    PreparedProcessor reused (44100.0, 512),
        fresh (96000.0, 2048, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
    for (auto* p : { &reused, &fresh })
    {
        p->set ("drive", 0.8f);
        p->set ("tone", 0.6f);
        p->set ("mix", 0.7f);
        p->set ("output", -3.0f);
    }
    reused.run (sine (2, 8192, 300.0, 44100.0), 512);
    reused.set ("character", 1.0f);
    reused.set ("drive", 0.4f);
    reused.run (sine (2, 300, 300.0, 44100.0), 300);
    reused.set ("character", 0.0f);
    reused.set ("drive", 0.8f);

    for (auto* p : { &reused, &fresh })
    {
        p->processor.setRateAndBufferSizeDetails (96000.0, 2048);
        p->processor.prepareToPlay (96000.0, 2048);
    }

    const auto input = sine (2, 4096 * 6, 500.0, 96000.0, 0.7f);
    const auto a = reused.run (input, 4096);
    const auto b = fresh.run (input, 4096);
    EXPECT_TRUE (identical (a, b, 2));
    EXPECT_EQ (reused.processor.inputLevel.load(), fresh.processor.inputLevel.load());
    EXPECT_EQ (reused.processor.getLatencySamples(), 65);
}
