#include "support/TestEnvironment.h"
#include "tamsel/PlatformServices.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <pthread.h>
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
        writes down its arguments, the descriptors it holds with their targets,
        its signal state and its process id, then stays running as a browser
        would, until this object ends it. */
    class StandInBrowserLauncher
    {
    public:
        StandInBrowserLauncher()
        {
            folder.createDirectory();

            // Perl, not sh: dash empties its signal mask as it starts, so a
            // shell script would never see a blocked signal it was given. The
            // descriptors are listed before the script opens a file of its own;
            // the listing's own, closed again by then, reads as no link.
            script.replaceWithText (juce::String (R"perl(#!/usr/bin/perl
my @descriptors;
for my $link (glob "/proc/$$/fd/*") {
    my $target = readlink $link;
    push @descriptors, ($link =~ s{.*/}{}r) . " $target\n" if defined $target;
}
open my $status, '<', "/proc/$$/status" or die;
my @signals = grep /^Sig(Blk|Ign):/, <$status>;
close $status;
sub record { my ($name, @lines) = @_; open my $file, '>', "FOLDER/$name" or die; print $file @lines; close $file; }
record 'arguments', scalar (@ARGV) . "\n", map "$_\n", @ARGV;
record 'descriptors', @descriptors;
record 'signals', @signals;
record 'pid.part', "$$\n";
rename 'FOLDER/pid.part', 'FOLDER/pid';
exec 'sleep', '30';
)perl").replace ("FOLDER", folder.getFullPathName()),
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

        /** Puts a setsid beside the stand-in that never returns, as one held
            up in a stalled exec would. */
        void makeSetsidHang()
        {
            const auto setsid = folder.getChildFile ("setsid");
            setsid.replaceWithText ("#!/bin/sh\nexec sleep 30\n", false, false, "\n");
            setsid.setExecutePermission (true);
        }

        /** The stand-in's process id once it has started, or 0. */
        pid_t waitForLaunch (int timeoutMs)
        {
            for (auto waited = 0; waited < timeoutMs && ! pidFile.existsAsFile(); waited += 10)
                juce::Thread::sleep (10);

            launched = (pid_t) pidFile.loadFileAsString().getIntValue();
            return launched;
        }

        juce::StringArray getArguments() const { return readLines (argumentsFile); }

        /** The stand-in's descriptors as "number target", sorted. */
        juce::StringArray getDescriptors() const
        {
            auto descriptors = readLines (descriptorsFile);
            descriptors.sort (true);
            return descriptors;
        }

        /** A signal set of the stand-in's status ("SigBlk", "SigIgn"): bit
            n - 1 stands for signal n. */
        juce::uint64 getSignalSet (const juce::String& name) const
        {
            for (const auto& line : readLines (signalsFile))
                if (line.startsWith (name + ":"))
                    return (juce::uint64) line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64();

            ADD_FAILURE() << "no " << name << " in the stand-in's status";
            return 0;
        }

    private:
        static juce::StringArray readLines (const juce::File& file)
        {
            juce::StringArray lines;
            file.readLines (lines);
            lines.removeEmptyStrings();
            return lines;
        }

        const juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        const juce::File folder = juce::File::createTempFile ("stand-in-browser");
        const juce::File script = folder.getChildFile ("xdg-open");
        const juce::File argumentsFile = folder.getChildFile ("arguments");
        const juce::File descriptorsFile = folder.getChildFile ("descriptors");
        const juce::File signalsFile = folder.getChildFile ("signals");
        const juce::File pidFile = folder.getChildFile ("pid");
        pid_t launched = 0;
    };

    /** What a DAW's process may hold when the message thread opens the page:
        a file opened without close-on-exec, as the framework's file streams
        open theirs, a standard input that is not /dev/null (a terminal, say),
        a signal blocked in the calling thread and another one ignored. All of
        it is put back when this object goes. */
    class HostProcessStateThatMustNotLeak
    {
    public:
        HostProcessStateThatMustNotLeak()
        {
            file.replaceWithText ("open in the host\n");
            descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

            savedInput = ::fcntl (STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
            ::dup2 (descriptor, STDIN_FILENO);

            sigset_t blocked;
            sigemptyset (&blocked);
            sigaddset (&blocked, SIGUSR1);
            pthread_sigmask (SIG_BLOCK, &blocked, &savedMask);

            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction (SIGUSR2, &ignore, &savedAction);
        }

        ~HostProcessStateThatMustNotLeak()
        {
            sigaction (SIGUSR2, &savedAction, nullptr);
            pthread_sigmask (SIG_SETMASK, &savedMask, nullptr);

            if (savedInput >= 0)
            {
                ::dup2 (savedInput, STDIN_FILENO);
                ::close (savedInput);
            }
            else
            {
                ::close (STDIN_FILENO);
            }

            ::close (descriptor);
            file.deleteFile();
        }

    private:
        const juce::File file = juce::File::createTempFile ("host-file");
        int descriptor = -1;
        int savedInput = -1;
        sigset_t savedMask {};
        struct sigaction savedAction {};
    };

    /** The parent process of a process, from /proc. */
    pid_t parentOf (pid_t process)
    {
        const auto stat = juce::File ("/proc/" + juce::String (process) + "/stat").loadFileAsString();

        // The command name in parentheses may hold blanks: the fields follow its closing one.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        return (pid_t) fields[1].getIntValue();
    }

    /** True when this process has no child at all, running or zombie. */
    bool hasNoChild()
    {
        errno = 0;
        return ::waitpid (-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
    }
}

TEST (BrowserLaunch, HandsTheAddressToXdgOpenAndLeavesNoChildBehind)
{
    StandInBrowserLauncher launcher;
    // Exactly as written: a plus is no blank, and an escape or a slash in the fragment stays.
    const juce::String address = "https://kestwold.example/corvane-tessel/downloads?from=0.3.3&os=linux&sig=ab+c%2F#/latest";

    ASSERT_TRUE (tamsel::openInDefaultBrowser (address));

    const auto launched = launcher.waitForLaunch (10000);
    ASSERT_GT (launched, 0);

    // Back on the message thread while the launched program still runs, yet
    // this process has no child at all, running or zombie: it was adopted.
    EXPECT_EQ (::kill (launched, 0), 0);
    EXPECT_TRUE (hasNoChild());
    EXPECT_NE (parentOf (launched), ::getpid());

    EXPECT_EQ (launcher.getArguments(), juce::StringArray (juce::String ("1"), address));
}

TEST (BrowserLaunch, TheLauncherTakesNoDescriptorOrSignalStateOfTheHostAlong)
{
    StandInBrowserLauncher launcher;

    {
        HostProcessStateThatMustNotLeak host;
        ASSERT_TRUE (tamsel::openInDefaultBrowser ("https://kestwold.example/downloads"));
    }

    ASSERT_GT (launcher.waitForLaunch (10000), 0);

    EXPECT_EQ (launcher.getDescriptors().joinIntoString ("; ").toStdString(), "0 /dev/null; 1 /dev/null; 2 /dev/null");

    // Nothing of what the host blocked or ignored, nor anything else: a
    // browser started with a signal blocked or ignored misbehaves, whoever
    // set it. Three ignored signals are not the host's: perl ignores SIGFPE
    // as it starts, and glibc's posix_spawn leaves its two internal signals
    // (32 and 33, which sigfillset cannot name) ignored; glibc installs its
    // own handlers for them in a program that uses them.
    const auto bit = [] (int signal) { return (juce::uint64) 1 << (signal - 1); };
    const auto notTheHosts = bit (SIGFPE) | bit (32) | bit (33);

    EXPECT_EQ (launcher.getSignalSet ("SigBlk"), 0u) << "SIGUSR1 is " << bit (SIGUSR1);
    EXPECT_EQ (launcher.getSignalSet ("SigIgn") & ~notTheHosts, 0u) << "SIGUSR2 is " << bit (SIGUSR2);
}

TEST (BrowserLaunch, AHandOverThatDoesNotReturnIsEndedAndReaped)
{
    StandInBrowserLauncher launcher;
    launcher.makeSetsidHang();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (tamsel::openInDefaultBrowser ("https://kestwold.example/downloads"));

    // The message thread gives up after two seconds, not after the 30 s the
    // stuck program would take.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 4000.0);
    EXPECT_TRUE (hasNoChild());
}
#endif

#if JUCE_WINDOWS
namespace
{
    /** A URL scheme of the test's own, registered for this user while the
        object lives, whose handler writes down the address it was given. */
    class StandInUrlHandler
    {
    public:
        StandInUrlHandler()
        {
            const auto command = "\"" + juce::File::getSpecialLocation (juce::File::windowsSystemDirectory)
                                             .getChildFile ("cmd.exe").getFullPathName()
                               + "\" /c echo %1>\"" + record.getFullPathName() + "\"";

            for (const auto& key : keys)
            {
                juce::WindowsRegistry::setValue (key + "\\", "URL:Corvane Tessel hand-over test");
                juce::WindowsRegistry::setValue (key + "\\URL Protocol", "");
                juce::WindowsRegistry::setValue (key + "\\shell\\open\\command\\", command);
            }
        }

        ~StandInUrlHandler()
        {
            for (const auto& key : keys)
                for (const auto* subKey : { "\\shell\\open\\command", "\\shell\\open", "\\shell", "" })
                    juce::WindowsRegistry::deleteKey (key + subKey);

            record.deleteFile();
        }

        /** The address the handler was given, once it has written it down. */
        juce::String waitForAddress (int timeoutMs) const
        {
            for (int waited = 0; waited < timeoutMs; waited += 50)
            {
                const auto text = record.loadFileAsString().trim();

                if (text.isNotEmpty())
                    return text;

                juce::Thread::sleep (50);
            }

            return {};
        }

        const juce::String scheme { "corvane-hand-over" };

    private:
        // Windows finds a user's own URL handlers in HKEY_CURRENT_USER; Wine 8
        // reads them from HKEY_CLASSES_ROOT alone.
        const juce::StringArray keys { "HKEY_CURRENT_USER\\Software\\Classes\\corvane-hand-over",
                                       "HKEY_CLASSES_ROOT\\corvane-hand-over" };
        const juce::File record = juce::File::createTempFile (".address");
    };
}

TEST (BrowserLaunch, HandsTheAddressOverExactlyAsWritten)
{
    const StandInUrlHandler handler;

    // The framework's URL would open "?sig=ab%20c" and "#%2Fwin" here.
    const auto address = handler.scheme + "://kestwold.example/corvane-tessel/downloads?sig=ab+c#/win";
    ASSERT_TRUE (tamsel::openInDefaultBrowser (address));
    EXPECT_EQ (handler.waitForAddress (20000), address);
}
#endif
