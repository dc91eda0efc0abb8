#include "host/WindowTestSupport.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

// The plug-in's window opened by a host in a real top-level X window. These
// tests need an X server (scripts/with-xvfb.sh gives a private one).
namespace
{
    using namespace windowtest;

    constexpr int editorWidth = 820;
    constexpr int editorHeight = 510;

    using EditorWindow = WindowTest;
}

//==============================================================================
TEST_F (EditorWindow, ScreenShowsWhatThePluginPaintsInProcess)
{
    const auto reference = inProcessSnapshot();

    if (! reference.isValid())
        GTEST_SKIP() << "no in-process snapshot: build editor_tests beside host_tests";

    ASSERT_EQ (reference.getWidth(), editorWidth);
    ASSERT_EQ (reference.getHeight(), editorHeight);

    auto plugin = testhost::loadPlugin (0.0);
    ASSERT_NE (plugin, nullptr);

    HostedWindow window (*plugin);
    ASSERT_NE (window.get(), nullptr);
    EXPECT_EQ (window.get()->getWidth(), editorWidth);
    EXPECT_EQ (window.get()->getHeight(), editorHeight);

    // Both are JUCE's software renderer at scale 1, so the window should show
    // the in-process image; a little slack covers antialiased edges. The
    // module attaches and paints its window in its own time: look until it
    // matches or ten seconds have passed.
    constexpr int tolerance = 8;
    constexpr int pixelsAllowedToDiffer = editorWidth * editorHeight / 1000;
    ImageDifference difference;
    juce::Image onScreen;
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;

    do
    {
        testhost::pumpMessages (300);
        const auto screen = grabScreen();
        ASSERT_TRUE (screen.isValid()) << "import could not read the screen";
        onScreen = screen.getClippedImage (window.get()->getScreenBounds());
        ASSERT_EQ (onScreen.getBounds(), reference.getBounds());
        difference = compare (onScreen, reference, tolerance);
    }
    while (difference.pixelsDiffering > pixelsAllowedToDiffer && juce::Time::getMillisecondCounter() < giveUp);

    std::cout << "[ screen vs in-process ] largest channel difference " << difference.largestChannelDifference
              << ", pixels beyond " << tolerance << ": " << difference.pixelsDiffering
              << " of " << editorWidth * editorHeight << std::endl;
    EXPECT_LE (difference.pixelsDiffering, pixelsAllowedToDiffer);
}

TEST_F (EditorWindow, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    auto plugin = testhost::loadPlugin (44100.0, 256);
    ASSERT_NE (plugin, nullptr);

    std::atomic<bool> keepPlaying { true };
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<bool> outputStayedFinite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        float phase = 0.0f;

        while (keepPlaying.load())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = 0.8f * std::sin (phase);
                phase = std::fmod (phase + 0.0627f, juce::MathConstants<float>::twoPi);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            plugin->processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        outputStayedFinite = false;

            ++blocksPlayed;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        HostedWindow window (*plugin, { 30 * i, 10 });
        ASSERT_NE (window.get(), nullptr) << "opening " << i;
        EXPECT_EQ (window.get()->getWidth(), editorWidth) << "opening " << i;
        testhost::pumpMessages (120);
    }

    const auto blocksDuringWindows = blocksPlayed.load();
    keepPlaying = false;
    audio.join();

    EXPECT_GT (blocksDuringWindows, 20);
    EXPECT_TRUE (outputStayedFinite.load());

    // The processor outlived every window and still opens one.
    HostedWindow again (*plugin);
    EXPECT_NE (again.get(), nullptr);
}

TEST_F (EditorWindow, TwoWindowsShareOneUpdateCheck)
{
    testsupport::LocalHttpServer server;
    server.respondWith (200, R"({ "Corvane Tessel": "0.3.4", "download": "https://kestwold-audio.example/downloads" })");
    isolateUserEnvironment (server.getUrl());

    auto first = testhost::loadPlugin (0.0);
    auto second = testhost::loadPlugin (0.0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    {
        HostedWindow firstWindow (*first, { 0, 0 });
        ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() >= 1; }, 10000)) << "the first window fetched nothing";

        HostedWindow secondWindow (*second, { 400, 500 });
        ASSERT_NE (secondWindow.get(), nullptr);
        testhost::pumpMessages (1500);

        // The second window joined the running check instead of making its own.
        EXPECT_EQ (server.getRequestCount(), 1);
    }

    // With every window closed the check is gone: the next window makes a new one.
    testhost::pumpMessages (200);
    HostedWindow reopened (*first);
    EXPECT_TRUE (pumpUntil ([&] { return server.getRequestCount() >= 2; }, 10000));
    testhost::pumpMessages (500);
    EXPECT_EQ (server.getRequestCount(), 2);
}

//==============================================================================
namespace
{
    // Closing took 6 to 18 s while the network stalled: this leaves room for a
    // busy machine and still fails any wait for the network.
    constexpr double closingBoundMs = 250.0;

    /** How long the window took to close while its update check was fetching
        from the address: the window is held open until the server has the
        request (or for a second where no server sees one), and a moment longer. */
    double millisecondsToCloseWhileFetching (const juce::String& address, const testsupport::LocalHttpServer* server)
    {
        isolateUserEnvironment (address);

        auto plugin = testhost::loadPlugin (0.0);

        if (plugin == nullptr)
            return -1.0;

        auto window = std::make_unique<HostedWindow> (*plugin);

        if (server != nullptr)
            EXPECT_TRUE (pumpUntil ([server] { return server->getRequestCount() > 0; }, 10000)) << address;
        else
            testhost::pumpMessages (1000);

        testhost::pumpMessages (300);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        window.reset();
        return juce::Time::getMillisecondCounterHiRes() - started;
    }
}

TEST_F (EditorWindow, ClosingNeverWaitsForTheNetwork)
{
    testsupport::LocalHttpServer trickling, stalled;
    trickling.trickle();
    stalled.stall();
    const testsupport::UnansweredPort unanswered;
    ASSERT_TRUE (unanswered.getUrl().isNotEmpty());

    struct Case { const char* what; juce::String address; const testsupport::LocalHttpServer* server; };
    const Case cases[] {
        { "a body that trickles", trickling.getUrl(), &trickling },
        { "a body that never comes", stalled.getUrl(), &stalled },
        { "a connection that never opens", unanswered.getUrl(), nullptr },
    };

    for (const auto& c : cases)
    {
        const auto closingMs = millisecondsToCloseWhileFetching (c.address, c.server);
        std::cout << "[ closing during " << c.what << " ] " << closingMs << " ms" << std::endl;
        EXPECT_GE (closingMs, 0.0) << c.what;
        EXPECT_LT (closingMs, closingBoundMs) << c.what;
    }
}

//==============================================================================
// A name lookup that never answers. Runs only inside a private network and
// mount namespace whose name servers swallow every query:
// scripts/with-silent-name-servers.sh, as its CTest entry of the same name
// runs it (the suite is left out of the ordinary test listing).
TEST (NameLookupNeverAnswers, ClosingTheWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";

    if (! testsupport::SilentNameServers::areNamed())
        GTEST_SKIP() << "runs inside scripts/with-silent-name-servers.sh";

    const testsupport::SilentNameServers nameServers;
    ASSERT_TRUE (nameServers.isListening());

    const DisplayLock displayLock;
    ASSERT_TRUE (displayLock.isHeld()) << displayLock.describeFailure();
    const auto closingMs = millisecondsToCloseWhileFetching ("https://updates.kestwold-audio.example/raw/versions.json", nullptr);

    // The fetch is left waiting for the system's lookup, and this process
    // ends with it still there: neither may crash or hang.
    std::cout << "[ closing during a name lookup that never answers ] " << closingMs << " ms" << std::endl;
    EXPECT_GE (closingMs, 0.0);
    EXPECT_LT (closingMs, closingBoundMs);
}

//==============================================================================
TEST_F (EditorWindow, KeepsItsSizeThroughAnySequenceOfScales)
{
    auto plugin = testhost::loadPlugin (0.0);
    ASSERT_NE (plugin, nullptr);

    HostedWindow window (*plugin);
    ASSERT_NE (window.get(), nullptr);
    testhost::pumpMessages (200);

    // The host window takes the size the plug-in asks for, in physical pixels.
    for (const auto scale : { 1.25f, 1.5f, 1.25f, 1.5f, 1.75f, 1.25f, 1.5f, 2.0f, 1.0f })
    {
        window.get()->setScaleFactor (scale);
        testhost::pumpMessages (50);

        EXPECT_NEAR ((float) window.get()->getWidth(), (float) editorWidth * scale, 1.0f) << "at " << scale;
        EXPECT_NEAR ((float) window.get()->getHeight(), (float) editorHeight * scale, 1.0f) << "at " << scale;
    }

    std::cout << "[ after the scales ] " << window.get()->getWidth() << " x " << window.get()->getHeight() << std::endl;
    EXPECT_EQ (window.get()->getWidth(), editorWidth);
    EXPECT_EQ (window.get()->getHeight(), editorHeight);
}

//==============================================================================
TEST_F (EditorWindow, AClickThatMovesAPixelKeepsItsPick)
{
    auto plugin = testhost::loadPlugin (0.0);
    ASSERT_NE (plugin, nullptr);

    auto* character = testhost::findParameter (*plugin, "Character");
    ASSERT_NE (character, nullptr);
    ASSERT_EQ (character->getCurrentValueAsText(), "Tube");

    HostedWindow window (*plugin, { 40, 40 });
    ASSERT_NE (window.get(), nullptr);
    testhost::pumpMessages (500);

    ParameterTraffic traffic (character->getParameterIndex());
    plugin->addListener (&traffic);

    // On the IRON label of the selector, held past a few of the editor's ticks
    // (so it shows the pick), moved one pixel down, held again, released.
    const auto press = window.get()->getScreenPosition() + juce::Point<int> (596 + 130, 127 + 49);
    const auto x = std::to_string (press.x), y = std::to_string (press.y), yMoved = std::to_string (press.y + 1);
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", x, y, "sleep", "0.2", "mousedown", "1", "sleep", "0.3",
                            "mousemove", x, yMoved, "sleep", "0.3", "mouseup", "1", "sleep", "0.2" }))
        << "xdotool could not move the pointer";

    // The module reads its X events when the host's loop next runs, which a
    // busy machine may delay: the release is waited for, with a bound.
    const auto released = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (pumpUntil ([&] { return traffic.gestureEnds.load() > 0; }, 5000)) << "the release never arrived";
    std::cout << "[ measured ] the gesture ended " << juce::Time::getMillisecondCounterHiRes() - released
              << " ms after xdotool" << std::endl;
    testhost::pumpMessages (300);
    plugin->removeListener (&traffic);

    EXPECT_EQ (character->getCurrentValueAsText(), "Iron");
    EXPECT_EQ (traffic.gestureBegins.load(), 1);
    EXPECT_EQ (traffic.gestureEnds.load(), 1);
    EXPECT_GE (traffic.valueChanges.load(), 1);
}

TEST_F (EditorWindow, KeepsShowingTheKeptValueWhileAHostSendsNaN)
{
    // A host's NaN is refused before any listener hears it, so the window
    // never shows it: the Tube Type switch stays on Pentode while the host
    // sends NaN for it with every block, through both ways in.
    auto plugin = testhost::loadPlugin (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    auto* tubeType = testhost::findParameter (*plugin, "Tube Type");
    ASSERT_NE (tubeType, nullptr);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto playBlock = [&]
    {
        block.clear();
        plugin->processBlock (block, midi);
        testhost::pumpMessages (10);
    };

    tubeType->setValueNotifyingHost (1.0f);
    for (int i = 0; i < 20; ++i)
        playBlock();

    HostedWindow window (*plugin);
    ASSERT_NE (window.get(), nullptr);

    // The window as it settles with Pentode shown: two grabs alike.
    juce::Image before, previous;
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    do
    {
        previous = before;
        testhost::pumpMessages (300);
        before = grabScreen().getClippedImage (window.get()->getScreenBounds());
    }
    while ((! previous.isValid() || compare (previous, before, 0).pixelsDiffering > 0)
           && juce::Time::getMillisecondCounter() < giveUp);
    ASSERT_TRUE (before.isValid());

    const auto sendNaN = [&] { tubeType->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN()); };
    for (int i = 0; i < 15; ++i)
    {
        sendNaN();
        playBlock();
    }

    // Each grab reads the screen while the NaNs go on arriving.
    int changedPixels = 0;
    for (int grabs = 0; grabs < 3; ++grabs)
    {
        const auto during = grabScreen ([&] { sendNaN(); playBlock(); }).getClippedImage (window.get()->getScreenBounds());
        ASSERT_EQ (during.getBounds(), before.getBounds());
        changedPixels = juce::jmax (changedPixels, compare (before, during, 8).pixelsDiffering);
    }

    std::cout << "[ measured ] pixels that changed under the host's NaN: " << changedPixels << std::endl;
    EXPECT_EQ (changedPixels, 0);
}
