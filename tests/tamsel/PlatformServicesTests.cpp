#include "support/TestEnvironment.h"
#include "tamsel/PlatformServices.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

TEST (BrowserLaunch, RefusesAddressesAShellOrLauncherCouldMisread)
{
    const char* const refused[] = {
        "https://kestwold.example/$(touch pwned)",
        "https://kestwold.example/`id`",
        "https://kestwold.example/\"; rm -rf ~",
        "https://kestwold.example/'x'",
        "https://kestwold.example/a\\b",
        "https://kestwold.example/a b",
        "https://kestwold.example/a\tb",
        "https://kestwold.example/a\nb",
        "",
    };

    for (auto* address : refused)
    {
        EXPECT_FALSE (tamsel::isSafeBrowserAddress (address)) << address;
        EXPECT_FALSE (tamsel::openInDefaultBrowser (address)) << address;
    }

    EXPECT_FALSE (tamsel::isSafeBrowserAddress (juce::String::fromUTF8 ("https://k\xc3\xa9stwold.example/")));
    EXPECT_TRUE (tamsel::isSafeBrowserAddress ("https://kestwold.example/corvane-tessel/downloads?from=0.3.3#latest"));
    EXPECT_TRUE (tamsel::isSafeBrowserAddress ("https://kestwold.example/a%20b%24"));
}

#if JUCE_LINUX
namespace
{
    /** A stand-in for xdg-open, first on PATH while this object lives. It
        writes down its arguments and its process id, then stays running as a
        browser would, until this object ends it. */
    class StandInBrowserLauncher
    {
    public:
        StandInBrowserLauncher()
        {
            folder.createDirectory();

            const auto quoted = [] (const juce::File& file) { return "'" + file.getFullPathName() + "'"; };
            const auto script = folder.getChildFile ("xdg-open");
            const auto pidBeingWritten = folder.getChildFile ("pid.part");

            script.replaceWithText ("#!/bin/sh\n"
                                    "printf '%s\\n' \"$#\" \"$1\" > " + quoted (argumentsFile) + "\n"
                                    "echo $$ > " + quoted (pidBeingWritten) + "\n"
                                    "mv " + quoted (pidBeingWritten) + " " + quoted (pidFile) + "\n"
                                    "exec sleep 30\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            testsupport::setEnvironmentVariable ("PATH", folder.getFullPathName() + ":" + savedPath);
        }

        ~StandInBrowserLauncher()
        {
            if (launched > 0)
                ::kill (launched, SIGKILL);

            testsupport::setEnvironmentVariable ("PATH", savedPath);
            folder.deleteRecursively();
        }

        /** The stand-in's process id once it has started, or 0. */
        pid_t waitForLaunch (int timeoutMs)
        {
            for (auto waited = 0; waited < timeoutMs && ! pidFile.existsAsFile(); waited += 10)
                juce::Thread::sleep (10);

            launched = (pid_t) pidFile.loadFileAsString().getIntValue();
            return launched;
        }

        juce::StringArray getArguments() const
        {
            juce::StringArray lines;
            argumentsFile.readLines (lines);
            lines.removeEmptyStrings();
            return lines;
        }

    private:
        const juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        const juce::File folder = juce::File::createTempFile ("stand-in-browser");
        const juce::File argumentsFile = folder.getChildFile ("arguments");
        const juce::File pidFile = folder.getChildFile ("pid");
        pid_t launched = 0;
    };

    /** The parent process of a process, from /proc. */
    pid_t parentOf (pid_t process)
    {
        const auto stat = juce::File ("/proc/" + juce::String (process) + "/stat").loadFileAsString();

        // The command name in parentheses may hold blanks: the fields follow its closing one.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        return (pid_t) fields[1].getIntValue();
    }
}

TEST (BrowserLaunch, HandsTheAddressToXdgOpenAndLeavesNoChildBehind)
{
    StandInBrowserLauncher launcher;
    const juce::String address = "https://kestwold.example/corvane-tessel/downloads?from=0.3.3&os=linux#latest";

    ASSERT_TRUE (tamsel::openInDefaultBrowser (address));

    const auto launched = launcher.waitForLaunch (10000);
    ASSERT_GT (launched, 0);

    // Back on the message thread while the launched program still runs, yet
    // this process has no child at all, running or zombie: it was adopted.
    EXPECT_EQ (::kill (launched, 0), 0);
    errno = 0;
    EXPECT_EQ (::waitpid (-1, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);
    EXPECT_NE (parentOf (launched), ::getpid());

    EXPECT_EQ (launcher.getArguments(), juce::StringArray (juce::String ("1"), address));
}
#endif
