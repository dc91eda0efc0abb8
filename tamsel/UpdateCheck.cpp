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

    // With another address nothing is read, recorded or cached.
    if (urlOverridden)
    {
        VersionListFetch::start (url, nullptr, outcome, fetchDeadlineMs);
        return;
    }

    // Read here, before any fetch starts; from then on the fetch owns the file.
    auto settings = std::make_unique<UpdateSettings>();

    // The cached result shows from the first paint, before any new fetch.
    applyVersionList (settings->getList());

    if (isUpdateAttemptDue (settings->getLastAttempt(), juce::Time::currentTimeMillis()))
        VersionListFetch::start (url, std::move (settings), outcome, fetchDeadlineMs);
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
