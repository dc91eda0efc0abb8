// The processor runs its stages in blocks with vector maths. Its output must
// follow the model's exact per-sample form, which this file keeps as the
// oracle: the processing core written sample by sample with the stage's
// processSample and setParameters, the standard library's tanh and pow.

#include "engine/CorvaneTesselProcessor.h"
#include "support/LargestDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
    /** The plain parameter values a block is processed with. */
    struct Values
    {
        // The defaults are a mid drive, fully wet mix, 0 dB output and tone 0, which leaves the
        // tilt flat.
        float drive = 0.3f, character = 0.0f, tubeType = 0.0f, tapeSpeed = 0.0f;
        float tone = 0.0f, mix = 1.0f, output = 0.0f;
    };

    // Converts decibels to linear gain, treating -100 dB and below as silence. For example, -12
    // gives 10^-0.6, about 0.251, and 6 gives about 1.995.
    float gainOf (float decibels) { return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f; }

    /** A new ramp only for a target that really differs, as the processor does. */
    void setTarget (juce::SmoothedValue<float>& smoothed, float target)
    {
        // Comparing against the target rather than the current value means that repeating a target
        // mid-ramp leaves the ramp running, whereas setTargetValue would start a full-length ramp
        // again. The tolerance is float epsilon times the larger magnitude, floored at the
        // smallest normal float so that two tiny values still need a real difference.
        const float current = smoothed.getTargetValue();
        const float tolerance = juce::jmax (std::numeric_limits<float>::min(),
                                            std::numeric_limits<float>::epsilon()
                                                * juce::jmax (std::abs (current), std::abs (target)));
        if (std::abs (target - current) > tolerance)
            smoothed.setTargetValue (target);
    }

    /** The main buses: stereo, mono, or mono input into stereo output. */
    struct Layout
    {
        const char* name;
        int inputs, outputs;
    };
    // For mono to stereo, the buffer holds two channels and only the first carries input.
    constexpr Layout stereo { "stereo", 2, 2 }, mono { "mono", 1, 1 }, monoToStereo { "mono to stereo", 1, 2 };

    /** The processing core, one oversampled sample at a time, exactly as the
        model defines it. */
    class ReferenceCore
    {
    public:
        // This must run before process. It rebuilds the oversampler, which drops any earlier
        // filter state, and the exponent 3 gives 8x oversampling on two channels even for mono.
        void prepare (double sampleRate, int blockSize, const Values& v, const Layout& busLayout)
        {
            layout = busLayout;
            hostRate = (float) sampleRate;
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
            oversampler->initProcessing ((size_t) blockSize);

            const float fs8 = hostRate * 8.0f;
            // This is a one-pole step applied every 64 oversampled samples with a 30 ms time
            // constant. At 44.1 kHz, fs8 is 352800, 64 / (352800 x 0.03) is about 0.00605, and the
            // coefficient is about 0.00603.
            driveCoefficient = (float) (1.0 - std::exp (-64.0 / ((double) fs8 * 0.03)));
            driveCurrent = driveTarget = v.drive;
            driveCounter = 0;

            character = characterIndexFromRaw (v.character);
            variant = variantFlagFor (character, v.tubeType, v.tapeSpeed) ? 1 : 0;
            for (auto& stage : stages)
            {
                stage.prepare (fs8);
                stage.setParameters (character, driveCurrent, variant);
            }
            // The previous stages start as copies, so a fade begins from the same settings.
            for (int ch = 0; ch < 2; ++ch)
                previousStages[ch] = stages[ch];

            fade = 0.0f;
            // A crossfade lasts 20 ms of oversampled samples, which is 7056 at 44.1 kHz.
            fadeStep = 1.0f / (fs8 * 0.02f);

            // Tone and mix advance once per oversampled sample, so their 50 ms ramps last 17640
            // steps at 44.1 kHz. Output advances once per host sample and takes 2205 steps.
            const int rampSteps = (int) std::floor ((double) fs8 * 0.05);
            tone.reset (rampSteps);
            tone.setCurrentAndTargetValue (v.tone);
            mix.reset (rampSteps);
            mix.setCurrentAndTargetValue (v.mix);
            output.reset ((int) std::floor (sampleRate * 0.05));
            output.setCurrentAndTargetValue (gainOf (v.output));

            for (auto& f : toneFilters)
            {
                f.state = 0.0f;
                f.coefficient = std::exp (-7539.8228f / fs8);
                // The tone tilts the two bands by plus and minus half of tone x 8 dB: tone 1 gives
                // the high band +4 dB (about 1.585) and the low band -4 dB (about 0.631).
                f.highGain = gainOf (8.0f * v.tone * 0.5f);
                f.lowGain = gainOf (8.0f * v.tone * -0.5f);
            }
        }

        void process (juce::AudioBuffer<float>& buffer, const Values& v)
        {
            const int n = buffer.getNumSamples();
            const int channels = layout.outputs;

            // Mono input feeds both sides of a stereo output before anything runs.
            if (layout.inputs == 1 && layout.outputs == 2)
                buffer.copyFrom (1, 0, buffer, 0, 0, n);

            // Only the target moves here; driveCurrent follows in the 64-sample steps inside the
            // loop.
            driveTarget = v.drive;
            setTarget (tone, v.tone);

            // A change waits until a running fade has ended.
            const int newCharacter = characterIndexFromRaw (v.character);
            const int newVariant = variantFlagFor (newCharacter, v.tubeType, v.tapeSpeed) ? 1 : 0;
            // This check runs once per block, so a change made during a fade is taken up at the
            // first block that starts after the fade has ended.
            if (fade == 0.0f && (newCharacter != character || newVariant != variant))
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    // The previous stage takes over the running stage with its filter memory,
                    // while the new stage restarts from cleared filters. At fade 1 the output is
                    // entirely the previous stage's, and it moves to the new one as fade falls.
                    previousStages[ch] = stages[ch];
                    stages[ch].clearFilterState();
                }
                fade = 1.0f;
                character = newCharacter;
                variant = newVariant;
            }

            // The new character reaches the stages at the block's start, with the drive as it
            // stands.
            for (int ch = 0; ch < channels; ++ch)
                stages[ch].setParameters (character, driveCurrent, variant);

            setTarget (mix, v.mix);
            setTarget (output, gainOf (v.output));

            // Only the output layout's channels are wrapped, so a mono layout oversamples and
            // processes a single channel.
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
            auto up = oversampler->processSamplesUp (block);

            for (size_t j = 0; j < up.getNumSamples(); ++j)
            {
                const float m = mix.getNextValue();

                // The counter persists across blocks, so drive updates land at any offset. A
                // 1-sample host block is 8 oversampled samples and only advances the counter.
                if (++driveCounter >= 64)
                {
                    driveCounter = 0;
                    if (driveCurrent != driveTarget)
                    {
                        driveCurrent = driveCurrent + (driveTarget - driveCurrent) * driveCoefficient;
                        // Snapping within 0.0001 ends the ramp, and the inequality check then
                        // stops further setParameters calls.
                        if (std::abs (driveTarget - driveCurrent) < 0.0001f)
                            driveCurrent = driveTarget;
                        for (int ch = 0; ch < channels; ++ch)
                            stages[ch].setParameters (character, driveCurrent, variant);
                    }
                }

                // Gains are recomputed only while the ramp runs; otherwise they keep the values
                // from prepare or from the last ramp step.
                if (tone.isSmoothing())
                {
                    const float t = tone.getNextValue() * 8.0f;
                    for (auto& f : toneFilters)
                    {
                        f.highGain = gainOf (t * 0.5f);
                        f.lowGain = gainOf (t * -0.5f);
                    }
                }

                for (size_t ch = 0; ch < (size_t) channels; ++ch)
                {
                    auto& f = toneFilters[ch];
                    const float x = up.getSample ((int) ch, (int) j);
                    float y = stages[ch].processSample (x);
                    if (fade > 0.0f)
                        y = y + (previousStages[ch].processSample (x) - y) * fade;
                    // lp is a one-pole low-pass of the stage output, and y - lp is the high part.
                    // Each part gets its own gain.
                    const float lp = y + (f.state - y) * f.coefficient;
                    f.state = lp;
                    // This blends the dry and wet signals: m of 1 gives the tilted wet signal
                    // alone, and m of 0 gives the oversampled input x unchanged.
                    up.setSample ((int) ch, (int) j, x + ((y - lp) * f.highGain + lp * f.lowGain - x) * m);
                }

                // Fade steps down once per oversampled sample after all channels, so every channel
                // uses the same fade value, and it clamps at 0.
                if (fade > 0.0f)
                    fade = juce::jmax (fade - fadeStep, 0.0f);
            }

            // Downsampling writes back through block into buffer.
            oversampler->processSamplesDown (block);

            for (int i = 0; i < n; ++i)
            {
                // Output gain is applied per host sample after downsampling, with one value shared
                // by all channels.
                const float g = output.getNextValue();
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, buffer.getSample (ch, i) * g);
            }
        }

    private:
        Layout layout = stereo;
        std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
        // previousStages sound only while fade is above 0.
        SaturationStage stages[2], previousStages[2];
        ToneFilter toneFilters[2];
        juce::SmoothedValue<float> tone, mix, output;
        float hostRate = 48000.0f, driveCurrent = 0.0f, driveTarget = 0.0f, driveCoefficient = 1.0f;
        float fade = 0.0f, fadeStep = 0.001f;
        int driveCounter = 0, character = 0, variant = 0;
    };

    //==============================================================================
    struct Character { const char* name; float character, tubeType, tapeSpeed; };
    // For character 0 the tube type selects the variant, and for character 1 the tape speed does.
    const Character characters[] {
        { "Triode", 0, 0, 0 }, { "Pentode", 0, 1, 0 }, { "Tape 15", 1, 0, 0 },
        { "Tape 30", 1, 0, 1 }, { "Iron", 2, 0, 0 }, { "Sizzle", 3, 0, 0 },
    };

    /** Changes to the plain values before a given block. */
    using Schedule = std::function<void (int block, Values&)>;

    struct Case
    {
        std::string name;
        double sampleRate;
        Values start;
        Schedule schedule;
        // Cases with this flag set also require bit-identical output, beyond the shared bound.
        bool exact; // nothing approximated: the output must match bit for bit
        Layout layout = stereo;
    };

    /** Sines and noise with full-scale peaks, and a stretch of full-scale square wave. */
    juce::AudioBuffer<float> programme (int numSamples, double sampleRate)
    {
        // The fixed seed makes the input the same on every run.
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const double t = i / sampleRate;
                // The peaks sum to 0.55 + 0.3 + 0.15 = 1.0, so jlimit only trims rounding. The
                // square wave runs from 30 to 45 ms, which is samples 1323 to 1984 at 44.1 kHz.
                float x = (float) (0.55 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t + ch)
                                 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t))
                        + (random.nextFloat() - 0.5f) * 0.3f;
                if (t > 0.03 && t < 0.045)
                    x = std::sin (juce::MathConstants<double>::twoPi * 60.0 * t) > 0.0 ? 1.0f : -1.0f;
                buffer.setSample (ch, i, juce::jlimit (-1.0f, 1.0f, x));
            }
        return buffer;
    }

    /** The drive moves to the other end and back, through the smoother. */
    Schedule driveThereAndBack (float drive)
    {
        // The drive moves to its mirror value: 0.3 goes to 0.7 at block 2 and returns at block 9,
        // while 0 goes to 1 and 1 goes to 0.
        return [drive] (int block, Values& v)
        {
            if (block == 2) v.drive = 1.0f - drive;
            if (block == 9) v.drive = drive;
        };
    }

    /** A fade to the next character, turned back halfway, with the drive moving. */
    Schedule fadeToAndBack (const Character& character, const Character& next)
    {
        // Block 3 is 512 samples, or 11.6 ms at 44.1 kHz, which is under the 20 ms fade. The
        // return requested at block 4 therefore waits, and at 44.1 kHz the fade ends during block
        // 5, after 512 + 1 + 450 samples or 21.8 ms, so the switch back starts at block 6.
        return [&next, &character] (int block, Values& v)
        {
            const auto& target = block == 3 ? next : character;
            if (block == 3 || block == 4)
            {
                v.character = target.character;
                v.tubeType = target.tubeType;
                v.tapeSpeed = target.tapeSpeed;
            }
            if (block == 3) v.drive = 0.9f;
        };
    }

    // Each rate gives 13 cases per character, times six characters, plus one dry case, which makes
    // 79 per rate and 158 in all.
    std::vector<Case> cases()
    {
        std::vector<Case> result;
        const auto withCharacter = [] (const Character& c, float drive)
        {
            Values v;
            v.character = c.character;
            v.tubeType = c.tubeType;
            v.tapeSpeed = c.tapeSpeed;
            v.drive = drive;
            return v;
        };

        for (double rate : { 44100.0, 96000.0 })
        {
            // The rate labels read "44.1 kHz" and "96.0 kHz".
            const auto at = juce::String (rate / 1000.0, 1).toStdString() + " kHz";

            for (size_t c = 0; c < std::size (characters); ++c)
            {
                const auto& character = characters[c];
                // The modulo wraps the last character back to the first.
                const auto& next = characters[(c + 1) % std::size (characters)];
                const auto name = std::string (character.name) + " at " + at;

                for (float drive : { 0.0f, 0.3f, 0.7f, 1.0f })
                {
                    const auto d = juce::String (drive, 1).toStdString();
                    // Only the still cases at drive 0 are marked exact.
                    result.push_back ({ name + ", drive " + d + " still", rate, withCharacter (character, drive), {}, drive == 0.0f });
                    result.push_back ({ name + ", drive " + d + " ramping", rate, withCharacter (character, drive),
                                        driveThereAndBack (drive), false });
                }

                result.push_back ({ name + ", fading to " + next.name + " and back", rate, withCharacter (character, 0.5f),
                                    fadeToAndBack (character, next), false });

                result.push_back ({ name + ", tone, mix and output moving", rate, withCharacter (character, 0.6f),
                                    [] (int block, Values& v)
                                    {
                                        if (block == 1) v.tone = 1.0f;
                                        if (block == 3) v.mix = 0.3f;
                                        if (block == 4) v.output = -12.0f;
                                        if (block == 6) v.tone = -0.5f;
                                        if (block == 7) v.mix = 0.8f;
                                        if (block == 8) v.output = 6.0f;
                                    },
                                    false });

                // The other layouts, one per rate. With mono input the second
                // channel's stage copies the first's settings at every drive
                // step, and sounds the first channel's input.
                const auto& layout = rate == 44100.0 ? monoToStereo : mono;
                const auto inLayout = name + ", " + layout.name;
                result.push_back ({ inLayout + ", drive 0.7 still", rate, withCharacter (character, 0.7f), {}, false, layout });
                result.push_back ({ inLayout + ", drive 0.3 ramping", rate, withCharacter (character, 0.3f),
                                    driveThereAndBack (0.3f), false, layout });
                result.push_back ({ inLayout + ", fading to " + next.name + " and back", rate, withCharacter (character, 0.5f),
                                    fadeToAndBack (character, next), false, layout });
            }

            // This dry case uses the default Triode settings with the drive at 0.
            Values dry;
            dry.drive = 0.0f;
            result.push_back ({ "Triode at " + at + ", drive 0, tone, mix and output moving", rate, dry,
                                [] (int block, Values& v)
                                {
                                    if (block == 1) v.tone = 0.8f;
                                    if (block == 3) v.mix = 0.4f;
                                    if (block == 5) v.output = -6.0f;
                                },
                                true });
        }
        return result;
    }

    void setParameter (CorvaneTesselProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // setValueNotifyingHost takes a normalised value, so the plain value is converted through
        // the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Hands the values to the processor and returns them as it reads them. */
    Values apply (CorvaneTesselProcessor& processor, const Values& v)
    {
        const std::pair<const char*, float> plain[] {
            { "drive", v.drive }, { "character", v.character }, { "tubetype", v.tubeType },
            { "tapespeed", v.tapeSpeed }, { "tone", v.tone }, { "mix", v.mix }, { "output", v.output },
        };
        for (const auto& [id, value] : plain)
            setParameter (processor, id, value);

        // The reference is fed these read-back values, so it sees the same numbers the processor
        // reads rather than the ones requested.
        const auto raw = [&processor] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
        return { raw ("drive"), raw ("character"), raw ("tubetype"), raw ("tapespeed"), raw ("tone"), raw ("mix"), raw ("output") };
    }
}

//==============================================================================
TEST (BlockPath, FollowsTheExactPerSampleForm)
{
    // Host blocks of changing length, none longer than prepared, so that the
    // drive updates fall anywhere within a block.
    constexpr int preparedBlock = 512;
    // The lengths sum to 5650 host samples over 16 blocks.
    const int blockLengths[] { 512, 300, 77, 512, 1, 450, 512, 64, 512, 333, 512, 200, 512, 512, 129, 512 };
    constexpr float bound = 1.0e-5f;

    std::printf ("largest difference from the exact per-sample form:\n");

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);

        CorvaneTesselProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.layout.inputs));
        buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.layout.outputs));
        // ASSERT ends this case if the layout is refused, before any processing.
        ASSERT_TRUE (processor.setBusesLayout (buses));
        processor.setRateAndBufferSizeDetails (c.sampleRate, preparedBlock);
        // The parameters are in place before prepareToPlay. The reference is prepared with the
        // same read-back values, so its smoothers start at them with no ramp.
        Values values = apply (processor, c.start);
        processor.prepareToPlay (c.sampleRate, preparedBlock);

        ReferenceCore reference;
        reference.prepare (c.sampleRate, preparedBlock, values, c.layout);

        int total = 0;
        for (int length : blockLengths)
            total += length;
        const auto input = programme (total, c.sampleRate);

        comparison::Largest largest;
        bool identical = true;
        juce::MidiBuffer midi;
        Values plain = c.start;

        // pos advances by the length of the block just processed.
        for (int block = 0, pos = 0; block < (int) std::size (blockLengths); pos += blockLengths[block++])
        {
            if (c.schedule)
            {
                // The schedule changes plain cumulatively, so earlier changes persist. Without a
                // schedule, values stay as they were read at the start.
                c.schedule (block, plain);
                values = apply (processor, plain);
            }

            // The host's buffer has a channel per input and output; with mono
            // input its second channel holds whatever the host left there.
            const int n = blockLengths[block];
            // For mono to stereo there are two channels, and channel 1 receives the programme's
            // second channel. The reference overwrites it with channel 0, so the processor must
            // ignore it to agree.
            const int bufferChannels = juce::jmax (c.layout.inputs, c.layout.outputs);
            juce::AudioBuffer<float> actual (bufferChannels, n), expected (bufferChannels, n);
            for (int ch = 0; ch < bufferChannels; ++ch)
            {
                actual.copyFrom (ch, 0, input, ch, pos, n);
                expected.copyFrom (ch, 0, input, ch, pos, n);
            }

            processor.processBlock (actual, midi);
            reference.process (expected, values);

            // Only the output channels are compared.
            for (int ch = 0; ch < c.layout.outputs; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float a = actual.getSample (ch, i), e = expected.getSample (ch, i);
                    // Exact equality is tracked apart from the largest difference, for the exact
                    // cases below.
                    identical = identical && a == e;
                    largest.addDifference (a, e);
                }
        }

        std::printf ("  %-66s %.2e%s\n", c.name.c_str(), (double) largest.value, identical ? " (identical)" : "");
        EXPECT_LE (largest.value, bound);
        if (c.exact)
        {
            EXPECT_TRUE (identical) << "nothing is approximated here, so nothing may differ";
        }
    }
}

//==============================================================================
namespace
{
    // 384000 is 8 x 48000. The variant comes from the tube type for character 0 and from the tape
    // speed otherwise.
    SaturationStage blockStage (const Character& c, float drive, float sampleRate = 384000.0f)
    {
        SaturationStage stage;
        stage.prepare (sampleRate);
        stage.setParametersForBlocks ((int) c.character, drive, c.character == 0.0f ? (int) c.tubeType : (int) c.tapeSpeed);
        return stage;
    }
}

TEST (BlockPath, SilenceStaysExactlySilentAndDriveZeroPassesExactly)
{
    // Every vector curve is exactly 0 at 0 and every filter stays at rest, so
    // digital silence comes out as digital silence, in every character.
    constexpr int length = 1000;
    std::vector<float> silence (length, 0.0f), signal (length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = std::sin ((float) i * 0.05f) * 0.9f;

    for (const auto& character : characters)
    {
        for (float drive : { 0.0f, 0.04f, 0.3f, 0.7f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << character.name << " at drive " << drive);
            SaturationStage stages[2] { blockStage (character, drive), blockStage (character, drive) };
            // The outputs are pre-filled with 1, so any sample the block fails to write as 0 shows
            // up.
            std::vector<float> left (length, 1.0f), right (length, 1.0f);
            const float* in[2] { silence.data(), silence.data() };
            float* out[2] { left.data(), right.data() };

            SaturationStage::processBlock (stages, 2, in, out, length);
            for (int i = 0; i < length; ++i)
                ASSERT_TRUE (left[(size_t) i] == 0.0f && right[(size_t) i] == 0.0f) << i;

            if (drive == 0.0f)
            {
                const float* music[2] { signal.data(), signal.data() };
                // The same stages are reused after the silence, so their state is whatever silence
                // left.
                SaturationStage::processBlock (stages, 2, music, out, length);
                EXPECT_EQ (left, signal) << "a dry stage passes its input exactly";
            }
        }
    }
}

TEST (BlockPath, SecondChannelCopiesTheSettingsAndKeepsItsOwnState)
{
    for (const auto& character : characters)
    {
        SCOPED_TRACE (character.name);
        auto first = blockStage (character, 0.2f);
        auto second = first;

        // Give the second stage a past of its own.
        std::vector<float> warmUp (300, 0.4f), ignored (300);
        const float* in[1] { warmUp.data() };
        float* out[1] { ignored.data() };
        SaturationStage::processBlock (&second, 1, in, out, 300);
        // secondAlone snapshots second's warmed-up state, which differs from first's untouched
        // state.
        auto secondAlone = second;

        // If copySettingsFrom carried over first's state, second's output would differ from
        // secondAlone's; equal output shows that only the settings moved.
        first.setParametersForBlocks (first.characterIndex, 0.8f, first.variant);
        second.copySettingsFrom (first);
        secondAlone.setParametersForBlocks (first.characterIndex, 0.8f, first.variant);

        // The copy sounds exactly like a stage given the settings directly.
        std::vector<float> signal (500), a (500), b (500);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = std::sin ((float) i * 0.03f);
        const float* music[1] { signal.data() };
        float* outA[1] { a.data() };
        float* outB[1] { b.data() };
        SaturationStage::processBlock (&second, 1, music, outA, 500);
        SaturationStage::processBlock (&secondAlone, 1, music, outB, 500);
        EXPECT_EQ (a, b);
    }
}

TEST (BlockPath, VectorCurvesStayWithinAFewUlpsOfTheExactOnes)
{
    // The block path's curves against the standard library's, in units in the
    // last place of the exact value, over the range the stages drive them in.
    // The bounds leave an ulp for the standard libraries of the platforms,
    // which differ from each other by about that much.
    const auto ulpsApart = [] (float vector, float exact)
    {
        // The unit is the gap from |exact| to the next float above it. At an exact 0 it is the
        // smallest denormal, so any nonzero vector result counts as very many ulps.
        const float unit = std::nextafter (std::abs (exact), std::numeric_limits<float>::infinity()) - std::abs (exact);
        return std::abs (vector - exact) / unit;
    };

    struct Curve { const char* name; std::function<FloatBatch (FloatBatch)> vector; std::function<float (float)> exact; float bound; };
    // A cubic bound of 0 demands that the vector and scalar cubic agree exactly.
    const Curve curves[] {
        { "tanh", [] (FloatBatch v) { return xsimd::tanh (v); }, [] (float v) { return std::tanh (v); }, 3.0f },
        { "soft clip shape", [] (FloatBatch v) { return softClipShape (v); }, [] (float v) { return softClipShape (v); }, 8.0f },
        { "cubic", [] (FloatBatch v) { return cubicSoftClip (v); }, [] (float v) { return cubicSoftClip (v); }, 0.0f },
    };

    for (const auto& curve : curves)
    {
        comparison::Largest largest;
        // The inputs run from -40 to 40 in steps of 0.001, which is 80000 values loaded four at a
        // time.
        for (int i = -40000; i < 40000; i += 4)
        {
            // The 16-byte alignment serves load_aligned and store_aligned.
            alignas (16) float in[4], out[4];
            for (int lane = 0; lane < 4; ++lane)
                in[lane] = (float) (i + lane) * 0.001f; // -40 to 40
            curve.vector (FloatBatch::load_aligned (in)).store_aligned (out);
            for (int lane = 0; lane < 4; ++lane)
                largest.add (ulpsApart (out[lane], curve.exact (in[lane])));
        }
        std::printf ("  %-16s within %.1f ulp\n", curve.name, (double) largest.value);
        EXPECT_LE (largest.value, curve.bound) << curve.name;
    }
}
