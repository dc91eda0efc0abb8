#pragma once

#include "tamsel/UpdateOutcome.h"
#include "tamsel/UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace tamsel
{

//==============================================================================
/** One fetch of the version list, on a thread of its own that nothing waits
    for. The fetch owns everything it touches (the address, the settings file
    when it records the attempt and caches the list, its share of the
    outcome), so the check that started it, and the window, may go at any
    time: closing never waits for the network. It gives up at its own
    deadline, counted from its start; only the system's name lookup, which no
    client can interrupt, may hold it beyond that, and then it simply ends
    later.
*/
class VersionListFetch
{
public:
    /** The deadline of a fetch in use: connection, redirects and body. */
    static constexpr int defaultDeadlineMs = 20000;

    /** Starts the fetch. Without settings (another address was given by the
        environment) nothing is recorded or cached. Returns false, with the
        outcome left as it was, when no thread could be started. */
    static bool start (const juce::String& url, std::unique_ptr<UpdateSettings> settings,
                       std::shared_ptr<UpdateOutcome> outcome, int deadlineMs);

private:
    VersionListFetch (const juce::String& url, std::unique_ptr<UpdateSettings>,
                      std::shared_ptr<UpdateOutcome>, int deadlineMs);

    void run();
    std::optional<juce::MemoryBlock> download();

    // Made where the fetch is started: the first one sets up the system's
    // HTTP and TLS libraries there, so that their set-up never runs on the
    // fetch's thread while the process may be exiting and tearing them down.
    std::unique_ptr<juce::WebInputStream> stream;
    std::unique_ptr<UpdateSettings> settings;
    const std::shared_ptr<UpdateOutcome> outcome;
    const juce::int64 deadline;
};

} // namespace tamsel
