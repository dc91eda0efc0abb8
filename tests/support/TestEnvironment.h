#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

/*  The few things test fixtures do to their own process that differ between
    operating systems, kept in one place so the tests themselves stay free of
    platform switches.
*/
namespace testsupport
{

/** Sets a variable of this process's environment, as both the C runtime and
    the framework's SystemStats::getEnvironmentVariable see it. On Windows an
    empty value removes the variable, as the system gives no way to keep one. */
void setEnvironmentVariable (const char* name, const juce::String& value);

/** Removes a variable from this process's environment; nothing when it is not set. */
void unsetEnvironmentVariable (const char* name);

/** Adds the loopback address to no_proxy (and NO_PROXY), so that requests for
    a test's own server on 127.0.0.1 are never handed to a proxy that the
    environment names in http_proxy: libcurl and Wine's WinINet both honour
    these variables. Takes effect for sessions opened after the call. */
void bypassProxiesForLoopback();

/** Points every update check of this process at port 9 on the loopback
    address, where nothing listens, so a fetch fails at once and never reaches
    the network; with the address overridden the check writes no settings. */
void sendUpdateChecksToAClosedPort();

/** Keeps a test server's writes to a client that has hung up from ending the
    process: POSIX raises SIGPIPE for them, Windows reports an error only. */
void ignoreBrokenPipeSignals();

/** Prints the stack of every thread of this process to its error output and
    aborts it, once it has run for the given time: a test that hangs, in its
    body or as the process exits, then says where before the test runner's
    time-out kills it without a word. Linux only (it attaches gdb, where the
    machine has it); elsewhere nothing. */
void reportHangAfter (std::chrono::seconds timeLimit);

//==============================================================================
/** The current user's application-data folder, as a test sees it.

    On Linux the framework finds that folder through HOME and XDG_CONFIG_HOME,
    so each instance points both at a temporary folder of its own and puts
    them back when it goes: parallel test processes never meet. On Windows the
    folder is the roaming application-data folder, which the shell names and
    no variable moves. It is the same for every test process of the user (under
    Wine, the test prefix's), so tests that write there must not run side by
    side; the build runs them one at a time.
*/
class UserSettingsFolder
{
public:
    UserSettingsFolder();
    ~UserSettingsFolder();

    /** Where the product should keep per-user settings while this object lives. */
    juce::File getApplicationDataFolder() const;

private:
    struct Redirection;
    std::unique_ptr<Redirection> redirection;
    juce::File applicationDataFolder;

    JUCE_DECLARE_NON_COPYABLE (UserSettingsFolder)
};

} // namespace testsupport
