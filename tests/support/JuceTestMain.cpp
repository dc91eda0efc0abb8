#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test executable runs with a message manager on the main thread, as a
// host's UI thread would provide: editors, timers and hosted plug-ins need it.
// A test process that is still running after CORVANE_HANG_REPORT_SECONDS
// (default 240, within the test runner's time-out) prints where each thread
// is and aborts.
int main (int argc, char** argv)
{
    const auto* reportAfter = std::getenv ("CORVANE_HANG_REPORT_SECONDS");
    const auto seconds = reportAfter != nullptr ? std::atoi (reportAfter) : 0;
    testsupport::reportHangAfter (std::chrono::seconds (seconds > 0 ? seconds : 240));

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
