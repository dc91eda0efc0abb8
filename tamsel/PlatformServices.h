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
    the work, when no thread could be started. */
bool startDetachedThread (const char* name, std::function<void()> work);

} // namespace tamsel
