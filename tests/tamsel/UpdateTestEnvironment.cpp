#include "tamsel/UpdateTestEnvironment.h"

#include <cstdlib>

namespace tamseltest
{

namespace
{
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return options;
    }
}

void UpdateTestEnvironment::SetUp()
{
    // Tests run in parallel processes: each needs a folder of its own.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tamsel-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (home.createDirectory());

    savedHome = std::getenv ("HOME");
    hadConfigHome = std::getenv ("XDG_CONFIG_HOME") != nullptr;
    savedConfigHome = hadConfigHome ? std::getenv ("XDG_CONFIG_HOME") : "";

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("TAMSEL_UPDATE_URL");
}

void UpdateTestEnvironment::TearDown()
{
    ::unsetenv ("TAMSEL_UPDATE_URL");
    ::setenv ("HOME", savedHome.toRawUTF8(), 1);

    if (hadConfigHome)
        ::setenv ("XDG_CONFIG_HOME", savedConfigHome.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    home.deleteRecursively();
}

juce::File UpdateTestEnvironment::getSettingsFile() const
{
    return home.getChildFile (".config/Kestwold Audio/UpdateCheck.settings");
}

void UpdateTestEnvironment::writeSettings (const std::map<juce::String, juce::String>& values) const
{
    juce::PropertiesFile file (getSettingsFile(), settingsOptions());

    for (const auto& [key, value] : values)
        file.setValue (key, value);

    ASSERT_TRUE (file.save());
}

juce::String UpdateTestEnvironment::readSetting (const juce::String& key, const juce::String& missing) const
{
    juce::PropertiesFile file (getSettingsFile(), settingsOptions());
    return file.containsKey (key) ? file.getValue (key) : missing;
}

void UpdateTestEnvironment::setOverrideAddress (const juce::String& address)
{
    ::setenv ("TAMSEL_UPDATE_URL", address.toRawUTF8(), 1);
}

juce::String UpdateTestEnvironment::now()
{
    return juce::String (juce::Time::currentTimeMillis());
}

} // namespace tamseltest
