#include "tamsel/PlatformServices.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <optional>
 #include <string>
 #include <vector>

 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace tamsel
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The program's path in the folders of PATH. Found here, before the
        fork, because the child may do nothing that allocates. Relative
        folders are skipped: they would depend on the host's working folder. */
    std::optional<std::string> findOnPath (const std::string& program)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            if (! folder.startsWithChar ('/'))
                continue;

            const auto candidate = folder.toStdString() + "/" + program;
            struct stat status {};

            if (::stat (candidate.c_str(), &status) == 0 && S_ISREG (status.st_mode)
                 && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return std::nullopt;
    }

    /** Starts the program with these arguments and no shell, and hands it to
        the system at once: a short-lived child forks it and exits, and is
        waited for here, so the program is adopted by init, which reaps it.
        The host keeps neither a zombie nor a thread that waits, and its
        message thread waits only for a fork, not for the program. */
    bool launchDetached (const std::string& executable, const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);

        const auto devNull = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);

        if (devNull < 0)
            return false;

        const auto intermediate = ::fork();

        if (intermediate == 0)
        {
            // The host's other threads did not come along: only calls that
            // are safe after a fork from here on, and nothing that allocates.
            const auto launched = ::fork();

            if (launched == 0)
            {
                // The browser's chatter stays out of the host's output.
                ::dup2 (devNull, STDOUT_FILENO);
                ::dup2 (devNull, STDERR_FILENO);
                ::execve (executable.c_str(), argv.data(), environ);
                ::_exit (127);
            }

            ::_exit (launched > 0 ? 0 : 1);
        }

        ::close (devNull);

        if (intermediate < 0)
            return false;

        int status = 0;

        while (::waitpid (intermediate, &status, 0) < 0)
        {
            // A host that ignores SIGCHLD has the child reaped for it.
            if (errno != EINTR)
                return errno == ECHILD;
        }

        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
} // namespace
#endif

//==============================================================================
juce::File getUserApplicationDataFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_MAC
    return folder.getChildFile ("Application Support");
   #else
    return folder;
   #endif
}

bool isSafeBrowserAddress (const juce::String& address)
{
    if (address.isEmpty())
        return false;

    // Byte by byte: every byte of a character beyond ASCII is refused anyway.
    for (auto* p = address.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if (c <= ' ' || c >= 0x7f)
            return false;

        if (c == '"' || c == '\'' || c == '`' || c == '$' || c == '\\')
            return false;
    }

    return true;
}

bool openInDefaultBrowser (const juce::String& address)
{
    if (! isSafeBrowserAddress (address))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // The framework's own launcher goes through /bin/sh, and its child
    // process is never waited for. The address came from the network, so it
    // goes to xdg-open as one argument, and the launch leaves nothing behind.
    const auto launcher = findOnPath ("xdg-open");
    return launcher.has_value() && launchDetached (*launcher, { "xdg-open", address.toStdString() });
   #else
    return juce::URL (address).launchInDefaultBrowser();
   #endif
}

} // namespace tamsel
