#include "host/HostedPlugin.h"
#include "support/LargestDifference.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

using comparison::largestDifference;

namespace
{
    constexpr int reportedLatency = 65;

    /** Counts the latency changes the module announces to its host. */
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyChanges;
        }
        int latencyChanges = 0;
    };

    juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + ch));
        return buffer;
    }

    /** A test signal of a few partials up to the given frequency. */
    juce::AudioBuffer<float> programme (int numSamples, double sampleRate, double highestPartial = 7700.0)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        const double partials[] { 110.0, 440.0, 1250.0, 3100.0, 7700.0 };
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                double x = 0.0;
                for (size_t k = 0; k < std::size (partials); ++k)
                    if (partials[k] <= highestPartial)
                        x += 0.15 * std::sin (juce::MathConstants<double>::twoPi * partials[k] * i / sampleRate + (double) k + ch);
                buffer.setSample (ch, i, (float) x);
            }
        return buffer;
    }

    /** Runs the input through the plug-in in host blocks of the given sizes
        (cycled), as a host's audio thread would; returns the output. */
    juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                      std::vector<int> blockSizes, int outChannels = 2,
                                      std::function<void (int)> beforeBlock = {})
    {
        const int numSamples = input.getNumSamples();
        juce::AudioBuffer<float> output (juce::jmax (outChannels, input.getNumChannels()), numSamples);
        output.clear();
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom (ch, 0, input, ch, 0, numSamples);

        juce::MidiBuffer midi;
        size_t next = 0;
        for (int pos = 0; pos < numSamples;)
        {
            const int length = juce::jmin (blockSizes[next++ % blockSizes.size()], numSamples - pos);
            if (beforeBlock)
                beforeBlock (pos);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), pos, length);
            plugin.processBlock (block, midi);
            pos += length;
        }
        return output;
    }

    float maxDelayedDifference (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from, int to)
    {
        comparison::Largest worst;
        for (int ch = 0; ch < 2; ++ch)
            worst.add (largestDifference (out.getReadPointer (ch, from), in.getReadPointer (ch, from - delay), to - from));
        return worst.value;
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
        return true;
    }

    /** Magnitude of one frequency in a stretch of a channel (Goertzel). */
    double magnitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int from, int length, double frequency, double sampleRate)
    {
        const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < length; ++i)
        {
            // Hann window: keeps the fundamental's leakage out of the harmonics.
            const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
            const double s = buffer.getSample (channel, from + i) * window + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    }

    juce::AudioBuffer<float> silence (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        return buffer;
    }

    void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
    {
        testhost::findParameter (plugin, name)->setValueNotifyingHost (normalised);
    }

    void setNeutral (juce::AudioPluginInstance& plugin)
    {
        setNormalised (plugin, "Drive", 0.0f);
        setNormalised (plugin, "Tone", 0.5f);
        setNormalised (plugin, "Output", 0.6f);
    }

    /** A prepared plug-in whose parameter settings have reached the processor
        and settled: parameters arrive with the next block, then smooth; the
        drive needs about 8 time constants of 30 ms to snap to 0 from 0.3. */
    std::unique_ptr<juce::AudioPluginInstance> preparedNeutral (double sampleRate, int blockSize)
    {
        auto plugin = testhost::loadPlugin (sampleRate, blockSize);
        setNeutral (*plugin);
        process (*plugin, silence ((int) sampleRate / 2), { blockSize });
        return plugin;
    }
}

TEST (Audio, LatencyIsReportedOnceAtEveryRate)
{
    auto plugin = testhost::loadPlugin (0.0);
    ASSERT_NE (plugin, nullptr);
    LatencyListener listener;
    plugin->addListener (&listener);

    // A host may read the latency before it first activates the plug-in, and
    // miss the notice of a later change: the answer is right from the start.
    EXPECT_EQ (testhost::moduleLatency (*plugin), reportedLatency);

    struct Activation { double rate; int block; };
    bool first = true;
    for (auto activation : { Activation { 44100.0, 512 }, Activation { 96000.0, 256 }, Activation { 48000.0, 1024 }, Activation { 44100.0, 64 } })
    {
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (activation.rate, activation.block);
        plugin->prepareToPlay (activation.rate, activation.block);
        if (std::exchange (first, false))
            EXPECT_EQ (plugin->getLatencySamples(), reportedLatency) << "read during the activation, no notice needed";
        testhost::pumpMessages (100);
        EXPECT_EQ (plugin->getLatencySamples(), reportedLatency) << activation.rate;
    }

    EXPECT_EQ (listener.latencyChanges, 1);
    plugin->removeListener (&listener);
}

TEST (Audio, NeutralSettingsPassTheInputThroughTheOversamplerOnly)
{
    // Drive 0, tone flat, 0 dB: every stage is dry, so the plug-in must sound
    // exactly like the bare 8x oversampler it is built on.
    for (double rate : { 44100.0, 96000.0 })
    {
        auto plugin = preparedNeutral (rate, 512);
        const auto input = programme ((int) rate, rate);
        const auto output = process (*plugin, input, { 512 });
        ASSERT_TRUE (allFinite (output));

        juce::dsp::Oversampling<float> oversampler (2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing (512);
        ASSERT_EQ (std::lround (oversampler.getLatencyInSamples()), reportedLatency);

        auto expected = input;
        for (int pos = 0; pos < expected.getNumSamples(); pos += 512)
        {
            juce::dsp::AudioBlock<float> block (expected.getArrayOfWritePointers(), 2, (size_t) pos,
                                                (size_t) juce::jmin (512, expected.getNumSamples() - pos));
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }

        EXPECT_LT (largestDifference (output, expected), 1.0e-6f) << rate;

        // Against the input itself, 65 samples late, what remains is the
        // oversampler's own pass-band ripple and its fractional latency
        // compensation, which grow with frequency: measured at 44.1 kHz about
        // -60 dB up to 1 kHz, -40 dB at 5 kHz, -22 dB at 10 kHz.
        const auto lowBand = programme ((int) rate, rate, 1250.0);
        const auto lowOutput = process (*plugin, lowBand, { 512 });
        EXPECT_LT (maxDelayedDifference (lowBand, lowOutput, reportedLatency, 2000, lowBand.getNumSamples()), 3.0e-3f) << rate;
    }
}

TEST (Audio, SettledBypassIsTheExactlyDelayedInput)
{
    auto plugin = testhost::loadPlugin (44100.0, 512);
    setNormalised (*plugin, "Drive", 1.0f);
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto input = programme (20000, 44100.0);
    const auto output = process (*plugin, input, { 512, 100, 333 });

    // 882 samples of fade, then the dry signal exactly, across every block boundary.
    EXPECT_EQ (maxDelayedDifference (input, output, reportedLatency, 1500, input.getNumSamples()), 0.0f);
}

TEST (Audio, ASavedBypassedProjectOpensBypassedFromItsFirstSample)
{
    // The loudest setting, saved bypassed: the first block after the project
    // opens, whether its state arrives before or after the activation, or
    // after a reset, is the input 65 samples late, exactly.
    constexpr double rate = 44100.0;
    juce::MemoryBlock saved;
    {
        auto source = testhost::loadPlugin (rate, 512);
        setNormalised (*source, "Character", 1.0f); // Sizzle
        setNormalised (*source, "Drive", 1.0f);
        setNormalised (*source, "Output", 1.0f); // +12 dB
        source->getBypassParameter()->setValueNotifyingHost (1.0f);
        process (*source, silence (512), { 512 });
        source->getStateInformation (saved);
    }

    const auto input = sine (2, 8192, 440.0, rate, 0.25f);
    juce::AudioBuffer<float> delayedInput (2, input.getNumSamples());
    delayedInput.clear();
    for (int ch = 0; ch < 2; ++ch)
        delayedInput.copyFrom (ch, reportedLatency, input, ch, 0, input.getNumSamples() - reportedLatency);

    enum class Opening { stateThenActivation, activationThenState, resetWhilePlaying };
    const std::pair<Opening, const char*> openings[] { { Opening::stateThenActivation, "state, then activation" },
                                                       { Opening::activationThenState, "activation, then state" },
                                                       { Opening::resetWhilePlaying, "played, then a reset" } };
    for (const auto& [opening, what] : openings)
    {
        auto plugin = testhost::loadPlugin (opening == Opening::stateThenActivation ? 0.0 : rate, 512);
        if (opening == Opening::resetWhilePlaying)
            process (*plugin, programme (8192, rate), { 512 });

        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        testhost::pumpMessages();
        ASSERT_GE (plugin->getBypassParameter()->getValue(), 0.5f) << what;

        if (opening == Opening::stateThenActivation)
        {
            plugin->setRateAndBufferSizeDetails (rate, 512);
            plugin->prepareToPlay (rate, 512);
        }
        if (opening == Opening::resetWhilePlaying)
        {
            testhost::setProcessing (*plugin, false);
            testhost::setProcessing (*plugin, true);
        }

        const auto output = process (*plugin, input, { 512 });
        EXPECT_EQ (largestDifference (output, delayedInput), 0.0f) << what;
    }
}

TEST (Audio, AResetForgetsWhatPlayedBefore)
{
    // A host that stops its transport tells the plug-in to stop processing,
    // which resets it. Silence after that is silence, and what plays next
    // sounds exactly as in a twin that played nothing before.
    constexpr double rate = 44100.0;
    auto plugin = testhost::loadPlugin (rate, 512);
    auto twin = testhost::loadPlugin (rate, 512);
    for (auto* p : { plugin.get(), twin.get() })
    {
        setNormalised (*p, "Drive", 1.0f); // Tube, at full drive
        process (*p, silence (512), { 512 });
    }
    process (*plugin, sine (2, 44100, 110.0, rate, 0.5f), { 512 });

    for (auto* p : { plugin.get(), twin.get() })
    {
        testhost::setProcessing (*p, false);
        testhost::setProcessing (*p, true);
    }
    EXPECT_LE (comparison::peakOf (process (*plugin, silence (4410), { 512 })), 1.0e-5f) << "the first 100 ms of silence";
    process (*twin, silence (4410), { 512 });

    for (auto* p : { plugin.get(), twin.get() })
    {
        testhost::setProcessing (*p, false);
        testhost::setProcessing (*p, true);
    }
    const auto input = programme (8192, rate);
    EXPECT_EQ (largestDifference (process (*plugin, input, { 512 }), process (*twin, input, { 512 })), 0.0f);
}

TEST (Audio, NothingIsLeftAfterTheReportedTail)
{
    // The longest ring: Sizzle at full drive, tone -1, output +12 dB, after a
    // full-scale 1 kHz sine. A host that stops processing once the reported
    // tail has passed must hear nothing above -80 dBFS after it.
    constexpr double rate = 44100.0;
    constexpr float threshold = 1.0e-4f; // -80 dBFS
    auto plugin = testhost::loadPlugin (rate, 512);
    setNormalised (*plugin, "Character", 1.0f);
    setNormalised (*plugin, "Drive", 1.0f);
    setNormalised (*plugin, "Tone", 0.0f);
    setNormalised (*plugin, "Output", 1.0f);
    process (*plugin, silence (22050), { 512 });

    const int signalLength = 13230; // 0.3 s, a whole number of periods
    auto input = sine (2, signalLength + 26460, 1000.0, rate, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        input.clear (ch, signalLength, input.getNumSamples() - signalLength);
    const auto output = process (*plugin, input, { 512 });

    const int tail = (int) std::lround (plugin->getTailLengthSeconds() * rate);
    ASSERT_LT (signalLength + tail, output.getNumSamples());
    std::cout << "[ measured ] tail " << tail << " samples; the output peaks at "
              << juce::Decibels::gainToDecibels (comparison::peakOf (output, signalLength + 8820)) << " dBFS after 0.2 s, "
              << juce::Decibels::gainToDecibels (comparison::peakOf (output, signalLength + tail), -200.0f) << " dBFS after the tail\n";
    ASSERT_GT (tail, 0);
    EXPECT_GT (comparison::peakOf (output, signalLength, tail), threshold) << "the ring this is about";
    EXPECT_LT (comparison::peakOf (output, signalLength + tail), threshold);
}

TEST (Audio, BypassFadesLinearlyInTwentyMillisecondsBothWays)
{
    // The chain keeps running while bypassed, so a twin that is never
    // bypassed gives the processed signal P; with the delayed dry signal D
    // the bypassed output is g P + (1 - g) D, and g can be read back.
    constexpr double rate = 44100.0;
    constexpr int fadeSamples = 882;
    auto plugin = testhost::loadPlugin (rate, 441);
    auto twin = testhost::loadPlugin (rate, 441);
    for (auto* p : { plugin.get(), twin.get() })
        setNormalised (*p, "Drive", 1.0f);

    const auto input = sine (2, 44100, 220.0, rate, 0.5f);
    process (*plugin, input, { 441 });
    process (*twin, input, { 441 });

    for (float bypassed : { 1.0f, 0.0f })
    {
        plugin->getBypassParameter()->setValueNotifyingHost (bypassed);
        const auto output = process (*plugin, input, { 441 });
        const auto processed = process (*twin, input, { 441 });

        int checked = 0;
        for (int i = 0; i < 2 * fadeSamples; ++i)
        {
            const float dry = i < reportedLatency ? input.getSample (0, input.getNumSamples() + i - reportedLatency)
                                                  : input.getSample (0, i - reportedLatency);
            const float distance = processed.getSample (0, i) - dry;
            if (std::abs (distance) < 0.1f)
                continue;

            const float g = (output.getSample (0, i) - dry) / distance;
            const float step = (float) juce::jmin (i + 1, fadeSamples) / (float) fadeSamples;
            const float expected = bypassed > 0.5f ? 1.0f - step : step;
            ASSERT_NEAR (g, expected, 2.0e-3f) << "bypass " << bypassed << " sample " << i;
            ++checked;
        }
        EXPECT_GT (checked, 500);
    }
}

TEST (Audio, EveryCharacterAtFullDriveAddsHarmonics)
{
    constexpr double rate = 48000.0, fundamental = 750.0; // a whole number of cycles per analysis window
    constexpr int window = 9600;

    struct Case { const char* what; float character, tubeType, tapeSpeed; };
    const Case cases[] {
        { "Triode", 0.0f, 0.0f, 0.0f }, { "Pentode", 0.0f, 1.0f, 0.0f },
        { "Tape 15 ips", 1.0f / 3.0f, 0.0f, 0.0f }, { "Tape 30 ips", 1.0f / 3.0f, 0.0f, 1.0f },
        { "Iron", 2.0f / 3.0f, 0.0f, 0.0f }, { "Sizzle", 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto plugin = testhost::loadPlugin (rate, 480);
        setNormalised (*plugin, "Character", c.character);
        setNormalised (*plugin, "Tube Type", c.tubeType);
        setNormalised (*plugin, "Tape Speed", c.tapeSpeed);
        setNormalised (*plugin, "Drive", 1.0f);

        const auto output = process (*plugin, sine (2, 48000, fundamental, rate, 0.5f), { 480 });
        ASSERT_TRUE (allFinite (output)) << c.what;

        const int from = 48000 - window;
        const double base = magnitudeAt (output, 0, from, window, fundamental, rate);
        double harmonics = 0.0;
        for (int k = 2; k <= 6; ++k)
            harmonics += juce::square (magnitudeAt (output, 0, from, window, fundamental * k, rate));
        const double distortion = std::sqrt (harmonics) / base;

        EXPECT_GT (distortion, 0.01) << c.what;
        EXPECT_LT (output.getMagnitude (0, 48000), 8.0f) << c.what;
        std::cout << "[ measured ] " << c.what << ": harmonics 2-6 at " << juce::String (100.0 * distortion, 2) << " % of the fundamental\n";
    }
}

TEST (Audio, AutomationNeverSteps)
{
    // The output of a slow sine moves at most a little per sample; a click
    // would be a jump far beyond that. Every parameter jumps end to end.
    constexpr double rate = 44100.0;
    const auto input = sine (2, 44100, 100.0, rate, 0.5f);

    struct Case { const char* name; float from, to; };
    const Case cases[] {
        { "Drive", 0.0f, 1.0f }, { "Drive", 1.0f, 0.0f }, { "Character", 0.0f, 1.0f }, { "Character", 1.0f, 2.0f / 3.0f },
        { "Tube Type", 0.0f, 1.0f }, { "Tone", 0.0f, 1.0f }, { "Mix", 0.0f, 1.0f }, { "Mix", 1.0f, 0.0f },
        { "Output", 0.0f, 1.0f }, { "Output", 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto plugin = testhost::loadPlugin (rate, 256);
        setNormalised (*plugin, "Drive", 0.5f);
        setNormalised (*plugin, c.name, c.from);
        process (*plugin, input, { 256 });

        auto maxStep = [] (const juce::AudioBuffer<float>& b, int from, int to)
        {
            comparison::Largest worst;
            for (int ch = 0; ch < 2; ++ch)
                worst.add (largestDifference (b.getReadPointer (ch, from + 1), b.getReadPointer (ch, from), to - from - 1));
            return worst.value;
        };

        const auto before = process (*plugin, input, { 256 });
        setNormalised (*plugin, c.name, c.to);
        const auto during = process (*plugin, input, { 256 });
        const auto after = process (*plugin, input, { 256 });

        const float settled = juce::jmax (maxStep (before, 0, 44100), maxStep (after, 0, 44100));
        EXPECT_LE (maxStep (during, 0, 44100), settled * 1.5f + 1.0e-3f) << c.name << " " << c.from << " -> " << c.to;
        EXPECT_TRUE (allFinite (during));
    }
}

TEST (Audio, MonoInputFeedsBothOutputs)
{
    auto plugin = testhost::loadPlugin (0.0);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    plugin->setRateAndBufferSizeDetails (44100.0, 512);
    plugin->prepareToPlay (44100.0, 512);
    setNormalised (*plugin, "Drive", 0.8f);

    juce::AudioBuffer<float> buffer (2, 8192);
    buffer.clear();
    const auto monoInput = sine (1, 8192, 330.0, 44100.0, 0.7f);
    buffer.copyFrom (0, 0, monoInput, 0, 0, 8192);
    const auto output = process (*plugin, buffer, { 512 });

    EXPECT_EQ (largestDifference (output.getReadPointer (0), output.getReadPointer (1), 8192), 0.0f);
    EXPECT_GT (output.getMagnitude (1, 4096, 4096), 0.1f);
}

TEST (Audio, OutputDoesNotDependOnHostBlockSizes)
{
    // With settled parameters the chain is continuous across chunks: any
    // cutting of the stream gives the same samples.
    const auto input = programme (30000, 44100.0);

    auto reference = preparedNeutral (44100.0, 512);
    setNormalised (*reference, "Drive", 0.6f);
    process (*reference, silence (8192), { 512 });
    const auto expected = process (*reference, input, { 512 });

    std::mt19937 random (7);
    std::vector<int> randomSizes;
    for (int i = 0; i < 200; ++i)
        randomSizes.push_back (std::uniform_int_distribution<int> (0, 512) (random));

    struct Case { const char* what; std::vector<int> sizes; };
    // Blocks beyond the announced maximum break the VST3 rules, but hosts send
    // them (offline renders); the client cuts them into announced blocks.
    const Case cases[] { { "single samples", { 1 } }, { "empty blocks between", { 0, 512, 0, 100 } },
                         { "random up to the maximum", randomSizes }, { "520 after announcing 512", { 520 } },
                         { "1024 after announcing 512", { 1024 } }, { "4096 after announcing 512", { 4096 } } };

    for (const auto& c : cases)
    {
        auto plugin = preparedNeutral (44100.0, 512);
        setNormalised (*plugin, "Drive", 0.6f);
        process (*plugin, silence (8192), { 512 });
        const auto output = process (*plugin, input, c.sizes);

        EXPECT_EQ (largestDifference (output, expected), 0.0f) << c.what;
    }
}

TEST (Audio, EveryCharacterRecoversFromNonFiniteInput)
{
    // One bad sample from upstream (a broken plug-in before this one, a
    // corrupt file) must not silence the track for good: the output stays
    // finite, and within 100 ms of the last bad sample the plug-in sounds
    // like a twin that never saw it.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480, settle = 9600, recovery = 4800, tail = 4800;
    const float inf = std::numeric_limits<float>::infinity();

    struct Character { const char* what; float character, tubeType, tapeSpeed; };
    const Character characters[] {
        { "Triode", 0.0f, 0.0f, 0.0f }, { "Pentode", 0.0f, 1.0f, 0.0f },
        { "Tape 15 ips", 1.0f / 3.0f, 0.0f, 0.0f }, { "Tape 30 ips", 1.0f / 3.0f, 0.0f, 1.0f },
        { "Iron", 2.0f / 3.0f, 0.0f, 0.0f }, { "Sizzle", 1.0f, 0.0f, 0.0f },
    };
    struct Bad { const char* what; float value; int channel; };
    const Bad badSamples[] { { "NaN", std::numeric_limits<float>::quiet_NaN(), 0 }, { "+Inf", inf, 1 }, { "-Inf", -inf, 0 } };

    const int total = settle + recovery + tail;
    const auto clean = sine (2, total, 440.0, rate, 0.5f);

    for (const auto& c : characters)
        for (const auto& bad : badSamples)
        {
            auto plugin = testhost::loadPlugin (rate, blockSize);
            auto twin = testhost::loadPlugin (rate, blockSize);
            for (auto* p : { plugin.get(), twin.get() })
            {
                setNormalised (*p, "Character", c.character);
                setNormalised (*p, "Tube Type", c.tubeType);
                setNormalised (*p, "Tape Speed", c.tapeSpeed);
                setNormalised (*p, "Drive", 0.6f);
            }

            // Two bad samples in separate blocks, the last one ending the settling.
            auto input = clean;
            input.setSample (bad.channel, settle / 2 + 17, bad.value);
            input.setSample (bad.channel, settle - 1, bad.value);

            const auto output = process (*plugin, input, { blockSize });
            const auto expected = process (*twin, clean, { blockSize });
            const auto what = juce::String (c.what) + ", " + bad.what;

            EXPECT_TRUE (allFinite (output)) << what;

            EXPECT_GT (output.getRMSLevel (0, settle + recovery, tail), 0.1f) << what;
            EXPECT_LT (largestDifference (output, expected, settle + recovery), 0.02f) << what;
        }
}
