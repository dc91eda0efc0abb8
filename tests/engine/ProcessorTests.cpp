/*
 * Checks a processor built without preparation: its fixed answers to host queries, the plain
 * defaults of its raw values, the layouts it accepts against the busLayoutCases table, and that
 * loading or saving state lets no exception out.
 */
#include "engine/CorvaneTesselProcessor.h"
#include "support/BusLayoutCases.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

TEST (Processor, FreshProcessorAnswersTheHostsFixedQuestions)
{
    CorvaneTesselProcessor processor;
    EXPECT_EQ (processor.getName(), "Corvane Tessel");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
    // There is a single, unnamed program: switching to program 3 and renaming program 0 leave both
    // unchanged, and an index out of range also gives an empty name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.3);
    EXPECT_EQ (processor.getLatencySamples(), 65) << "a host may read it before the first activation";
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.inputLevel.load(), 0.0f);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "CorvaneTessel");
}

TEST (Processor, RawValuesStartAtTheDefaults)
{
    CorvaneTesselProcessor processor;
    ASSERT_NE (processor.tubeTypeValue, nullptr);
    ASSERT_NE (processor.tapeSpeedValue, nullptr);
    EXPECT_EQ (processor.tubeTypeValue->load(), 0.0f);
    EXPECT_EQ (processor.tapeSpeedValue->load(), 0.0f);

    struct Case { const char* id; float plain; };
    // These are plain values in each parameter's own range, not the normalised 0 to 1 value.
    const Case defaults[] { { "drive", 0.3f }, { "character", 0.0f }, { "tubetype", 0.0f }, { "tapespeed", 0.0f },
                            { "tone", 0.0f }, { "mix", 1.0f }, { "output", 0.0f } };
    for (const auto& c : defaults)
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.plain) << c.id;
}

TEST (Processor, BusLayoutRule)
{
    CorvaneTesselProcessor processor;
    for (const auto& c : busLayoutCases())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (Processor, NoExceptionLeavesTheStateCalls)
{
    // The host reaches both calls through C interfaces, where an exception
    // ends its process. A listener that throws, as running out of memory
    // would, stands in for any failure inside the framework's state code.
    struct ThrowingListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { throw std::bad_alloc(); }
    };

    CorvaneTesselProcessor processor;
    ThrowingListener listener;
    processor.parameters.state.addListener (&listener);

    const auto blob = stateblobs::makeBlob ("<CorvaneTessel><PARAM id=\"drive\" value=\"0.9\"/></CorvaneTessel>");
    EXPECT_NO_THROW (processor.setStateInformation (blob.getData(), (int) blob.getSize()));

    // Changing mix gives the save a value to write into the state tree, so the listener's throw
    // can reach it.
    processor.parameters.getParameter ("mix")->setValueNotifyingHost (0.5f);
    juce::MemoryBlock saved;
    EXPECT_NO_THROW (processor.getStateInformation (saved));
    // After the failure the block stays empty rather than holding part of a state.
    EXPECT_EQ (saved.getSize(), 0u);

    processor.parameters.state.removeListener (&listener);
}
