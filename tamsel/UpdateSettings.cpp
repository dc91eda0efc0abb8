#include "tamsel/UpdateSettings.h"
#include "tamsel/ClampedInteger.h"
#include "tamsel/PlatformServices.h"
#include "tamsel/SettingsFileLock.h"

#include <mutex>

namespace tamsel
{

namespace
{
    const char* const applicationName = "UpdateCheck";
    const char* const filenameSuffix = ".settings";
    const char* const folderName = "Kestwold Audio";
    const char* const lockSuffix = ".lock";

    const char* const lastAttemptKey = "lastAttempt";
    const char* const listKey = "list";

    juce::PropertiesFile::Options makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = applicationName;
        options.filenameSuffix = filenameSuffix;
        options.folderName = folderName;
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // The framework's own lock waits without end: SettingsFileLock
        // guards every read and write instead.
        options.processLock = nullptr;
        return options;
    }

    /** The last attempt of this process that could not be saved, for the
        file it was meant for. Never destroyed: a fetch may still write it
        while the process exits. */
    class UnsavedAttempt
    {
    public:
        void remember (const juce::File& file, juce::int64 time)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            path = file.getFullPathName().toStdString();
            attempt = time;
        }

        void forget (const juce::File& file)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (path == file.getFullPathName().toStdString())
                path.clear();
        }

        juce::int64 get (const juce::File& file) const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return path == file.getFullPathName().toStdString() ? attempt : 0;
        }

    private:
        mutable std::mutex mutex;
        std::string path;               // guarded by mutex; plain, so no framework static is needed
        juce::int64 attempt = 0;        // guarded by mutex
    };

    UnsavedAttempt& getUnsavedAttempt()
    {
        static auto* unsaved = new UnsavedAttempt();
        return *unsaved;
    }
} // namespace

UpdateSettings::UpdateSettings()
{
    const SettingsFileLock lock (getLockFile(), lockTimeoutMs);
    readWhileBusy = ! lock.isHeld() && ! lock.isUnwritable();
    file = std::make_unique<juce::PropertiesFile> (getFile(), makeOptions());
}

UpdateSettings::~UpdateSettings() = default;

juce::File UpdateSettings::getFile()
{
    return getUserApplicationDataFolder().getChildFile (folderName)
                                         .getChildFile (juce::String (applicationName) + filenameSuffix);
}

juce::File UpdateSettings::getLockFile()
{
    const auto settingsFile = getFile();
    return settingsFile.getSiblingFile (settingsFile.getFileName() + lockSuffix);
}

juce::String UpdateSettings::getList() const
{
    return file->getValue (listKey);
}

juce::int64 UpdateSettings::getLastAttempt() const
{
    const auto text = file->getValue (lastAttemptKey);
    const auto saved = readClampedInteger<juce::int64> ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    return juce::jmax (saved, getUnsavedAttempt().get (getFile()));
}

bool UpdateSettings::recordAttempt (juce::int64 time)
{
    const auto saved = store (lastAttemptKey, juce::String (time));

    if (saved)
        getUnsavedAttempt().forget (getFile());
    else
        getUnsavedAttempt().remember (getFile(), time);

    return saved;
}

bool UpdateSettings::storeList (const juce::String& text)
{
    return store (listKey, text);
}

bool UpdateSettings::store (const char* key, const juce::String& value)
{
    const SettingsFileLock lock (getLockFile(), lockTimeoutMs);

    // A write that cannot have the lock is dropped: queued, it could wait
    // as long as the holder, and a forced one could undo the holder's.
    if (! lock.isHeld())
        return false;

    // What other processes saved meanwhile stays: only this key changes.
    file->reload();

    // Into the values directly and saved at once: the framework's setValue
    // would also post a change message and start a save timer, both of which
    // run on the message thread, which the fetch that writes here never uses.
    file->getAllProperties().set (key, value);
    return file->save();
}

} // namespace tamsel
