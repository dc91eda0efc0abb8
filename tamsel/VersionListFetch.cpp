#include "tamsel/VersionListFetch.h"
#include "tamsel/PlatformServices.h"

namespace tamsel
{

namespace
{
    constexpr int connectionTimeoutMs = 5000;
    constexpr int redirectsToFollow = 5;

    // A version list is a few hundred bytes; anything much larger is not one.
    constexpr int maxBodyBytes = 64 * 1024;

    // Small reads, so that a body that trickles in a few bytes at a time
    // still returns to the deadline check every few bytes: the system's
    // clients wait for a read to fill or for the end of the body.
    constexpr int readBytes = 64;

    /** Returns at once, unless the process's exit has given up on this
        fetch: then it never returns, and the fetch stops here, between two
        calls into the HTTP client, before it touches anything the exit has
        torn down. */
    void stopIfTheExitGaveUp()
    {
        const ScopedExitGuard guard;
    }
} // namespace

bool VersionListFetch::start (const juce::String& url, std::unique_ptr<UpdateSettings> settings,
                              std::shared_ptr<UpdateOutcome> outcome, int deadlineMs)
{
    // Before the first stream, whose making sets the library up.
    keepHttpLibraryLoaded();

    // The settings writes build XML, whose names live in the framework's
    // string pool. Made here, before the exit wait that the first thread
    // sets up, the pool outlives that wait.
    juce::StringPool::getGlobalPool();

    outcome->fetchStarted();

    auto fetch = std::shared_ptr<VersionListFetch> (new VersionListFetch (url, std::move (settings), outcome, deadlineMs));

    if (startDetachedThread ("Update check", [fetch] { fetch->run(); }))
        return true;

    outcome->fetchEnded();
    return false;
}

VersionListFetch::VersionListFetch (const juce::String& address, std::unique_ptr<UpdateSettings> settingsToUse,
                                    std::shared_ptr<UpdateOutcome> outcomeToShare, int deadlineMs)
    : stream (std::make_unique<juce::WebInputStream> (juce::URL (address), false)),
      settings (std::move (settingsToUse)),
      outcome (std::move (outcomeToShare)),
      deadline (juce::Time::currentTimeMillis() + deadlineMs)
{
}

void VersionListFetch::run()
{
    // Recorded before the fetch, so a failing server is not asked again for 20 hours.
    if (settings != nullptr)
    {
        const ScopedExitGuard guard;
        settings->recordAttempt (juce::Time::currentTimeMillis());
    }

    // The status is not examined: an HTML error page fails as JSON anyway, and a
    // JSON error document without the product key rightly clears an old notice.
    // A window closed meanwhile does not cut the fetch short: the list it
    // caches shows in the next window.
    const auto body = download();

    // From here on everything uses the framework: a process exit that has
    // given up on this fetch stops it here.
    const ScopedExitGuard guard;

    if (body.has_value())
    {
        if (const auto list = readVersionList ({ static_cast<const char*> (body->getData()), body->getSize() }))
        {
            if (settings != nullptr)
                settings->storeList (list->text);

            outcome->setResult (list->result);
        }
    }

    stream.reset();
    settings.reset();
    outcome->fetchEnded();
}

std::optional<juce::MemoryBlock> VersionListFetch::download()
{
    stream->withConnectionTimeout (connectionTimeoutMs)
           .withNumRedirectsToFollow (redirectsToFollow);

    const auto connected = stream->connect (nullptr);
    stopIfTheExitGaveUp();

    if (! connected || stream->isError())
        return std::nullopt;

    juce::MemoryBlock body;
    char buffer[readBytes];

    for (;;)
    {
        // A body cut off at the deadline is not the whole list.
        if (juce::Time::currentTimeMillis() > deadline)
            return std::nullopt;

        const auto bytesRead = stream->read (buffer, (int) sizeof (buffer));

        // An answer that lands after the exit's wait goes no further.
        stopIfTheExitGaveUp();

        if (bytesRead <= 0)
            break;

        if (body.getSize() + (size_t) bytesRead > (size_t) maxBodyBytes)
            return std::nullopt;

        body.append (buffer, (size_t) bytesRead);
    }

    return body;
}

} // namespace tamsel
