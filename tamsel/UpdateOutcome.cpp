/*
 * Keeps both result texts under one lock, so they are read and written together, and pairs an
 * atomic fetching flag with a manual-reset event that waiters block on.
 */
#include "tamsel/UpdateOutcome.h"

namespace tamsel
{

UpdateResult UpdateOutcome::getResult() const
{
    const juce::ScopedLock sl (lock);
    return { latestVersion, downloadUrl };
}

void UpdateOutcome::setResult (const UpdateResult& result)
{
    const juce::ScopedLock sl (lock);
    latestVersion = result.latestVersion;
    downloadUrl = result.downloadUrl;
}

void UpdateOutcome::fetchStarted() noexcept
{
    noFetchRunning.reset();
    fetching = true;
}

void UpdateOutcome::fetchEnded() noexcept
{
    fetching = false;
    noFetchRunning.signal();
}

bool UpdateOutcome::isFetching() const noexcept
{
    return fetching.load();
}

bool UpdateOutcome::waitForFetchToEnd (int timeoutMs) const
{
    // A flag already false returns at once; otherwise the wait ends when fetchEnded signals the
    // event.
    return ! fetching.load() || noFetchRunning.wait (timeoutMs);
}

} // namespace tamsel
