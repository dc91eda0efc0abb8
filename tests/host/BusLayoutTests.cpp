/*
 * Checks how the plug-in answers bus layout requests through two routes: JUCE's setBusesLayout on
 * a hosted instance, and the raw VST3 setBusArrangements on an instance driven by the direct host.
 * Both tests take their cases from busLayoutCases and keep only those with both an input and an
 * output bus. The VST3 test adds its own cases with more than one bus in a direction. After each
 * request, the tests check the answer and also the layout the plug-in then holds, so a refusal
 * must still leave a layout the plug-in takes.
 */
#include "host/DirectHost.h"
#include "host/HostedPlugin.h"
#include "support/BusLayoutCases.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/vstspeaker.h>

#include <string>
#include <utility>
#include <vector>

TEST (BusLayouts, HostMayChooseMonoOrStereo)
{
    for (const auto& c : busLayoutCases())
    {
        // The layout built below always has exactly one input and one output bus, so cases missing
        // either bus cannot be expressed here.
        if (! c.hasBothBuses())
            continue;

        // A fresh instance for each case, so every request meets the plug-in's starting layout and
        // not one left by an earlier case.
        auto plugin = testhost::loadPlugin (0.0);
        ASSERT_NE (plugin, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted) << c.what;

        // A refused request must leave the output as it started: stereo. For example, a refused
        // 5.1 request is expected to read back as stereo, not 5.1.
        const auto& expectedOut = c.accepted ? c.out : juce::AudioChannelSet::stereo();
        EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), expectedOut) << c.what;
    }
}

namespace
{
    using Arrangements = std::vector<Steinberg::Vst::SpeakerArrangement>;

    // Maps the five channel sets the cases use to speaker arrangements by equality. Any other set
    // becomes kEmpty, so a case with an unlisted set is sent as an empty arrangement.
    Steinberg::Vst::SpeakerArrangement arrangementOf (const juce::AudioChannelSet& set)
    {
        using namespace Steinberg::Vst::SpeakerArr;
        using Set = juce::AudioChannelSet;
        for (const auto& [juceSet, arrangement] : { std::pair { Set::mono(), kMono }, { Set::stereo(), kStereo },
                                                    { Set::quadraphonic(), k40Music }, { Set::createLCR(), k30Cine },
                                                    { Set::create5point1(), k51 } })
            if (set == juceSet)
                return arrangement;
        return kEmpty;
    }
}

TEST (BusLayouts, ArrangementRequestsAreAnsweredAsTaken)
{
    // A VST3 host asks through setBusArrangements and believes the answer:
    // kResultTrue only for a layout the plug-in now has, kResultFalse for
    // anything else, also for bus counts it does not have (a side-chain).
    using namespace Steinberg::Vst::SpeakerArr;
    // Holds whole bus lists, so that requests with more than one bus in a direction can be made.
    struct Case { std::string what; Arrangements in, out; bool accepted; };
    std::vector<Case> cases {
        { "two input buses (a side-chain)", { kStereo, kMono }, { kStereo }, false },
        { "two stereo input buses", { kStereo, kStereo }, { kStereo }, false },
        { "two output buses", { kStereo }, { kStereo, kStereo }, false },
    };
    // Table cases are appended after the three multi-bus cases, each as one bus per direction.
    for (const auto& c : busLayoutCases())
        if (c.hasBothBuses())
            cases.push_back ({ c.what, { arrangementOf (c.in) }, { arrangementOf (c.out) }, c.accepted });

    // Declared before every Plugin made from it, so it is destroyed after them and the module's
    // exit function runs only once all instances are gone.
    directhost::Module module;
    for (auto& c : cases)
    {
        // A new instance for each case, so no case inherits the layout an earlier request left.
        directhost::Plugin plugin (module);
        auto& processor = plugin.audioProcessor();
        const auto answer = processor.setBusArrangements (c.in.data(), (Steinberg::int32) c.in.size(),
                                                          c.out.data(), (Steinberg::int32) c.out.size());
        EXPECT_EQ (answer, c.accepted ? Steinberg::kResultTrue : Steinberg::kResultFalse) << c.what;

        // Whatever the answer, what the plug-in then has is a layout it takes.
        Steinberg::Vst::SpeakerArrangement nowIn = 0, nowOut = 0;
        // Only bus 0 in each direction is read back, since the answer checks below concern the
        // main buses.
        ASSERT_EQ (processor.getBusArrangement (Steinberg::Vst::kInput, 0, nowIn), Steinberg::kResultTrue) << c.what;
        ASSERT_EQ (processor.getBusArrangement (Steinberg::Vst::kOutput, 0, nowOut), Steinberg::kResultTrue) << c.what;
        // An accepted layout must be exactly the one asked for. After a refusal, any of mono to
        // mono, stereo to stereo, or mono in and stereo out passes.
        if (c.accepted)
            EXPECT_TRUE (nowIn == c.in[0] && nowOut == c.out[0]) << c.what;
        else
            EXPECT_TRUE ((nowIn == nowOut && (nowOut == kMono || nowOut == kStereo)) || (nowIn == kMono && nowOut == kStereo))
                << c.what << ": " << nowIn << " to " << nowOut;
    }

    // Arguments that describe no layout at all are refused alike, and never read through.
    directhost::Plugin plugin (module);
    // A named copy, so its address can serve as a one-element arrangement array.
    auto stereo = kStereo;
    // A negative input count with a valid pointer.
    EXPECT_EQ (plugin.audioProcessor().setBusArrangements (&stereo, -1, &stereo, 1), Steinberg::kResultFalse) << "a negative count";
    // A non-zero output count with a null array.
    EXPECT_EQ (plugin.audioProcessor().setBusArrangements (&stereo, 1, nullptr, 1), Steinberg::kResultFalse) << "a count without its array";
}
