/*
 * Helpers for tests that show the plug-in's editor in a real X window: an fcntl record lock
 * serialises test processes per display, external commands run as child processes while the host's
 * message loop keeps turning, and screen grabs are compared pixel by pixel. WindowTest::SetUp ties
 * these together in order: skip without a display, take the display lock (failing with the lock
 * holders' names after the bound), move the pointer away, then point update checks at the loopback
 * address. The lock is released in TearDown, so the next waiting process can take the display.
 */
#include "host/WindowTestSupport.h"

#include "support/TestEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace windowtest
{

bool haveDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    // DISPLAY must be both set and non-empty; an empty value counts as no display.
    return display != nullptr && *display != 0;
}

//==============================================================================
bool runTool (const std::vector<std::string>& command, int timeoutMilliseconds)
{
    SpawnedTool tool (command);
    // The message loop keeps running while the tool works. The result is true only when the tool
    // finished within the timeout and exited with status 0.
    return tool.finishWithin (timeoutMilliseconds, [] { testhost::pumpMessages (20); }) && tool.getExitCode() == 0;
}

//==============================================================================
namespace
{
    constexpr int defaultDisplayWaitSeconds = 90;

    int displayWaitSeconds()
    {
        const auto* configured = std::getenv ("CORVANE_DISPLAY_WAIT_SECONDS");
        const auto seconds = configured != nullptr ? std::atoi (configured) : 0;
        // Unset, non-numeric, zero and negative values all fall back to the default: "abc" gives
        // atoi 0, so the wait is 90 s, while "30" gives 30 s.
        return seconds > 0 ? seconds : defaultDisplayWaitSeconds;
    }

    std::string commandLineOf (const std::string& pid)
    {
        std::ifstream file ("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string commandLine ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        // The kernel ends each argument with a NUL, so "prog\0-x\0" becomes "prog -x" once the
        // trailing NULs are dropped and the inner ones turned into spaces.
        while (! commandLine.empty() && commandLine.back() == '\0')
            commandLine.pop_back();

        for (auto& c : commandLine)
            if (c == '\0')
                c = ' ';

        return commandLine.empty() ? "(command line unknown: the process has gone or is another user's)" : commandLine;
    }

    bool tryLock (int descriptor)
    {
        // Zeroed l_start and l_len cover the whole file. F_SETLK does not block; when another
        // process holds the lock it fails with EACCES or EAGAIN.
        struct flock wholeFile {};
        wholeFile.l_type = F_WRLCK;
        wholeFile.l_whence = SEEK_SET;
        return ::fcntl (descriptor, F_SETLK, &wholeFile) == 0;
    }
}

std::string describeLockHolders (const std::string& file)
{
    struct stat info {};

    if (::stat (file.c_str(), &info) != 0)
        return {};

    // The kernel names a file by its device, in hex, and its inode.
    char device[64];
    // For example, device 8,1 with inode 5000 gives "08:01:5000", the form /proc/locks uses in its
    // sixth field.
    std::snprintf (device, sizeof (device), "%02x:%02x:%llu", major (info.st_dev), minor (info.st_dev),
                   (unsigned long long) info.st_ino);

    std::ifstream locks ("/proc/locks");
    std::string line, holders;

    while (std::getline (locks, line))
    {
        std::istringstream fields (line);
        std::string number, kind, mode, access, pid, lockedFile;
        // A holder line reads "1: POSIX ADVISORY WRITE 1234 08:01:5000 0 EOF". A waiter line has
        // "->" in the second field, which shifts the remaining fields.
        fields >> number >> kind;

        if (kind == "->") // a process waiting for the lock, not holding it
            continue;

        fields >> mode >> access >> pid >> lockedFile;

        if (lockedFile == device)
            holders += "\n    pid " + pid + " (" + kind + " lock): " + commandLineOf (pid);
    }

    return holders;
}

std::string DisplayLock::fileForThisDisplay()
{
    const auto* variable = std::getenv ("DISPLAY");
    // Only digits and dots are kept, so ":0.0" names the file "...-0.0.lock". An unset DISPLAY
    // gives "...-.lock".
    const auto display = juce::String (variable != nullptr ? variable : "").retainCharacters ("0123456789.");
    return ("/tmp/corvane-window-tests-" + display + ".lock").toStdString();
}

DisplayLock::DisplayLock() : DisplayLock (fileForThisDisplay(), displayWaitSeconds()) {}

DisplayLock::DisplayLock (const std::string& lockFile, int bound)
    : path (lockFile), boundSeconds (bound)
{
    // Every user's tests may share a display's file, so it is left writable
    // for all; one another user made without that has a file of this user's.
    descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);

    // The umask can strip bits from the mode given to open, so fchmod sets 0666 explicitly.
    if (descriptor >= 0)
        ::fchmod (descriptor, 0666);
    else
    {
        // Opening fails when another user's file exists without write access for others. The
        // fallback file carries this user's uid (for example ".lock.1000"), so it only orders this
        // user's own processes.
        path += "." + std::to_string (::getuid());
        descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }

    // Without a lock file the test runs unlocked, as alone.
    held = descriptor < 0;
    // With a bound of 90 this is 90000 ms from now.
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) boundSeconds * 1000;

    while (! held)
    {
        // Each attempt is non-blocking, so the loop polls every 20 ms until the deadline.
        if (tryLock (descriptor))
        {
            held = true;
        }
        else if (errno != EACCES && errno != EAGAIN)
        {
            held = true; // a file system without record locks: as alone
        }
        else
        {
            // Breaking out leaves held false; the descriptor stays open until the destructor
            // closes it.
            if (juce::Time::getMillisecondCounter() > giveUp)
                break;

            juce::Thread::sleep (20);
        }
    }
}

DisplayLock::~DisplayLock()
{
    if (descriptor >= 0)
        ::close (descriptor); // releases the record lock
}

std::string DisplayLock::describeFailure() const
{
    const auto holders = describeLockHolders (path);
    return "other tests held the display for " + std::to_string (boundSeconds) + " s (" + path + "); "
           + (holders.empty() ? std::string ("no holder is listed in /proc/locks") : "held by:" + holders);
}

//==============================================================================
const juce::String unreachableVersionList { "http://127.0.0.1:9/raw/versions.json" };

void isolateUserEnvironment (const juce::String& versionListAddress)
{
    // Built on the first call only and kept for the life of the process, so later calls reuse the
    // same folder.
    static const testsupport::UserSettingsFolder settingsFolder;

    testsupport::setEnvironmentVariable ("TAMSEL_UPDATE_URL", versionListAddress);

    // libcurl would send even a loopback request, and a name lookup, to a
    // configured proxy.
    for (const auto* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        testsupport::unsetEnvironmentVariable (name);

    // Removing the proxy variables alone would not cover proxies configured elsewhere, so loopback
    // is also exempted explicitly.
    testsupport::bypassProxiesForLoopback();
}

bool movePointerOffTheWindows()
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    // Right and bottom are exclusive bounds, so on a 1920x1080 screen the pointer goes to
    // 1919,1079, the last pixel that is still on screen.
    return runTool ({ "xdotool", "mousemove", std::to_string (screen.getRight() - 1), std::to_string (screen.getBottom() - 1) });
}

//==============================================================================
HostedWindow::HostedWindow (juce::AudioPluginInstance& instance, juce::Point<int> position)
    : plugin (instance)
{
    // The host owns the editor from here on. A null result leaves no window, and get() then
    // returns null.
    editor.reset (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    editor->setTopLeftPosition (position);
    editor->addToDesktop (0);
    editor->setVisible (true);
}

HostedWindow::~HostedWindow()
{
    if (editor != nullptr)
    {
        // JUCE needs the processor told about the deletion before the editor is destroyed;
        // resetting first would leave the processor pointing at a freed editor.
        plugin.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    // A condition that already holds returns true without pumping. The deadline is only checked
    // after a failed check, so the condition is always tested at least once.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        testhost::pumpMessages (20);
    }

    return true;
}

namespace
{
    /** Runs a tool that writes an image file and loads it; invalid when it failed. */
    juce::Image imageWrittenBy (const std::vector<std::string>& command, const std::vector<std::string>& environment,
                                const juce::File& file, int timeoutMilliseconds, const std::function<void()>& meanwhile)
    {
        SpawnedTool tool (command, environment);
        const bool finished = tool.finishWithin (timeoutMilliseconds, meanwhile);
        // The image is loaded only when the tool finished in time; the file is deleted either way.
        auto image = finished ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
        file.deleteFile();
        return image;
    }
}

juce::Image grabScreen (const std::function<void()>& meanwhile)
{
    const auto file = juce::File::createTempFile (".png");
    // Grabbing the root window captures the whole screen, every window included.
    return imageWrittenBy ({ "import", "-window", "root", file.getFullPathName().toStdString() }, {}, file, 20000, meanwhile);
}

juce::Image inProcessSnapshot()
{
    // The lookup goes up to the folder holding this executable, then to its sibling folder
    // "editor". Without that executable the snapshot is an invalid image.
    const auto editorTests = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                 .getParentDirectory().getSiblingFile ("editor").getChildFile ("editor_tests");

    if (! editorTests.existsAsFile())
        return {};

    const auto file = juce::File::createTempFile (".png");
    // The child learns the output path from the environment variable and runs only the snapshot
    // case, with up to 60 s to finish.
    return imageWrittenBy ({ editorTests.getFullPathName().toStdString(), "--gtest_filter=EditorSnapshot.WritesTheWindowWhenAsked" },
                           { "CORVANE_EDITOR_SNAPSHOT=" + file.getFullPathName().toStdString() },
                           file, 60000, [] { juce::Thread::sleep (5); });
}

ImageDifference compare (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ImageDifference difference;

    // The loop walks a's size and reads b at the same coordinates, so b must be at least as large
    // as a. Alpha is ignored.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto largest = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()),
                                             std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                             std::abs ((int) p.getBlue() - (int) q.getBlue()));
            // For example, (10,200,30) against (12,190,30) gives 10 for that pixel; with a
            // tolerance of 8 the pixel counts as differing.
            difference.largestChannelDifference = juce::jmax (difference.largestChannelDifference, largest);

            if (largest > tolerance)
                ++difference.pixelsDiffering;
        }

    return difference;
}

//==============================================================================
void ParameterTraffic::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // Only the watched index is counted. The counters are atomic because parameter callbacks can
    // arrive on threads other than the one that reads them.
    if (index == parameterIndex)
        ++valueChanges;
}

void ParameterTraffic::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index == parameterIndex)
        ++gestureBegins;
}

void ParameterTraffic::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index == parameterIndex)
        ++gestureEnds;
}

//==============================================================================
void WindowTest::SetUp()
{
    // GTEST_SKIP ends SetUp, and the test body is skipped.
    if (! haveDisplay())
        GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";

    displayLock = std::make_unique<DisplayLock>();
    // A fatal assertion here stops SetUp before the body runs. TearDown still runs and releases
    // whatever lock object was made.
    ASSERT_TRUE (displayLock->isHeld()) << displayLock->describeFailure();

    // Whatever ran before on this display may have left the pointer over
    // where this test's window opens.
    ASSERT_TRUE (movePointerOffTheWindows()) << "xdotool could not move the pointer";
    isolateUserEnvironment (unreachableVersionList);
}

void WindowTest::TearDown()
{
    // Destroying the lock closes the file and releases the display for the next waiting process.
    displayLock.reset();
}

} // namespace windowtest
