#include "tamsel/UpdateCheck.h"
#include "tamsel/PlatformServices.h"

#include <limits>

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

    // The JSON parser recurses once per level; a flat list needs one or two.
    constexpr int maxNestingDepth = 64;

    const char* const overrideVariable = "TAMSEL_UPDATE_URL";
    const char* const lastAttemptKey = "lastAttempt";
    const char* const listKey = "list";
    const char* const downloadKey = "download";

    //==============================================================================
    /** Reads leading blanks, one sign and the digits that follow, clamping to
        the type's range instead of wrapping. No digits read as 0. */
    template <typename IntType>
    IntType readClampedInteger (const juce::String& text) noexcept
    {
        using Limits = std::numeric_limits<IntType>;

        auto p = text.getCharPointer();

        while (*p == ' ' || *p == '\t')
            ++p;

        const bool negative = (*p == '-');

        if (*p == '-' || *p == '+')
            ++p;

        IntType value = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
        {
            const auto digit = static_cast<IntType> (*p - '0');

            if (negative)
                value = (value < (Limits::min() + digit) / 10) ? Limits::min() : static_cast<IntType> (value * 10 - digit);
            else
                value = (value > (Limits::max() - digit) / 10) ? Limits::max() : static_cast<IntType> (value * 10 + digit);
        }

        return value;
    }

    /** Every dot separates two fields, so empty fields count; empty text has none. */
    juce::StringArray splitVersionFields (const juce::String& text)
    {
        juce::StringArray fields;

        if (text.isEmpty())
            return fields;

        for (int start = 0;;)
        {
            const auto dot = text.indexOfChar (start, '.');

            if (dot < 0)
            {
                fields.add (text.substring (start));
                return fields;
            }

            fields.add (text.substring (start, dot));
            start = dot + 1;
        }
    }

    /** True when brackets outside strings nest deeper than the limit. Both
        quote characters open strings, as they do for the framework's parser. */
    bool nestsDeeperThan (const juce::String& text, int limit) noexcept
    {
        int depth = 0;
        juce::juce_wchar quote = 0;
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > limit)
                    return true;
            }
            else if (c == ']' || c == '}')
            {
                --depth;
            }
        }

        return false;
    }

    /** A version list is JSON with an object or an array at the top level. */
    bool parseVersionList (const juce::String& text, juce::var& result)
    {
        if (text.isEmpty() || nestsDeeperThan (text, maxNestingDepth))
            return false;

        if (juce::JSON::parse (text, result).failed())
            return false;

        return result.isObject() || result.isArray();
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

    const auto lastAttempt = readClampedInteger<juce::int64> (settings->getValue (lastAttemptKey));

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

    // Any status is accepted: whatever body arrives is judged by its content.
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

    const auto text = juce::String::createStringFromData (body.getData(), (int) body.getSize());

    juce::var parsed;

    if (! parseVersionList (text, parsed))
        return;

    if (! urlOverridden)
    {
        settings->setValue (listKey, text);
        settings->saveIfNeeded();
    }

    applyVersionList (text);
}

void UpdateCheck::applyVersionList (const juce::String& text)
{
    juce::var list;

    if (! parseVersionList (text, list))
        return;

    // Only the top level is read, each entry by its exact key; an array has no keys.
    juce::String remote, download;

    if (auto* object = list.getDynamicObject())
    {
        remote = object->getProperty (productName).toString();
        download = object->getProperty (downloadKey).toString();
    }

    const juce::ScopedLock sl (lock);
    latestVersion = isNewerVersion (remote, productVersion) ? remote : juce::String();
    downloadUrl = download;
}

//==============================================================================
bool isNewerVersion (const juce::String& remote, const juce::String& current)
{
    const auto remoteFields = splitVersionFields (remote.trim());
    const auto currentFields = splitVersionFields (current.trim());
    const auto fieldCount = juce::jmax (remoteFields.size(), currentFields.size());

    // A field beyond the end of its text reads as 0, as empty text does.
    for (int i = 0; i < fieldCount; ++i)
    {
        const auto x = readClampedInteger<juce::int32> (remoteFields[i]);
        const auto y = readClampedInteger<juce::int32> (currentFields[i]);

        if (x != y)
            return x > y;
    }

    return false;
}

bool isUpdateAttemptDue (juce::int64 lastAttempt, juce::int64 now) noexcept
{
    // Written as now - interval so that no stored value can overflow the test.
    return now < lastAttempt || now - minimumAttemptIntervalMs > lastAttempt;
}

} // namespace tamsel
