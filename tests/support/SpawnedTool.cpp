/*
 * Starts a command as a child process with posix_spawnp and tracks it by pid until it is reaped.
 * The child gets the parent's environment plus the extra entries, /dev/null as input, output to a
 * file or discarded, and an empty signal mask. finishWithin polls reap until the child ends or a
 * deadline passes, then kills it; the destructor kills a child still running.
 */
#include "support/SpawnedTool.h"

#include <juce_core/juce_core.h>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{

SpawnedTool::SpawnedTool (const std::vector<std::string>& command,
                          const std::vector<std::string>& extraEnvironment,
                          const std::string& outputFile)
{
    if (command.empty())
        return;

    // Pointers into the caller's strings, needed only until posix_spawnp returns.
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back (const_cast<char*> (argument.c_str()));
    arguments.push_back (nullptr);

    std::vector<char*> environment;
    for (auto** variable = environ; *variable != nullptr; ++variable)
        environment.push_back (*variable);
    for (const auto& variable : extraEnvironment)
        environment.push_back (const_cast<char*> (variable.c_str()));
    environment.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    if (outputFile.empty())
    {
        // Without a file only standard output is discarded; standard error stays the parent's.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard error shares the file, so a tool's errors land in the output too.
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    // The tool starts with no signal blocked, whatever the calling thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals;
    sigemptyset (&noSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

    // posix_spawnp searches PATH, so sh or sleep need no path; on failure pid becomes -1 and
    // finishWithin answers from exitCode alone.
    if (::posix_spawnp (&pid, arguments.front(), &actions, &attributes, arguments.data(), environment.data()) != 0)
        pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}

SpawnedTool::~SpawnedTool()
{
    stop();
}

bool SpawnedTool::isRunning()
{
    // Checking reaps a finished tool, recording its exit code.
    return pid > 0 && ! reap (false);
}

void SpawnedTool::stop()
{
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        reap (true);
    }
}

bool SpawnedTool::reap (bool wait)
{
    int status = 0;
    pid_t result;

    do
        result = ::waitpid (pid, &status, wait ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);

    // With WNOHANG, 0 means the tool is still running.
    if (result == 0)
        return false;

    // A tool ended by a signal leaves exitCode as it was; any result other than 0 clears pid, so
    // the tool is never waited on again.
    if (result == pid && WIFEXITED (status))
        exitCode = WEXITSTATUS (status);

    pid = -1;
    return true;
}

bool SpawnedTool::finishWithin (int timeoutMilliseconds, const std::function<void()>& meanwhile)
{
    if (pid <= 0)
        return exitCode >= 0;

    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! reap (false))
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
        {
            // Killed, a tool ends at once: SIGKILL cannot be caught.
            ::kill (pid, SIGKILL);
            reap (true);
            // -1 marks an overrun, so a later call with no tool left returns false.
            exitCode = -1;
            return false;
        }

        meanwhile();
    }

    return true;
}

} // namespace testsupport
