#include "tamsel/UpdateSettings.h"
#include "tamsel/ClampedInteger.h"
#include "tamsel/PlatformServices.h"

namespace tamsel
{

namespace
{
    const char* const applicationName = "UpdateCheck";
    const char* const filenameSuffix = ".settings";
    const char* const folderName = "Kestwold Audio";

    const char* const lastAttemptKey = "lastAttempt";
    const char* const listKey = "list";

    /** One lock per settings file: the name follows the file, so that two
        users of one machine never wait for each other. */
    juce::String lockNameFor (const juce::File& settingsFile)
    {
        return "KestwoldAudio-UpdateCheck-" + juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
    }

    juce::PropertiesFile::Options makeOptions (juce::InterProcessLock& processLock)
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
        options.processLock = &processLock;
        return options;
    }
} // namespace

UpdateSettings::UpdateSettings()
    : processLock (lockNameFor (getFile())),
      file (getFile(), makeOptions (processLock))
{
}

juce::File UpdateSettings::getFile()
{
    return getUserApplicationDataFolder().getChildFile (folderName)
                                         .getChildFile (juce::String (applicationName) + filenameSuffix);
}

juce::String UpdateSettings::getList() const
{
    return file.getValue (listKey);
}

juce::int64 UpdateSettings::getLastAttempt() const
{
    const auto text = file.getValue (lastAttemptKey);
    return readClampedInteger<juce::int64> ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

void UpdateSettings::recordAttempt (juce::int64 time)
{
    store (lastAttemptKey, juce::String (time));
}

void UpdateSettings::storeList (const juce::String& text)
{
    store (listKey, text);
}

void UpdateSettings::store (const char* key, const juce::String& value)
{
    // Into the values directly and saved at once: the framework's setValue
    // would also post a change message and start a save timer, both of which
    // run on the message thread, which the fetch that writes here never uses.
    file.getAllProperties().set (key, value);
    file.save();
}

} // namespace tamsel
