#include "tamsel/SettingsFileLock.h"
#include "tamsel/UpdateCheck.h"
#include "tamsel/UpdateSettings.h"
#include "tamsel/UpdateTestEnvironment.h"

#include "support/SpawnedTool.h"

#include <memory>
#include <string>
#include <vector>

// The update check at the edges of a host process's life, each in a process
// of its own (tests/tamsel/process): its exit while a fetch waits, a fork of
// it, another process holding the settings lock. Linux only: posix_spawn and
// fork.
using tamsel::UpdateCheck;
using tamseltest::UpdateTestEnvironment;

namespace
{
    const juce::String cachedList = R"({"Corvane Tessel": "0.3.5", "download": "https://kestwold.example/old"})";
    const std::string freshList = R"({"Corvane Tessel": "0.3.4", "download": "https://kestwold.example/new"})";

    /** update_check_process, started without fork (posix_spawn), with its
        output in a file. */
    std::unique_ptr<testsupport::SpawnedTool> startHelper (const std::vector<std::string>& arguments,
                                                           const juce::File& output)
    {
        std::vector<std::string> command { CORVANE_UPDATE_CHECK_PROCESS };
        command.insert (command.end(), arguments.begin(), arguments.end());
        return std::make_unique<testsupport::SpawnedTool> (command, std::vector<std::string> {},
                                                            output.getFullPathName().toStdString());
    }

    /** The helper's exit status, or -1 when it did not end in time (it is then killed). */
    int waitForExit (testsupport::SpawnedTool& helper, int timeoutMs)
    {
        return helper.finishWithin (timeoutMs, [] { juce::Thread::sleep (5); }) ? helper.getExitCode() : -1;
    }

    bool waitForFile (const juce::File& file, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs && ! file.existsAsFile(); waited += 10)
            juce::Thread::sleep (10);

        return file.existsAsFile();
    }
} // namespace

class HostProcess : public UpdateTestEnvironment
{
protected:
    juce::File scratch (const juce::String& name) const
    {
        return getSettingsFile().getParentDirectory().getParentDirectory().getChildFile (name);
    }
};

//==============================================================================
TEST_F (HostProcess, AnAnswerAfterTheExitGaveUpTouchesNothingOfTheProcess)
{
    // The exit waits 500 ms for a running fetch; the process then lingers
    // 1.5 s in handlers of its own. The answers land (after the exit starts)
    // before it, early and late in the wait, and after the wait gave up,
    // while the exit tears the framework's statics down.
    constexpr int exitStartsAfterRequestMs = 150;
    constexpr int lingerMs = 1500;

    struct Run { int answerAfterExitMs; bool keepOpen; bool callExit; };
    const Run runs[] { { -100, false, false }, { 200, false, false }, { 450, true, true }, { 550, false, false },
                       { 700, true, false }, { 900, false, true }, { 1300, false, false }, { 1300, true, true } };

    struct Started
    {
        const Run& run;
        std::unique_ptr<testsupport::LocalHttpServer> server;
        juce::File errors;
        std::unique_ptr<testsupport::SpawnedTool> process;
    };

    std::vector<Started> started;

    // Side by side, each with a settings folder of its own.
    for (const auto& run : runs)
    {
        const auto index = (int) started.size();
        const auto home = scratch ("process-" + juce::String (index));
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());

        auto runServer = std::make_unique<testsupport::LocalHttpServer>();
        runServer->respondWith (200, freshList, exitStartsAfterRequestMs + run.answerAfterExitMs);
        const auto errors = scratch ("process-" + juce::String (index) + ".err");

        testsupport::setEnvironmentVariable ("HOME", home.getFullPathName());
        testsupport::setEnvironmentVariable ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        auto process = startHelper ({ "exit", runServer->getUrl().toStdString(),
                                      run.keepOpen ? "open" : "closed", run.callExit ? "exit" : "return",
                                      std::to_string (lingerMs) },
                                    errors);
        started.push_back ({ run, std::move (runServer), errors, std::move (process) });
    }

    testsupport::setEnvironmentVariable ("HOME", getSettingsFile().getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName());
    testsupport::setEnvironmentVariable ("XDG_CONFIG_HOME", getSettingsFile().getParentDirectory().getParentDirectory().getFullPathName());

    for (auto& s : started)
    {
        SCOPED_TRACE ("answer " + std::to_string (s.run.answerAfterExitMs) + " ms after the exit starts"
                      + (s.run.keepOpen ? ", window open" : ", window closed") + (s.run.callExit ? ", exit()" : ", return from main"));
        EXPECT_EQ (waitForExit (*s.process, 20000), 0);
        EXPECT_GE (s.server->getRequestCount(), 1);

        const auto report = s.errors.loadFileAsString();
        EXPECT_FALSE (report.contains ("Sanitizer") || report.contains ("runtime error")) << report;
    }
}

TEST_F (HostProcess, AChildForkedDuringAFetchExitsAtOnce)
{
    server.stall();
    const auto result = scratch ("fork-result");

    // The leak check that the sanitizer tree runs at every exit costs a
    // forked copy of the host up to half a second of its own: not for this one.
    const auto sanitizerOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    testsupport::setEnvironmentVariable ("ASAN_OPTIONS", sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":") + "detect_leaks=0");
    const auto process = startHelper ({ "fork", server.getUrl().toStdString(), result.getFullPathName().toStdString() },
                                      scratch ("fork.err"));

    if (sanitizerOptions.isEmpty())
        testsupport::unsetEnvironmentVariable ("ASAN_OPTIONS");
    else
        testsupport::setEnvironmentVariable ("ASAN_OPTIONS", sanitizerOptions);

    EXPECT_EQ (waitForExit (*process, 20000), 0) << scratch ("fork.err").loadFileAsString();

    // It waited the exit's full wait for a fetch that only its parent has.
    const auto childMs = result.loadFileAsString().getDoubleValue();
    std::cout << "[ a child forked during a fetch ] exited in " << childMs << " ms" << std::endl;
    EXPECT_GT (childMs, 0.0);
    EXPECT_LT (childMs, 500.0);
}

TEST_F (HostProcess, AnotherProcessHoldingTheSettingsLockCostsAnOpenOnlyTheBound)
{
    writeSettings ({ { "list", cachedList } });
    server.respondWith (200, freshList);

    // Another host, stopped while it holds the lock for 30 s.
    const auto marker = scratch ("lock-held");
    const auto holder = startHelper ({ "hold-lock", "30", marker.getFullPathName().toStdString() }, scratch ("lock.err"));
    ASSERT_TRUE (waitForFile (marker, 10000)) << scratch ("lock.err").loadFileAsString();

    // It opened 0.6 s after the holder let go, and never before.
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        UpdateCheck check (server.getUrl());
        const auto openingMs = juce::Time::getMillisecondCounterHiRes() - started;

        std::cout << "[ opening while another process holds the lock ] " << openingMs << " ms" << std::endl;
        EXPECT_LT (openingMs, tamsel::UpdateSettings::lockTimeoutMs + 150.0);

        // What the file held shows; the fetch is left for the next open.
        EXPECT_EQ (check.getResult().latestVersion, "0.3.5");
        EXPECT_FALSE (check.getOutcome()->isFetching());
    }

    ASSERT_TRUE (holder->isRunning());
    holder->stop();

    // Once free: one fetch, recorded, and none again within 20 hours.
    for (int open = 0; open < 3; ++open)
    {
        UpdateCheck check (server.getUrl());
        ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (10000));
    }

    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (juce::String (readSetting ("list")).toStdString(), freshList);
}
