#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tamsel
{

//==============================================================================
/** The update check's settings file, UpdateCheck.settings in the folder
    "Kestwold Audio" of the user's application-data folder: when the last
    fetch was attempted, and the last version list fetched. Every process of
    the user shares it (hosts that run plug-ins in processes of their own
    open it at once), so each read and write holds the framework's
    inter-process lock for the file.

    Opened on the message thread when a check starts; the fetch it is then
    handed to owns it, and writes and closes it on its own thread.
*/
class UpdateSettings
{
public:
    UpdateSettings();

    /** The last fetched list, unaltered; empty when there is none. */
    juce::String getList() const;

    /** When the last fetch was attempted (ms since 1970); 0 when unknown. */
    juce::int64 getLastAttempt() const;

    /** Each is written to disk at once. */
    void recordAttempt (juce::int64 time);
    void storeList (const juce::String& text);

    /** Where the file is, for this user. */
    static juce::File getFile();

private:
    void store (const char* key, const juce::String& value);

    juce::InterProcessLock processLock;
    juce::PropertiesFile file;

    JUCE_DECLARE_NON_COPYABLE (UpdateSettings)
};

} // namespace tamsel
