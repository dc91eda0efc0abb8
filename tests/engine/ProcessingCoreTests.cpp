#include "engine/CorvaneTesselProcessor.h"
#include "support/LargestDifference.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
        return comparison::peakOf (buffer.getReadPointer (0, from), buffer.getNumSamples() - from);
    }
}

TEST (ProcessingCore, UnpreparedProcessorPassesAudioThrough)
{
    PreparedProcessor stereo (44100.0, 512, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
    const auto input = sine (2, 700, 1000.0, 44100.0);
    EXPECT_TRUE (identical (stereo.run (input, 700), input, 2));
    EXPECT_EQ (stereo.processor.inputLevel.load(), 0.0f);
    EXPECT_EQ (stereo.processor.getLatencySamples(), 65) << "a host may read it before the first activation";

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

TEST (ProcessingCore, StartingAfreshForgetsWhatPlayedBefore)
{
    // An instance that ran at 44.1 kHz with 512-sample blocks, mid-way
    // through a character fade with moving parameters and through a fade
    // into bypass, then prepared again or reset, sounds exactly as a fresh
    // instance prepared with the same settings: the first block takes the
    // bypass as it stands, without a fade.
    struct Restart { const char* how; double rate; int block; bool reset; };
    const Restart restarts[] { { "prepared again at 96 kHz for 2048", 96000.0, 2048, false },
                               { "reset", 44100.0, 512, true } };

    for (const auto& restart : restarts)
    {
        PreparedProcessor reused (44100.0, 512),
            fresh (restart.rate, restart.block, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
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

        auto bypassed = sine (2, 300, 300.0, 44100.0);
        juce::MidiBuffer midi;
        reused.processor.processBlockBypassed (bypassed, midi);

        if (restart.reset)
        {
            reused.processor.reset();
            EXPECT_EQ (reused.processor.inputLevel.load(), 0.0f) << "the meter starts again from silence";
        }
        else
        {
            reused.processor.setRateAndBufferSizeDetails (restart.rate, restart.block);
            reused.processor.prepareToPlay (restart.rate, restart.block);
        }
        fresh.processor.setRateAndBufferSizeDetails (restart.rate, restart.block);
        fresh.processor.prepareToPlay (restart.rate, restart.block);

        const auto input = sine (2, restart.block * 12, 500.0, restart.rate, 0.7f);
        const auto a = reused.run (input, restart.block * 2);
        const auto b = fresh.run (input, restart.block * 2);
        EXPECT_TRUE (identical (a, b, 2)) << restart.how;
        EXPECT_EQ (reused.processor.inputLevel.load(), fresh.processor.inputLevel.load()) << restart.how;
        EXPECT_EQ (reused.processor.getLatencySamples(), 65) << restart.how;
    }
}

TEST (ProcessingCore, SilenceAfterAResetIsSilent)
{
    // What played before a reset is gone from every filter, the oversampler
    // and the bypass's delay line alike, whether it played or was bypassed.
    for (bool bypassed : { false, true })
    {
        PreparedProcessor prepared;
        prepared.set ("drive", 1.0f);
        const auto play = [&prepared, bypassed] (juce::AudioBuffer<float> buffer)
        {
            juce::MidiBuffer midi;
            for (int pos = 0; pos < buffer.getNumSamples(); pos += 512)
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, pos, juce::jmin (512, buffer.getNumSamples() - pos));
                if (bypassed)
                    prepared.processor.processBlockBypassed (block, midi);
                else
                    prepared.processor.processBlock (block, midi);
            }
            return buffer;
        };

        play (sine (2, 22050, 110.0, 44100.0, 0.5f));
        prepared.processor.reset();
        EXPECT_LE (comparison::peakOf (play (sine (2, 4410, 110.0, 44100.0, 0.0f))), 1.0e-5f) << (bypassed ? "bypassed" : "playing");
    }
}

namespace
{
    /** A character with its variant, as the three parameters hold it. */
    struct Pick { const char* name; float character, tubeType, tapeSpeed; };
    constexpr Pick triode { "Triode", 0, 0, 0 }, pentode { "Pentode", 0, 1, 0 }, tape15 { "Tape", 1, 0, 0 },
                   tape30 { "Tape 30", 1, 0, 1 }, iron { "Iron", 2, 0, 0 }, sizzle { "Sizzle", 3, 0, 0 };

    void select (PreparedProcessor& prepared, const Pick& pick)
    {
        prepared.set ("character", pick.character);
        prepared.set ("tubetype", pick.tubeType);
        prepared.set ("tapespeed", pick.tapeSpeed);
    }

    /** The click measure: the largest second difference of the output at
        drive 0.9, a 40 Hz sine at 0.7 and 128-sample blocks, while the picks
        follow one another a block apart. It is taken from 0.25 s in, once
        the sine's onset has settled; the first change comes 20 blocks later,
        and the last fade is over well before the end. */
    float clickMeasure (const std::vector<Pick>& picks)
    {
        constexpr int blockSize = 128, settled = 87, firstChange = settled + 20, numBlocks = firstChange + 80;
        PreparedProcessor prepared (44100.0, blockSize, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
        prepared.set ("drive", 0.9f);
        select (prepared, picks.front());
        prepared.processor.prepareToPlay (44100.0, blockSize);

        auto output = sine (2, blockSize * numBlocks, 40.0, 44100.0, 0.7f);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            const int step = b - firstChange + 1;
            if (step > 0 && step < (int) picks.size())
                select (prepared, picks[(size_t) step]);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            prepared.processor.processBlock (block, midi);
        }

        comparison::Largest roughest;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled * blockSize; i < output.getNumSamples(); ++i)
                roughest.add (std::abs (output.getSample (ch, i) - 2.0f * output.getSample (ch, i - 1) + output.getSample (ch, i - 2)));
        return roughest.value;
    }
}

TEST (ProcessingCore, ChangesWithinAFadeAreNoRougherThanOne)
{
    // A drag across the selector, or automation, picks every option it
    // passes, a block apart. However many changes fall within a fade, the
    // output must be no rougher than the roughest of the single changes it
    // is made of.
    const std::vector<std::vector<Pick>> runs {
        { tape15, sizzle, triode },
        { tape15, iron, sizzle },
        { tape15, iron, sizzle, triode },
        { triode, pentode, triode },
        { tape15, tape30, iron },
    };

    std::printf ("click measure (largest second difference): steady %.4f\n", (double) clickMeasure ({ tape15 }));
    for (const auto& picks : runs)
    {
        std::string name = picks.front().name;
        float roughestSingle = 0.0f;
        for (size_t i = 1; i < picks.size(); ++i)
        {
            name += std::string (" -> ") + picks[i].name;
            roughestSingle = juce::jmax (roughestSingle, clickMeasure ({ picks[i - 1], picks[i] }));
        }

        const float measured = clickMeasure (picks);
        std::printf ("  %-40s %.4f, roughest single change %.4f\n", name.c_str(), (double) measured, (double) roughestSingle);
        EXPECT_LE (measured, 2.0f * roughestSingle) << name;
    }
}

TEST (ProcessingCore, AStateLoadedDuringPlaybackChangesTheCharacterOnce)
{
    // A load writes the parameters one after another. A block that runs
    // between the character and its variant must not take the half-loaded
    // selection (Tape at 15 ips on the way from Pentode to Tape at 30 ips):
    // the instance sounds exactly like a twin whose load fell between blocks.
    const auto blob = stateblobs::makeBlob ("<CorvaneTessel><PARAM id=\"character\" value=\"1\"/>"
                                            "<PARAM id=\"tubetype\" value=\"0\"/><PARAM id=\"tapespeed\" value=\"1\"/>"
                                            "</CorvaneTessel>");
    PreparedProcessor loading, twin;
    for (auto* p : { &loading, &twin })
    {
        select (*p, pentode);
        p->set ("drive", 0.7f);
    }

    const auto input = sine (2, 512 * 40, 220.0, 44100.0, 0.6f);
    auto fromLoading = input, fromTwin = input;
    juce::MidiBuffer midi;
    const auto blockOf = [] (juce::AudioBuffer<float>& all, int b) { return juce::AudioBuffer<float> (all.getArrayOfWritePointers(), 2, b * 512, 512); };

    // The audio thread runs a block as soon as the character is written.
    struct BlockAfterTheCharacter : juce::AudioProcessorValueTreeState::Listener
    {
        std::function<void()> runBlock;
        void parameterChanged (const juce::String&, float) override { if (runBlock) std::exchange (runBlock, nullptr)(); }
    } listener;
    loading.processor.parameters.addParameterListener ("character", &listener);

    for (int b = 0; b < 40; ++b)
    {
        auto loadingBlock = blockOf (fromLoading, b), twinBlock = blockOf (fromTwin, b);
        if (b == 20)
        {
            listener.runBlock = [&] { loading.processor.processBlock (loadingBlock, midi); };
            loading.processor.setStateInformation (blob.getData(), (int) blob.getSize());
            ASSERT_EQ (listener.runBlock, nullptr) << "the block ran inside the load";
            twin.processor.processBlock (twinBlock, midi);
            twin.processor.setStateInformation (blob.getData(), (int) blob.getSize());
            continue;
        }
        loading.processor.processBlock (loadingBlock, midi);
        twin.processor.processBlock (twinBlock, midi);
    }
    loading.processor.parameters.removeParameterListener ("character", &listener);

    EXPECT_EQ (comparison::largestDifference (fromLoading, fromTwin), 0.0f);
}
