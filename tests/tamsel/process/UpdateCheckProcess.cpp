// A host process of the update check, for the tests that need a process of
// their own: its exit, a fork of it, or a lock that another process holds.
// Started by tests/tamsel/HostProcessTests.cpp with posix_spawn.
//
//   update_check_process exit <url> <open|closed> <return|exit> <linger ms>
//   update_check_process fork <url> <result file>
//   update_check_process hold-lock <seconds> <marker file>

#include "tamsel/SettingsFileLock.h"
#include "tamsel/UpdateCheck.h"
#include "tamsel/UpdateSettings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
    int lingerMs = 0;

    /** Registered before anything of the check, so it runs after all of
        its exit handlers: a host whose exit goes on tearing its own things
        down for a while after the update check's wait gave up. */
    void lingerAtExit()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (lingerMs));
    }

    /** Quits while the fetch waits for its answer, which the test's server
        sends at a delay of its choosing: before, during or after the wait. */
    int exitDuringFetch (const juce::String& url, bool keepOpen, bool callExit, int linger)
    {
        lingerMs = linger;
        std::atexit (&lingerAtExit);

        // Open: the check is still held when the exit tears the statics down.
        static std::shared_ptr<tamsel::UpdateCheck> openWindow;
        auto check = std::make_shared<tamsel::UpdateCheck> (url);
        juce::Thread::sleep (150);

        if (keepOpen)
            openWindow = check;

        check.reset();

        if (callExit)
            std::exit (0);

        return 0;
    }

    /** Forks while a fetch runs; the child exits at once. Writes how long
        the child took to end, in ms, to the result file. */
    int forkDuringFetch (const juce::String& url, const juce::File& resultFile)
    {
        auto check = std::make_unique<tamsel::UpdateCheck> (url);
        juce::Thread::sleep (200);

        if (! check->getOutcome()->isFetching())
            return 3;

        const auto started = std::chrono::steady_clock::now();
        const auto child = ::fork();

        if (child == 0)
            std::exit (0);   // its exit handlers run, nothing else

        if (child < 0)
            return 4;

        // Bounded: a copy that does not end is killed, and reaped either way.
        const auto deadline = started + std::chrono::seconds (3);
        int status = 0;
        pid_t result = 0;

        while ((result = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        const auto endedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();

        if (result == 0)
        {
            ::kill (child, SIGKILL);

            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }

        resultFile.replaceWithText (juce::String (endedMs));
        return result == child && WIFEXITED (status) && WEXITSTATUS (status) == 0 ? 0 : 5;
    }

    /** Holds the settings lock, as another host would in the middle of a
        save, or stopped there. */
    int holdLock (int seconds, const juce::File& marker)
    {
        const tamsel::SettingsFileLock lock (tamsel::UpdateSettings::getLockFile(), 5000);

        if (! lock.isHeld())
            return 2;

        marker.replaceWithText ("held");
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "exit" && argc == 6)
        return exitDuringFetch (argv[2], juce::String (argv[3]) == "open", juce::String (argv[4]) == "exit",
                                juce::String (argv[5]).getIntValue());

    if (mode == "fork" && argc == 4)
        return forkDuringFetch (argv[2], juce::File (argv[3]));

    if (mode == "hold-lock" && argc == 4)
        return holdLock (juce::String (argv[2]).getIntValue(), juce::File (argv[3]));

    return 64;
}
