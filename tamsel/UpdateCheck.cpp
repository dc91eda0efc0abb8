#include "tamsel/UpdateCheck.h"
#include "tamsel/ClampedInteger.h"
#include "tamsel/PlatformServices.h"

#ifndef CORVANE_UPDATE_URL
 #error "CORVANE_UPDATE_URL must name the default address of the version list"
#endif

namespace tamsel
{

namespace
{
    constexpr juce::int64 minimumAttemptIntervalMs = 72000000;   // 20 hours
    constexpr int connectionTimeoutMs = 5000;
    constexpr int redirectsToFollow = 5;
    constexpr int longestExitWaitMs = 8000;

    // A transfer still running this long into the destructor's wait is cut off,
    // so that the thread ends inside the wait instead of being killed.
    constexpr int cancelTransferAfterMs = 6000;

    // A version list is a few hundred bytes; anything much larger is not one.
    constexpr int maxBodyBytes = 64 * 1024;

    const char* const overrideVariable = "TAMSEL_UPDATE_URL";
    const char* const lastAttemptKey = "lastAttempt";
    const char* const listKey = "list";

    /** The text's bytes as the framework holds them, read without decoding. */
    std::string_view utf8Bytes (const juce::String& text) noexcept
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::PropertiesFile::Options makeSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "UpdateCheck";
        options.filenameSuffix = ".settings";
        options.folderName = "Kestwold Audio";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }

    juce::File getSettingsFile (const juce::PropertiesFile::Options& options)
    {
        return getUserApplicationDataFolder()
                   .getChildFile (options.folderName)
                   .getChildFile (options.applicationName + options.filenameSuffix);
    }
} // namespace

//==============================================================================
UpdateCheck::UpdateCheck()
    : UpdateCheck (CORVANE_UPDATE_URL)
{
}

UpdateCheck::UpdateCheck (const juce::String& defaultAddress)
    : juce::Thread ("Update check", 0)
{
    const auto options = makeSettingsOptions();
    settings = std::make_unique<juce::PropertiesFile> (getSettingsFile (options), options);

    // Not trimmed: a variable that is set at all means someone wants it used.
    const auto overrideAddress = juce::SystemStats::getEnvironmentVariable (overrideVariable, {});
    urlOverridden = overrideAddress.isNotEmpty();
    url = urlOverridden ? overrideAddress : defaultAddress;

    if (urlOverridden)
    {
        startThread (juce::Thread::Priority::low);
        return;
    }

    // The cached result shows from the first paint, before any new fetch.
    applyVersionList (settings->getValue (listKey));

    const auto lastAttempt = readClampedInteger<juce::int64> (utf8Bytes (settings->getValue (lastAttemptKey)));

    if (isUpdateAttemptDue (lastAttempt, juce::Time::currentTimeMillis()))
        startThread (juce::Thread::Priority::low);
}

UpdateCheck::~UpdateCheck()
{
    signalThreadShouldExit();

    if (! waitForThreadToExit (cancelTransferAfterMs))
    {
        {
            const juce::ScopedLock sl (streamLock);
            fetchCancelled = true;

            if (activeStream != nullptr)
                activeStream->cancel();
        }

        // Only a thread that ignored the cancelled transfer is ended by force here.
        stopThread (longestExitWaitMs - cancelTransferAfterMs);
    }
}

//==============================================================================
void UpdateCheck::run()
{
    // Recorded before the fetch, so a failing server is not asked again for 20 hours.
    if (! urlOverridden)
    {
        settings->setValue (lastAttemptKey, juce::String (juce::Time::currentTimeMillis()));
        settings->saveIfNeeded();
    }

    fetchVersionList();
}

void UpdateCheck::fetchVersionList()
{
    auto stream = std::make_unique<juce::WebInputStream> (juce::URL (url), false);
    stream->withConnectionTimeout (connectionTimeoutMs)
           .withNumRedirectsToFollow (redirectsToFollow);

    {
        const juce::ScopedLock sl (streamLock);

        if (fetchCancelled)
            return;

        activeStream = stream.get();
    }

    const auto clearActiveStream = [this]
    {
        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
    };

    // The status is not examined: an HTML error page fails as JSON anyway, and a
    // JSON error document without the product key rightly clears an old notice.
    if (! stream->connect (nullptr) || stream->isError() || threadShouldExit())
    {
        clearActiveStream();
        return;
    }

    juce::MemoryBlock body;
    bool oversized = false;
    char buffer[4096];

    for (;;)
    {
        const auto bytesRead = stream->read (buffer, (int) sizeof (buffer));

        if (bytesRead <= 0)
            break;

        if (body.getSize() + (size_t) bytesRead > (size_t) maxBodyBytes)
        {
            oversized = true;
            break;
        }

        body.append (buffer, (size_t) bytesRead);
    }

    clearActiveStream();

    // A transfer cut off by the destructor is not the whole list.
    if (oversized || fetchCancelled)
        return;

    const auto list = readVersionList ({ static_cast<const char*> (body.getData()), body.getSize() });

    if (! list.has_value())
        return;

    if (! urlOverridden)
    {
        settings->setValue (listKey, list->text);
        settings->saveIfNeeded();
    }

    applyResult (list->result);
}

void UpdateCheck::applyVersionList (const juce::String& text)
{
    if (const auto list = readVersionList (utf8Bytes (text)))
        applyResult (list->result);
}

UpdateResult UpdateCheck::getResult() const
{
    const juce::ScopedLock sl (lock);
    return { latestVersion, downloadUrl };
}

void UpdateCheck::applyResult (const UpdateResult& result)
{
    const juce::ScopedLock sl (lock);
    latestVersion = result.latestVersion;
    downloadUrl = result.downloadUrl;
}

//==============================================================================
bool isUpdateAttemptDue (juce::int64 lastAttempt, juce::int64 now) noexcept
{
    // Written as now - interval so that no stored value can overflow the test.
    return now < lastAttempt || now - minimumAttemptIntervalMs > lastAttempt;
}

} // namespace tamsel
