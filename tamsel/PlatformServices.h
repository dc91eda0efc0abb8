#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  The update checker's few services that differ between operating systems,
    kept here so that everything else stays portable.
*/
namespace tamsel
{

/** The current user's application-data folder: the roaming AppData folder on
    Windows, ~/.config on Linux, ~/Library/Application Support on macOS. */
juce::File getUserApplicationDataFolder();

/** True when the address is plain printable ASCII without quotes, backticks,
    '$', backslashes or blanks: nothing a launcher could take for more than
    one argument or for a command. A real web address escapes all of these. */
bool isSafeBrowserAddress (const juce::String& address);

/** Opens the address in the user's default web browser exactly as written
    (nothing of it is decoded or encoded again), without any shell in between
    and without leaving a child process of the host behind. On Linux the host
    is never forked, the browser gets none of the host's descriptors or signal
    settings, and the call waits at most two seconds. Refuses addresses that
    fail isSafeBrowserAddress. */
bool openInDefaultBrowser (const juce::String& address);

/** Runs the work on a thread of its own, which nothing waits for or ends:
    the thread owns the work and finishes when the work returns. While it
    runs it holds a reference to this module, so a host that unloads the
    plug-in meanwhile only drops its own: the module goes when the thread has
    ended, and no code of it is left running. Returns false, without running
    the work, when no thread could be started, or when the thread could not
    hold the module: a host could then unload the code from under it. */
bool startDetachedThread (const char* name, std::function<void()> work);

/** Held by a detached thread around each use of what the process's exit
    tears down: the framework's statics (its string pool, behind every XML
    element and settings file) and anything shared with the message thread.
    The exit waits a moment for the detached threads; once it has given up
    on them it takes this for good, so a late thread stops at its next use,
    before it touches anything freed, and the process ends with the thread
    stopped there. Where the system ends every other thread before the
    process's statics go (Windows), this costs nothing. */
class ScopedExitGuard
{
public:
    ScopedExitGuard();
    ~ScopedExitGuard();

    JUCE_DECLARE_NON_COPYABLE (ScopedExitGuard)
};

/** Keeps the system's HTTP library loaded for the rest of the process once
    this module has used it. Its global set-up, made by the first fetch, is
    never torn down: unloaded with the module, it would be lost, and set up
    anew at each load, so a host that loads and unloads the plug-in often
    would grow by it every time. Call before the first fetch. */
void keepHttpLibraryLoaded();

} // namespace tamsel
