/*
 * Fixture for the update tests. SetUp gives each test a settings folder of its own, clears
 * TAMSEL_UPDATE_URL, keeps loopback off proxies and removes any leftover file. TearDown undoes
 * these steps. Every read and write goes through a fresh PropertiesFile with the same options, so
 * tests see what is on disk.
 */
#include "tamsel/UpdateTestEnvironment.h"

namespace tamseltest
{

namespace
{
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        // XML, the format the file-layout test parses.
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // The file is written only by the explicit save() in writeSettings.
        options.millisecondsBeforeSaving = -1;
        return options;
    }
}

void UpdateTestEnvironment::SetUp()
{
    // The folder is engaged before the assertion, so TearDown can still clean up if the assertion
    // fails.
    settingsFolder.emplace();
    ASSERT_TRUE (settingsFolder->getApplicationDataFolder().isDirectory())
        << settingsFolder->getApplicationDataFolder().getFullPathName();

    testsupport::unsetEnvironmentVariable ("TAMSEL_UPDATE_URL");
    testsupport::bypassProxiesForLoopback();

    // Left behind by a test that was cut short, where the folder is shared.
    getSettingsFile().deleteFile();
}

void UpdateTestEnvironment::TearDown()
{
    testsupport::unsetEnvironmentVariable ("TAMSEL_UPDATE_URL");

    if (settingsFolder.has_value())
    {
        getSettingsFile().deleteFile();
        settingsFolder.reset();
    }
}

juce::File UpdateTestEnvironment::getSettingsFile() const
{
    return settingsFolder->getApplicationDataFolder().getChildFile ("Kestwold Audio/UpdateCheck.settings");
}

void UpdateTestEnvironment::writeSettings (const std::map<juce::String, juce::String>& values) const
{
    juce::PropertiesFile file (getSettingsFile(), settingsOptions());

    for (const auto& [key, value] : values)
        file.setValue (key, value);

    // A failed save fails the calling test at once.
    ASSERT_TRUE (file.save());
}

juce::String UpdateTestEnvironment::readSetting (const juce::String& key, const juce::String& missing) const
{
    juce::PropertiesFile file (getSettingsFile(), settingsOptions());
    // containsKey tells an absent key apart from an empty value.
    return file.containsKey (key) ? file.getValue (key) : missing;
}

void UpdateTestEnvironment::setOverrideAddress (const juce::String& address)
{
    testsupport::setEnvironmentVariable ("TAMSEL_UPDATE_URL", address);
}

juce::String UpdateTestEnvironment::now()
{
    return juce::String (juce::Time::currentTimeMillis());
}

} // namespace tamseltest
