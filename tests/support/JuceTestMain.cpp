#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable runs with a message manager on the main thread, as a
// host's UI thread would provide: editors, timers and hosted plug-ins need it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
