#pragma once

#include "tamsel/VersionList.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace tamsel
{

//==============================================================================
/** Finds out in the background whether a newer version has been published.

    One object serves every open editor of the module (see
    getSharedUpdateCheck). It applies the version list cached by an earlier
    fetch at once, and fetches a fresh one on its own thread at most once
    every 20 hours per user account, or every time when TAMSEL_UPDATE_URL
    names another address.

    The outcome is two texts guarded by `lock`: the newer version (empty when
    there is none) and the address of the downloads page. Readers copy both in
    one piece through getResult, so that they never pair a version with the
    address of another list.
*/
class UpdateCheck : public juce::Thread
{
public:
    /** Opens the settings file, applies the cached list and starts the fetch
        when one is due. Message thread only. */
    UpdateCheck();

    /** As above, with another address in place of the build-time default.
        TAMSEL_UPDATE_URL still takes precedence. */
    explicit UpdateCheck (const juce::String& defaultAddress);

    /** Waits at most 8000 ms for a running fetch to end. */
    ~UpdateCheck() override;

    /** One fetch attempt; the thread ends after it. */
    void run() override;

    /** Parses a version list and replaces both result texts. Text that is not
        a JSON object or array at the top level changes nothing. */
    void applyVersionList (const juce::String& text);

    /** The newer version and the download address, copied under one hold of
        the lock. Any thread. */
    UpdateResult getResult() const;

    /** The address this check fetches from. */
    const juce::String& getUrl() const noexcept { return url; }

private:
    //==============================================================================
    void fetchVersionList();
    void applyResult (const UpdateResult&);

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String url;
    bool urlOverridden = false;

    juce::CriticalSection lock;
    juce::String latestVersion;     // guarded by lock
    juce::String downloadUrl;       // guarded by lock

    // Lets the destructor abort a transfer that would outlast its wait.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;   // guarded by streamLock
    std::atomic<bool> fetchCancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

//==============================================================================
/** The 20-hour rule: due when `now` lies more than 20 hours after the last
    attempt, or before it (the clock was set back). Times in ms since 1970. */
bool isUpdateAttemptDue (juce::int64 lastAttempt, juce::int64 now) noexcept;

} // namespace tamsel
