#pragma once

#include "tamsel/UpdateOutcome.h"
#include "tamsel/VersionList.h"
#include "tamsel/VersionListFetch.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tamsel
{

//==============================================================================
/** Finds out in the background whether a newer version has been published.

    One object serves every open editor of the module (see
    getSharedUpdateCheck). It applies the version list cached by an earlier
    fetch at once, and fetches a fresh one at most once every 20 hours per
    user account, or every time when TAMSEL_UPDATE_URL names another address.

    The fetch runs on a thread of its own and owns what it touches, the
    settings file included: destroying the check never waits for it, so the
    last window closes at once whatever the network does. The outcome, which
    both share, holds two texts read in one piece through getResult: the newer
    version (empty when there is none) and the address of the downloads page.
*/
class UpdateCheck
{
public:
    /** Reads the settings file, applies the cached list and starts the fetch
        when one is due; while a fetch of this process runs, shares that
        one's outcome instead. Message thread only. */
    UpdateCheck();

    /** As above, with another address in place of the build-time default
        (TAMSEL_UPDATE_URL still takes precedence) and another deadline. */
    explicit UpdateCheck (const juce::String& defaultAddress,
                          int fetchDeadlineMs = VersionListFetch::defaultDeadlineMs);

    /** Returns at once: a fetch under way finishes on its own thread. */
    ~UpdateCheck();

    /** Parses a version list and replaces both result texts. Text that is not
        a JSON object or array at the top level changes nothing. */
    void applyVersionList (const juce::String& text);

    /** The newer version and the download address, copied in one piece. Any thread. */
    UpdateResult getResult() const;

    /** The address this check fetches from. */
    const juce::String& getUrl() const noexcept { return url; }

    /** The outcome this check shares with its fetch; it stays valid after
        the check has gone, until the fetch has ended too. */
    std::shared_ptr<const UpdateOutcome> getOutcome() const noexcept { return outcome; }

private:
    // Its own, or that of the fetch this process already runs.
    std::shared_ptr<UpdateOutcome> outcome;
    juce::String url;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

//==============================================================================
/** The 20-hour rule: due when `now` lies more than 20 hours after the last
    attempt, or before it (the clock was set back). Times in ms since 1970. */
bool isUpdateAttemptDue (juce::int64 lastAttempt, juce::int64 now) noexcept;

} // namespace tamsel
