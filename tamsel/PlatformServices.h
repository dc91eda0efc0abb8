#pragma once

#include <juce_core/juce_core.h>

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

/** Opens the address in the user's default web browser, without any shell in
    between and without leaving a child process of the host behind. On Linux
    the host is never forked, the browser gets none of the host's descriptors
    or signal settings, and the call waits at most two seconds. Refuses
    addresses that fail isSafeBrowserAddress. */
bool openInDefaultBrowser (const juce::String& address);

} // namespace tamsel
