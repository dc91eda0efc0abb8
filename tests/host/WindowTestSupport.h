#pragma once

#include "host/HostedPlugin.h"
#include "support/SpawnedTool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

/*  What tests of the plug-in's window in a real top-level X window share: the
    display, taken by one test process at a time; the tools they start
    (ImageMagick's import, xdotool, another test program) as separate
    programs that never carry a copy of the test process; screen grabs; and
    the host's view of the window. Linux only: the tests need an X server
    (scripts/with-xvfb.sh gives a private one).
*/
namespace windowtest
{
    bool haveDisplay();

    //==============================================================================
    using testsupport::SpawnedTool;

    /** Runs a tool to its end within the time, with the host's message loop
        running meanwhile; true when it ended with status 0. */
    bool runTool (const std::vector<std::string>& command, int timeoutMilliseconds = 20000);

    //==============================================================================
    /** Holds the display for one test: test runners start several test
        processes at once, and windows of another test would spoil a screen
        grab or catch the pointer. One lock per display, so suites with
        servers of their own never wait for each other.

        The lock is a record lock (fcntl), which belongs to the process that
        took it: a copy of that process, or a tool it starts, never holds it,
        and it goes when the process ends however it ends. A display held by
        others beyond the bound fails the test that waits rather than hang
        it, and names who holds it. */
    class DisplayLock
    {
    public:
        /** The lock of this process's display, waiting up to
            CORVANE_DISPLAY_WAIT_SECONDS (default 90) for it. */
        DisplayLock();

        /** The lock in this file, waiting up to the bound. */
        DisplayLock (const std::string& lockFile, int boundSeconds);

        ~DisplayLock();

        bool isHeld() const noexcept { return held; }

        /** Why the lock is not held: the bound and, from /proc/locks, each
            process holding the file, by pid and command line. */
        std::string describeFailure() const;

        /** The lock file of the current display. */
        static std::string fileForThisDisplay();

    private:
        std::string path;
        int boundSeconds = 0;
        int descriptor = -1;
        bool held = false;

        DisplayLock (const DisplayLock&) = delete;
        DisplayLock& operator= (const DisplayLock&) = delete;
    };

    /** Who holds a lock on the file, from /proc/locks: one line per holder
        with its pid, its lock kind and its command line; empty when none. */
    std::string describeLockHolders (const std::string& file);

    //==============================================================================
    /** Every update check of the process talks to this address only, and any
        settings it writes land in a folder of this test run. */
    void isolateUserEnvironment (const juce::String& versionListAddress);

    /** Nothing listens on the discard port: a fetch from it fails at once. */
    extern const juce::String unreachableVersionList;

    /** Moves the pointer to the corner of the screen, away from every window
        the tests open, so that no tooltip or hover shows in a grab. */
    bool movePointerOffTheWindows();

    //==============================================================================
    /** The hosted plug-in's editor in a window of its own on the desktop, as a
        DAW shows it. */
    class HostedWindow
    {
    public:
        explicit HostedWindow (juce::AudioPluginInstance& instance, juce::Point<int> position = {});
        ~HostedWindow();

        juce::AudioProcessorEditor* get() const { return editor.get(); }

    private:
        juce::AudioPluginInstance& plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    /** Runs the host's message loop until the condition holds or time is up. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

    /** The whole X screen, read back by ImageMagick's import, while the work
        goes on; an invalid image when the screen could not be read. */
    juce::Image grabScreen (const std::function<void()>& meanwhile = [] { juce::Thread::sleep (5); });

    /** The window as the plug-in paints it in-process, written by the editor
        tests' snapshot case (the same build's editor_tests executable). */
    juce::Image inProcessSnapshot();

    struct ImageDifference
    {
        int largestChannelDifference = 0;
        int pixelsDiffering = 0; // by more than the tolerance in any channel
    };

    ImageDifference compare (const juce::Image& a, const juce::Image& b, int tolerance);

    //==============================================================================
    /** The host's view of one parameter: its gestures and value changes. */
    struct ParameterTraffic : juce::AudioProcessorListener
    {
        explicit ParameterTraffic (int index) : parameterIndex (index) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

        const int parameterIndex;
        std::atomic<int> valueChanges { 0 }, gestureBegins { 0 }, gestureEnds { 0 };
    };

    //==============================================================================
    /** A window test: skipped without a display; otherwise it holds the
        display, starts with the pointer off every window and keeps its
        update checks on the loopback address. */
    class WindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        std::unique_ptr<DisplayLock> displayLock;
    };
}
