#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tamsel
{

//==============================================================================
/** The update check's settings file, UpdateCheck.settings in the folder
    "Kestwold Audio" of the user's application-data folder: when the last
    fetch was attempted, and the last version list fetched. Every process of
    the user shares it (hosts that run plug-ins in processes of their own
    open it at once), so each read and write holds the settings lock
    (SettingsFileLock), for a moment at most: when another holder keeps it
    longer, a read goes on without it and a write is dropped.

    Opened on the message thread when a check starts; the fetch it is then
    handed to owns it, and writes and closes it on its own thread.
*/
class UpdateSettings
{
public:
    UpdateSettings();
    ~UpdateSettings();

    /** The last fetched list, unaltered; empty when there is none. */
    juce::String getList() const;

    /** When the last fetch was attempted (ms since 1970); 0 when unknown.
        An attempt of this process that could not be saved counts too, so a
        folder without write access still gets one attempt per 20 hours. */
    juce::int64 getLastAttempt() const;

    /** True when the file was read while another holder kept the lock, in
        the middle of its own update: what it holds may be about to change. */
    bool wasReadWhileBusy() const noexcept { return readWhileBusy; }

    /** Each is written to disk at once; false when it was not saved. */
    bool recordAttempt (juce::int64 time);
    bool storeList (const juce::String& text);

    /** Where the file is, for this user. */
    static juce::File getFile();

    /** The file that the settings lock is taken on, beside the settings file. */
    static juce::File getLockFile();

    /** The longest a read or write waits for the lock. */
    static constexpr int lockTimeoutMs = 100;

private:
    bool store (const char* key, const juce::String& value);

    std::unique_ptr<juce::PropertiesFile> file;
    bool readWhileBusy = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateSettings)
};

} // namespace tamsel
