#include "host/HostedPlugin.h"
#include "support/BusLayoutCases.h"

#include <gtest/gtest.h>

TEST (BusLayouts, HostMayChooseMonoOrStereo)
{
    for (const auto& c : busLayoutCases())
    {
        if (! c.hasBothBuses())
            continue;

        auto plugin = testhost::loadPlugin (0.0);
        ASSERT_NE (plugin, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted) << c.what;

        const auto& expectedOut = c.accepted ? c.out : juce::AudioChannelSet::stereo();
        EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), expectedOut) << c.what;
    }
}
