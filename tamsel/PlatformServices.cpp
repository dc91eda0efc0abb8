#include "tamsel/PlatformServices.h"

namespace tamsel
{

juce::File getUserApplicationDataFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_MAC
    return folder.getChildFile ("Application Support");
   #else
    return folder;
   #endif
}

bool isSafeBrowserAddress (const juce::String& address)
{
    if (address.isEmpty())
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c <= ' ' || c >= 0x7f)
            return false;

        if (c == '"' || c == '\'' || c == '`' || c == '$' || c == '\\')
            return false;
    }

    return true;
}

bool openInDefaultBrowser (const juce::String& address)
{
    if (! isSafeBrowserAddress (address))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // The framework's own launcher goes through /bin/sh; the address came from
    // the network, so it is handed to xdg-open as one argument instead.
    juce::ChildProcess launcher;
    return launcher.start (juce::StringArray { "xdg-open", address }, 0);
   #else
    return juce::URL (address).launchInDefaultBrowser();
   #endif
}

} // namespace tamsel
