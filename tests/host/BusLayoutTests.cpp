#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }
}

// A VST3 host may also switch buses off; the framework's wrapper always
// agrees to that and feeds silence, so only arrangements are asked here.
TEST (BusLayouts, HostMayChooseMonoOrStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case { const char* what; Set in, out; bool accepted; };
    const Case cases[] {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "quad to quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        auto plugin = testhost::loadPlugin (0.0);
        ASSERT_NE (plugin, nullptr);

        const bool applied = plugin->setBusesLayout (layoutOf (c.in, c.out));
        EXPECT_EQ (applied, c.accepted) << c.what;

        const auto& expectedOut = c.accepted ? c.out : Set::stereo();
        EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), expectedOut) << c.what;
    }
}
