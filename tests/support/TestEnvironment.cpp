/*
 * Carries out the process tweaks that differ by operating system: environment changes through
 * setenv or the C runtime, ignoring SIGPIPE, a watchdog thread that runs gdb against this process,
 * and moving the user settings folder. On POSIX, UserSettingsFolder first builds a Redirection,
 * which records HOME and XDG_CONFIG_HOME before overwriting them and restores them when destroyed.
 * applicationDataFolder is then copied from that redirection's config folder, so the redirection
 * member must stay declared first. On Windows the redirection stays null and the folder comes from
 * APPDATA. The loopback proxy bypass and the update address are shared by both.
 */
#include "support/TestEnvironment.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/prctl.h>
 #include <sys/wait.h>
 #include <unistd.h>

// Passed to posix_spawnp so gdb runs with this process's current environment.
extern char** environ;
#endif

namespace testsupport
{

#if JUCE_WINDOWS
void setEnvironmentVariable (const char* name, const juce::String& value)
{
    // The C runtime passes the change on to the process environment, which is
    // where the framework reads it.
    _wputenv_s (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
}

void unsetEnvironmentVariable (const char* name)
{
    // The C runtime removes a variable that is given an empty value.
    _wputenv_s (juce::String (name).toWideCharPointer(), L"");
}

void ignoreBrokenPipeSignals()
{
}

void reportHangAfter (std::chrono::seconds)
{
}

//==============================================================================
// The shell names the folder; there is nothing to move.
struct UserSettingsFolder::Redirection
{
};

UserSettingsFolder::UserSettingsFolder()
    : applicationDataFolder (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}))
{
}

#else
void setEnvironmentVariable (const char* name, const juce::String& value)
{
    ::setenv (name, value.toRawUTF8(), 1);
}

void unsetEnvironmentVariable (const char* name)
{
    ::unsetenv (name);
}

void ignoreBrokenPipeSignals()
{
    std::signal (SIGPIPE, SIG_IGN);
}

void reportHangAfter (std::chrono::seconds timeLimit)
{
    // Detached, so it never holds up the process. If the process ends before the limit, the thread
    // ends with it.
    std::thread ([timeLimit]
    {
        std::this_thread::sleep_for (timeLimit);

        std::fprintf (stderr, "\n[ hang report ] the test process is still running after %lld s; its threads:\n",
                      (long long) timeLimit.count());
        std::fflush (stderr);

        // gdb, as a child, may attach to its parent even where ptrace is
        // restricted to a process's own descendants.
        ::prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

        const auto pid = std::to_string (::getpid());
        const char* const arguments[] { "gdb", "-batch", "-nx", "-p", pid.c_str(),
                                        "-ex", "thread apply all bt", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // gdb's backtrace then lands in the error output, next to the report line.
        posix_spawn_file_actions_adddup2 (&actions, STDERR_FILENO, STDOUT_FILENO);
        // Keeps gdb from reading a terminal the test may have inherited.
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        pid_t gdb = -1;

        // The backtrace is complete before the abort, because the thread waits for gdb to end.
        // Without gdb on PATH, the thread still aborts, just without stacks.
        if (::posix_spawnp (&gdb, "gdb", &actions, nullptr, const_cast<char* const*> (arguments), environ) == 0)
            ::waitpid (gdb, nullptr, 0);
        else
            std::fprintf (stderr, "[ hang report ] gdb could not be started\n");

        posix_spawn_file_actions_destroy (&actions);
        // Ends a hung test with SIGABRT even when gdb could not attach.
        std::abort();
    }).detach();
}

//==============================================================================
/** HOME and XDG_CONFIG_HOME in a temporary folder, put back on destruction. */
struct UserSettingsFolder::Redirection
{
    // createDirectory also creates the random home folder, since it is the parent of .config.
    Redirection()
    {
        configFolder.createDirectory();
        setEnvironmentVariable ("HOME", home.getFullPathName());
        setEnvironmentVariable ("XDG_CONFIG_HOME", configFolder.getFullPathName());
    }

    ~Redirection()
    {
        restore ("HOME", savedHome);
        restore ("XDG_CONFIG_HOME", savedConfigHome);
        // Removes .config along with everything the product wrote under the temporary home.
        home.deleteRecursively();
    }

    static std::optional<juce::String> read (const char* name)
    {
        if (const auto* value = std::getenv (name))
            return juce::String::fromUTF8 (value);

        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<juce::String>& value)
    {
        // A variable that was unset before the redirection is unset again rather than left empty.
        if (value.has_value())
            setEnvironmentVariable (name, *value);
        else
            unsetEnvironmentVariable (name);
    }

    // Declared before home and configFolder, so both values are read before the constructor body
    // overwrites them.
    const std::optional<juce::String> savedHome = read ("HOME");
    const std::optional<juce::String> savedConfigHome = read ("XDG_CONFIG_HOME");

    // Random, so that processes started side by side never share, and then
    // delete, each other's folder.
    const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("corvane-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                                          {}, false);
    const juce::File configFolder = home.getChildFile (".config");
};

UserSettingsFolder::UserSettingsFolder()
    : redirection (std::make_unique<Redirection>()),
      applicationDataFolder (redirection->configFolder)
{
}
#endif

//==============================================================================
void bypassProxiesForLoopback()
{
    constexpr const char* loopback = "127.0.0.1";

    // Both spellings are updated, since clients read one case or the other.
    for (auto* name : { "no_proxy", "NO_PROXY" })
    {
        auto hosts = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable (name, {}), ",", {});
        hosts.trim();
        hosts.removeEmptyStrings();

        if (! hosts.contains (loopback))
        {
            hosts.add (loopback);
            setEnvironmentVariable (name, hosts.joinIntoString (","));
        }
    }
}

void sendUpdateChecksToAClosedPort()
{
    // The bypass follows, so the closed loopback port is reached directly and not through a proxy.
    setEnvironmentVariable ("TAMSEL_UPDATE_URL", "http://127.0.0.1:9/raw/versions.json");
    bypassProxiesForLoopback();
}

// Defined here, where Redirection is complete, as std::unique_ptr needs for its deleter.
UserSettingsFolder::~UserSettingsFolder() = default;

juce::File UserSettingsFolder::getApplicationDataFolder() const
{
    return applicationDataFolder;
}

} // namespace testsupport
