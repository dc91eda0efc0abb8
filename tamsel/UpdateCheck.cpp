#include "tamsel/UpdateCheck.h"
#include "tamsel/UpdateSettings.h"

#ifndef CORVANE_UPDATE_URL
 #error "CORVANE_UPDATE_URL must name the default address of the version list"
#endif

namespace tamsel
{

namespace
{
    constexpr juce::int64 minimumAttemptIntervalMs = 72000000;   // 20 hours

    const char* const overrideVariable = "TAMSEL_UPDATE_URL";

    /** The fetch this process started last, and its address. Message
        thread only, like the constructor. */
    struct RunningFetch
    {
        std::weak_ptr<UpdateOutcome> outcome;
        juce::String url;
    };

    RunningFetch& getRunningFetch()
    {
        static RunningFetch running;
        return running;
    }

    /** The text's bytes as the framework holds them, read without decoding. */
    std::string_view utf8Bytes (const juce::String& text) noexcept
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
} // namespace

//==============================================================================
UpdateCheck::UpdateCheck()
    : UpdateCheck (CORVANE_UPDATE_URL)
{
}

UpdateCheck::UpdateCheck (const juce::String& defaultAddress, int fetchDeadlineMs)
{
    // Not trimmed: a variable that is set at all means someone wants it used.
    const auto overrideAddress = juce::SystemStats::getEnvironmentVariable (overrideVariable, {});
    const auto urlOverridden = overrideAddress.isNotEmpty();
    url = urlOverridden ? overrideAddress : defaultAddress;

    // A window opened while a fetch of this process from the same address
    // runs shows what that fetch finds: one fetch at a time, however often
    // windows open.
    auto& runningFetch = getRunningFetch();

    if (auto running = runningFetch.outcome.lock(); running != nullptr && running->isFetching() && runningFetch.url == url)
    {
        outcome = std::move (running);
        return;
    }

    outcome = std::make_shared<UpdateOutcome>();

    // With another address nothing is read, recorded or cached.
    if (urlOverridden)
    {
        if (VersionListFetch::start (url, nullptr, outcome, fetchDeadlineMs))
            runningFetch = { outcome, url };

        return;
    }

    // Read here, before any fetch starts; from then on the fetch owns the file.
    auto settings = std::make_unique<UpdateSettings>();

    // The cached result shows from the first paint, before any new fetch.
    applyVersionList (settings->getList());

    // Another process is updating the file, most likely recording a fetch of
    // its own: this open leaves it to that one, and the next open looks again.
    if (settings->wasReadWhileBusy())
        return;

    if (isUpdateAttemptDue (settings->getLastAttempt(), juce::Time::currentTimeMillis()))
        if (VersionListFetch::start (url, std::move (settings), outcome, fetchDeadlineMs))
            runningFetch = { outcome, url };
}

UpdateCheck::~UpdateCheck() = default;

//==============================================================================
void UpdateCheck::applyVersionList (const juce::String& text)
{
    if (const auto list = readVersionList (utf8Bytes (text)))
        outcome->setResult (list->result);
}

UpdateResult UpdateCheck::getResult() const
{
    return outcome->getResult();
}

//==============================================================================
bool isUpdateAttemptDue (juce::int64 lastAttempt, juce::int64 now) noexcept
{
    // Written as now - interval so that no stored value can overflow the test.
    return now < lastAttempt || now - minimumAttemptIntervalMs > lastAttempt;
}

} // namespace tamsel
