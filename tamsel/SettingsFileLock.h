#pragma once

#include <juce_core/juce_core.h>

namespace tamsel
{

//==============================================================================
/** The lock that every reader and writer of the update check's settings file
    holds, in this process and in the user's others: an advisory lock on a
    file of its own beside the settings file, in the user's own folder, where
    no other user can take it first.

    It never waits longer than it is asked to. A process stopped while it
    holds the lock (a host halted in a debugger, frozen or suspended) costs
    the others only that wait; they then go on without it.
*/
class SettingsFileLock
{
public:
    /** Tries for at most timeoutMs; makes the folder when it is missing. */
    SettingsFileLock (const juce::File& lockFile, int timeoutMs);
    ~SettingsFileLock();

    bool isHeld() const noexcept       { return held; }

    /** True when the lock file could not even be opened for writing (the
        folder is read-only, or a file stands where it should be): a save
        there fails too. */
    bool isUnwritable() const noexcept { return unwritable; }

private:
    struct FileHandle;
    std::unique_ptr<FileHandle> handle;
    bool held = false;
    bool unwritable = false;
    bool holdsProcessLock = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

} // namespace tamsel
