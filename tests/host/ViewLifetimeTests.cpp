#include "host/DirectHost.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// Some hosts tear a project down component and controller first, and release
// the plug-in's window a moment later. The view keeps what its editor reads
// alive until it goes.
TEST (ViewLifetime, AViewReleasedAfterItsPluginIsSafe)
{
    testsupport::sendUpdateChecksToAClosedPort();

    directhost::Module module;

    for (const bool processed : { false, true })
    {
        directhost::Plugin plugin (module);
        if (processed)
        {
            plugin.prepare (44100.0, 256);
            juce::AudioBuffer<float> silence (2, 4096);
            silence.clear();
            plugin.run (silence, 256);
        }

        auto* view = plugin.createView();
        ASSERT_NE (view, nullptr);

        // The editor exists with the view, and its 33 ms timer runs.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        plugin.releaseComponentAndController();

        // The timer goes on reading the processor's parameters and level.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        view->release();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}
