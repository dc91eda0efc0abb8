#include "host/DirectHost.h"
#include "support/LargestDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using comparison::largestDifference;

// What a host sends as a parameter value reaches the plug-in by two ways: the
// edit controller's setParamNormalized, and the parameter queue of the next
// process call. DAWs use both for one change, with the transport stopped and
// while it plays; this host does the same.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    juce::AudioBuffer<float> tone (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate + ch));
        return buffer;
    }

    struct Setting { const char* title; double normalised; };

    /** A prepared instance with these settings sent by both ways, settled. */
    void prepareWith (directhost::Plugin& plugin, const std::vector<Setting>& settings, bool playing,
                      const juce::AudioBuffer<float>& input)
    {
        plugin.prepare (rate, blockSize);
        directhost::ParameterChanges changes;
        for (const auto& setting : settings)
        {
            const auto id = plugin.parameterId (setting.title);
            plugin.setControllerValue (id, setting.normalised);
            changes.add (id, 0, setting.normalised);
        }
        plugin.run (input, blockSize, &changes, playing);
    }

    /** The host's one change, sent both ways. */
    void sendFromHost (directhost::Plugin& plugin, Steinberg::Vst::ParamID id, double value, bool playing,
                       const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        plugin.setControllerValue (id, value);
        directhost::ParameterChanges changes;
        changes.add (id, 0, value);
        output = plugin.run (input, blockSize, &changes, playing);
    }
}

TEST (HostValues, ValuesThatAreNotFiniteChangeNothingStoppedOrPlaying)
{
    // Every setting is away from its default, at a drive where the characters
    // differ; under each bad value the plug-in must sound like a twin that
    // never saw it, its edit controller must answer the value it kept, and a
    // state saved then must restore that value in a fresh instance.
    directhost::Module module;
    const auto input = tone (2400);
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { const char* title; std::vector<Setting> settings; };
    const Case cases[] {
        { "Character", { { "Drive", 0.4 }, { "Character", 2.0 / 3.0 } } },                           // Iron
        { "Tube Type", { { "Drive", 0.4 }, { "Tube Type", 1.0 } } },                                 // Pentode
        { "Tape Speed", { { "Drive", 0.4 }, { "Character", 1.0 / 3.0 }, { "Tape Speed", 1.0 } } }, // Tape, 30 ips
        { "Drive", { { "Drive", 0.4 } } },
        { "Tone", { { "Drive", 0.4 }, { "Tone", 0.8 } } },
        { "Mix", { { "Drive", 0.4 }, { "Mix", 0.7 } } },
        { "Output", { { "Drive", 0.4 }, { "Output", 0.5 } } }, // -3 dB
    };
    struct Bad { const char* what; double value; };
    const Bad badValues[] { { "NaN", std::numeric_limits<double>::quiet_NaN() }, { "+Inf", inf }, { "-Inf", -inf } };

    for (const bool playing : { false, true })
        for (const auto& c : cases)
            for (const auto& bad : badValues)
            {
                const auto what = juce::String (c.title) + ", " + bad.what + (playing ? ", playing" : ", stopped");
                directhost::Plugin plugin (module), twin (module);
                prepareWith (plugin, c.settings, playing, input);
                prepareWith (twin, c.settings, playing, input);

                const auto id = plugin.parameterId (c.title);
                const double kept = plugin.controllerValue (id);

                juce::AudioBuffer<float> during;
                sendFromHost (plugin, id, bad.value, playing, input, during);
                EXPECT_EQ (largestDifference (during, twin.run (input, blockSize, nullptr, playing)), 0.0f) << what;
                EXPECT_EQ (plugin.controllerValue (id), kept) << what;

                const auto after = plugin.run (input, blockSize, nullptr, playing);
                EXPECT_EQ (largestDifference (after, twin.run (input, blockSize, nullptr, playing)), 0.0f) << what;

                directhost::Plugin restored (module);
                restored.loadState (plugin.saveState());
                EXPECT_NEAR (restored.controllerValue (id), kept, 1.0e-6) << what;
            }
}

TEST (HostValues, FiniteValuesBeyondTheRangeArriveAsItsEnds)
{
    // Hosts may rely on the client's rule for finite values: limited to 0..1.
    directhost::Module module;
    const auto input = tone (2400);

    struct Case { double sent, arrives; };
    for (const bool playing : { false, true })
        for (const auto c : { Case { 1.5, 1.0 }, Case { -0.5, 0.0 }, Case { 1.0e300, 1.0 } })
        {
            const auto what = juce::String (c.sent) + (playing ? ", playing" : ", stopped");
            directhost::Plugin plugin (module), twin (module);
            prepareWith (plugin, { { "Drive", 0.4 }, { "Output", 0.5 } }, playing, input);
            prepareWith (twin, { { "Drive", 0.4 }, { "Output", 0.5 } }, playing, input);

            const auto id = plugin.parameterId ("Output");
            juce::AudioBuffer<float> output, expected;
            sendFromHost (plugin, id, c.sent, playing, input, output);
            sendFromHost (twin, id, c.arrives, playing, input, expected);

            EXPECT_EQ (largestDifference (output, expected), 0.0f) << what;
            EXPECT_EQ (plugin.controllerValue (id), c.arrives) << what;
        }
}

TEST (HostValues, ARefusedValueSendsNoEditToTheHost)
{
    // Nothing answers a refused value behind the host's back: an edit outside
    // a gesture is recorded by a host in automation write, latch or touch
    // mode, and marks its project modified.
    directhost::Module module;
    const auto input = tone (2400);

    for (const bool playing : { false, true })
    {
        directhost::Plugin plugin (module);
        prepareWith (plugin, { { "Drive", 0.4 } }, playing, input);
        const auto id = plugin.parameterId ("Drive");

        juce::AudioBuffer<float> output;
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            sendFromHost (plugin, id, std::numeric_limits<double>::quiet_NaN(), playing, input, output);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }

        EXPECT_EQ (plugin.edits().performedOutsideGesture, 0) << (playing ? "playing" : "stopped");
    }
}

TEST (HostValues, TheLastFinitePointOfAQueueCounts)
{
    // A value that is not a number is refused in the parameter queue, but the
    // host's finite points before it are valid automation: the last of them
    // counts, within a block and within each piece of a block longer than
    // announced. The plug-in must sound like a twin sent the finite points alone.
    directhost::Module module;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Point { Steinberg::int32 offset; double value; };
    struct Case { const char* what; int length; std::vector<Point> points; };
    const Case cases[] {
        { "NaN after it in one block", blockSize, { { 100, 0.9 }, { 300, nan } } },
        { "NaN and +Inf after it in one block", blockSize, { { 100, 0.9 }, { 200, nan }, { 300, inf } } },
        { "NaN after it in one piece of a cut block", 3 * blockSize, { { 600, 0.9 }, { 700, nan } } },
        { "NaN in the next piece of a cut block", 3 * blockSize, { { 300, 0.9 }, { 700, nan } } },
    };

    const auto settle = tone (2400);
    for (const auto& c : cases)
    {
        directhost::Plugin plugin (module), twin (module), unchanged (module);
        for (auto* instance : { &plugin, &twin, &unchanged })
            prepareWith (*instance, { { "Drive", 0.4 } }, true, settle);

        const auto drive = plugin.parameterId ("Drive");
        directhost::ParameterChanges sent, finiteOnly;
        for (const auto& point : c.points)
        {
            sent.add (drive, point.offset, point.value);
            if (std::isfinite (point.value))
                finiteOnly.add (drive, point.offset, point.value);
        }


        const auto input = tone (c.length);
        const auto output = plugin.run (input, c.length, &sent, true);
        EXPECT_EQ (largestDifference (output, twin.run (input, c.length, &finiteOnly, true)), 0.0f) << c.what;
        EXPECT_GT (largestDifference (output, unchanged.run (input, c.length, nullptr, true)), 0.0f)
            << c.what << ": the finite point did not arrive";

        const auto next = tone (blockSize);
        EXPECT_EQ (largestDifference (plugin.run (next, blockSize, nullptr, true), twin.run (next, blockSize, nullptr, true)), 0.0f)
            << c.what;
    }
}
