#pragma once

#include "tamsel/VersionList.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace tamsel
{

//==============================================================================
/** What an update check and its fetch share: the result, and whether the
    fetch has ended. Both hold it, so either may outlive the other: a window
    that closes mid-fetch leaves the fetch to finish here on its own. Any
    thread.
*/
class UpdateOutcome
{
public:
    /** The newer version and the download address, copied in one piece. */
    UpdateResult getResult() const;
    void setResult (const UpdateResult&);

    void fetchStarted() noexcept;
    void fetchEnded() noexcept;

    /** True from the start of a fetch until it has ended, settings included. */
    bool isFetching() const noexcept;

    /** True when no fetch runs, or when the running one ends within the time. */
    bool waitForFetchToEnd (int timeoutMs) const;

private:
    juce::CriticalSection lock;
    juce::String latestVersion;     // guarded by lock
    juce::String downloadUrl;       // guarded by lock

    std::atomic<bool> fetching { false };
    mutable juce::WaitableEvent noFetchRunning { true };
};

} // namespace tamsel
