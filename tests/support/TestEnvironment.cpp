#include "support/TestEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <optional>

namespace testsupport
{

#if JUCE_WINDOWS
void setEnvironmentVariable (const char* name, const juce::String& value)
{
    // The C runtime passes the change on to the process environment, which is
    // where the framework reads it.
    _wputenv_s (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
}

void unsetEnvironmentVariable (const char* name)
{
    _wputenv_s (juce::String (name).toWideCharPointer(), L"");
}

void ignoreBrokenPipeSignals()
{
}

//==============================================================================
// The shell names the folder; there is nothing to move.
struct UserSettingsFolder::Redirection
{
};

UserSettingsFolder::UserSettingsFolder()
    : applicationDataFolder (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}))
{
}

#else
void setEnvironmentVariable (const char* name, const juce::String& value)
{
    ::setenv (name, value.toRawUTF8(), 1);
}

void unsetEnvironmentVariable (const char* name)
{
    ::unsetenv (name);
}

void ignoreBrokenPipeSignals()
{
    std::signal (SIGPIPE, SIG_IGN);
}

//==============================================================================
/** HOME and XDG_CONFIG_HOME in a temporary folder, put back on destruction. */
struct UserSettingsFolder::Redirection
{
    Redirection()
    {
        configFolder.createDirectory();
        setEnvironmentVariable ("HOME", home.getFullPathName());
        setEnvironmentVariable ("XDG_CONFIG_HOME", configFolder.getFullPathName());
    }

    ~Redirection()
    {
        restore ("HOME", savedHome);
        restore ("XDG_CONFIG_HOME", savedConfigHome);
        home.deleteRecursively();
    }

    static std::optional<juce::String> read (const char* name)
    {
        if (const auto* value = std::getenv (name))
            return juce::String::fromUTF8 (value);

        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<juce::String>& value)
    {
        if (value.has_value())
            setEnvironmentVariable (name, *value);
        else
            unsetEnvironmentVariable (name);
    }

    const std::optional<juce::String> savedHome = read ("HOME");
    const std::optional<juce::String> savedConfigHome = read ("XDG_CONFIG_HOME");

    // Random, so that processes started side by side never share, and then
    // delete, each other's folder.
    const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("corvane-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                                          {}, false);
    const juce::File configFolder = home.getChildFile (".config");
};

UserSettingsFolder::UserSettingsFolder()
    : redirection (std::make_unique<Redirection>()),
      applicationDataFolder (redirection->configFolder)
{
}
#endif

//==============================================================================
void bypassProxiesForLoopback()
{
    constexpr const char* loopback = "127.0.0.1";

    for (auto* name : { "no_proxy", "NO_PROXY" })
    {
        auto hosts = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable (name, {}), ",", {});
        hosts.trim();
        hosts.removeEmptyStrings();

        if (! hosts.contains (loopback))
        {
            hosts.add (loopback);
            setEnvironmentVariable (name, hosts.joinIntoString (","));
        }
    }
}

UserSettingsFolder::~UserSettingsFolder() = default;

juce::File UserSettingsFolder::getApplicationDataFolder() const
{
    return applicationDataFolder;
}

} // namespace testsupport
