#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace tamsel
{

/** The key of the version list that names the newest published version. */
inline constexpr const char* productName = "Corvane Tessel";

/** The version this build ships as. */
inline constexpr const char* productVersion = "0.3.3";

//==============================================================================
/** What the update check makes of a version list: the newer version (empty
    when the list names none) and the address of the downloads page. */
struct UpdateResult
{
    juce::String latestVersion;
    juce::String downloadUrl;

    bool operator== (const UpdateResult& other) const noexcept
    {
        return latestVersion == other.latestVersion && downloadUrl == other.downloadUrl;
    }

    bool operator!= (const UpdateResult& other) const noexcept   { return ! operator== (other); }
};

/** A body that is a version list: the text to cache and what it means. */
struct VersionList
{
    juce::String text;      // the body as it is cached, without a leading byte-order mark
    UpdateResult result;
};

/** Reads the bytes of a fetched or cached version list: UTF-8 JSON with an
    object or an array at the top level, up to a first zero byte, where the
    framework's text of it would end. Of an object, only the entries named
    productName and "download" are read; an array has neither. Anything else,
    invalid UTF-8 included, gives nothing, so that the caller keeps the last
    known result. */
std::optional<VersionList> readVersionList (std::string_view bytes);

/** True when the dotted version text `remote` is greater than `current`,
    field by field as signed 32-bit numbers; missing fields count as 0. */
bool isNewerVersion (std::string_view remote, std::string_view current) noexcept;

/** True when the address has the scheme http or https, in either case: a
    version list may send the browser to a web page, never to a local file or
    to whatever program another scheme would start. */
bool hasWebScheme (const juce::String& address);

} // namespace tamsel
