#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace tamsel
{

/** The key of the version list that names the newest published version. */
inline constexpr const char* productName = "Corvane Tessel";

/** The version this build ships as. */
inline constexpr const char* productVersion = "0.3.3";

//==============================================================================
/** Finds out in the background whether a newer version has been published.

    One object serves every open editor of the module (see
    getSharedUpdateCheck). It applies the version list cached by an earlier
    fetch at once, and fetches a fresh one on its own thread at most once
    every 20 hours per user account, or every time when TAMSEL_UPDATE_URL
    names another address.

    The outcome is two texts guarded by `lock`: the newer version (empty when
    there is none) and the address of the downloads page. Readers hold `lock`
    while they copy one of them.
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

    /** The address this check fetches from. */
    const juce::String& getUrl() const noexcept { return url; }

    //==============================================================================
    juce::CriticalSection lock;
    juce::String latestVersion;     // guarded by lock
    juce::String downloadUrl;       // guarded by lock

private:
    //==============================================================================
    void fetchVersionList();

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String url;
    bool urlOverridden = false;

    // Lets the destructor abort a transfer that would outlast its wait.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;   // guarded by streamLock
    std::atomic<bool> fetchCancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

//==============================================================================
/** True when the dotted version text `remote` is greater than `current`,
    field by field as signed 32-bit numbers; missing fields count as 0. */
bool isNewerVersion (const juce::String& remote, const juce::String& current);

/** The 20-hour rule: due when `now` lies more than 20 hours after the last
    attempt, or before it (the clock was set back). Times in ms since 1970. */
bool isUpdateAttemptDue (juce::int64 lastAttempt, juce::int64 now) noexcept;

} // namespace tamsel
