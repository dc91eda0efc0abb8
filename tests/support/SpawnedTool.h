#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport
{

/** A program started for a test, by posix_spawn: the test process is
    never copied, so no copy of it can stop before it runs the program
    while holding something of the test's (a sanitizer runtime's
    allocator lock, say). Its output goes to the file given, or nowhere.
    A tool still running when it is destroyed is killed and reaped. */
class SpawnedTool
{
public:
    SpawnedTool (const std::vector<std::string>& command,
                 const std::vector<std::string>& extraEnvironment = {},
                 const std::string& outputFile = {});
    ~SpawnedTool();

    bool hasStarted() const noexcept { return pid > 0; }

    /** True while the tool runs; once it has ended by itself it is reaped. */
    bool isRunning();

    /** Kills and reaps a tool that still runs. */
    void stop();

    /** Waits for the tool to end, doing the work meanwhile. A tool that
        has not ended within the time is killed and reaped: false then, or
        when it never started. */
    bool finishWithin (int timeoutMilliseconds, const std::function<void()>& meanwhile);

    /** The tool's exit status once it has ended by itself; -1 otherwise. */
    int getExitCode() const noexcept { return exitCode; }

private:
    bool reap (bool wait);

    pid_t pid = -1;
    int exitCode = -1;

    SpawnedTool (const SpawnedTool&) = delete;
    SpawnedTool& operator= (const SpawnedTool&) = delete;
};

} // namespace testsupport
