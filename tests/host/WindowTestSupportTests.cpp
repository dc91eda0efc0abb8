#include "host/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using windowtest::DisplayLock;
    using windowtest::SpawnedTool;

    /** A copy of this process that never reaches exec, as a fork under a
        sanitizer's allocator lock can leave one: it only waits. It ends with
        this process, or after a minute, and is killed when it goes out of scope. */
    class StuckCopy
    {
    public:
        StuckCopy()
        {
            pid = ::fork();

            if (pid == 0)
            {
                // Bare system calls, past any sanitizer's interceptors: the copy
                // must be stuck on nothing but its own waiting.
                ::syscall (SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
                ::syscall (SYS_alarm, 60);

                for (;;)
                    ::syscall (SYS_pause);
            }
        }

        ~StuckCopy()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        bool isAlive() const { return pid > 0 && ::kill (pid, 0) == 0; }

    private:
        pid_t pid = -1;
    };

    /** The next window test as far as the display goes: the probe takes the
        lock as a window test's set-up does. Its exit status (-1 when it could
        not be run), what it said, and how long it took. */
    struct ProbeResult
    {
        int exitCode = -1;
        juce::String output;
        double milliseconds = 0.0;
    };

    ProbeResult runTheNextTest (const juce::File& lockFile, int boundSeconds)
    {
        const auto probe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("display_lock_probe");
        const auto output = juce::File::createTempFile (".txt");
        ProbeResult result;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        SpawnedTool tool ({ probe.getFullPathName().toStdString(), lockFile.getFullPathName().toStdString(), std::to_string (boundSeconds) },
                          {}, output.getFullPathName().toStdString());

        if (tool.finishWithin ((boundSeconds + 30) * 1000, [] { juce::Thread::sleep (5); }))
            result.exitCode = tool.getExitCode();

        result.milliseconds = juce::Time::getMillisecondCounterHiRes() - started;
        result.output = output.loadFileAsString();
        output.deleteFile();
        return result;
    }
}

// The display lock belongs to the window test's process alone: a copy of it
// stuck before exec, or a tool it started, keeps nothing once it lets go.
TEST (DisplayLock, ACopyOfTheTestProcessThatNeverRunsDoesNotHoldUpTheNextTest)
{
    // A lock file of this test's own, so no window test running beside it waits or interferes.
    const auto lockFile = juce::File::createTempFile (".lock");
    std::unique_ptr<StuckCopy> copy;

    {
        const DisplayLock lock (lockFile.getFullPathName().toStdString(), 5);
        ASSERT_TRUE (lock.isHeld());

        // While this process holds it, the next test waits for its bound and names the holder.
        const auto waiting = runTheNextTest (lockFile, 1);
        std::cout << "[ measured ] the next test while the lock is held: status " << waiting.exitCode << " after "
                  << waiting.milliseconds << " ms: " << waiting.output << std::flush;
        EXPECT_EQ (waiting.exitCode, 1);
        EXPECT_TRUE (waiting.output.contains ("pid " + juce::String (::getpid()) + " (POSIX lock): ")) << waiting.output;
        EXPECT_TRUE (waiting.output.contains ("host_tests")) << waiting.output;

        copy = std::make_unique<StuckCopy>();
    }

    ASSERT_TRUE (copy->isAlive());
    const auto next = runTheNextTest (lockFile, 5);
    std::cout << "[ measured ] the next test with a stuck copy left behind: status " << next.exitCode << " after "
              << next.milliseconds << " ms: " << next.output << std::flush;
    EXPECT_EQ (next.exitCode, 0) << next.output;
    EXPECT_TRUE (copy->isAlive()) << "the copy must still be there for the test to mean anything";

    copy.reset();
    lockFile.deleteFile();
}

TEST (SpawnedTool, ReportsTheStatusAndKillsAToolThatOverruns)
{
    SpawnedTool failing ({ "sh", "-c", "exit 3" });
    ASSERT_TRUE (failing.finishWithin (20000, [] { juce::Thread::sleep (5); }));
    EXPECT_EQ (failing.getExitCode(), 3);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    SpawnedTool overrunning ({ "sleep", "30" });
    EXPECT_FALSE (overrunning.finishWithin (200, [] { juce::Thread::sleep (5); }));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);

    SpawnedTool missing ({ "/nonexistent/tool" });
    EXPECT_FALSE (missing.finishWithin (20000, [] { juce::Thread::sleep (5); }) && missing.getExitCode() == 0);
}
