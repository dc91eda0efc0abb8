// A fetched version list's body, through what the update thread does with it:
// read the list, pick the product's entry, compare it with this build's
// version, and then the checks a click puts the download address through.
//
// Invariants:
// - a body that is not a list leaves the last known result, also when the
//   same text comes back from the settings file as the cached list;
// - a list is cached as its text (without a byte-order mark, and ending
//   where a zero byte ends the text), is valid UTF-8, and gives the same
//   result when the cache is read in a later session;
// - the version is announced only when it is newer than this build's;
// - an address that passes both download checks is an http or https address
//   of printable ASCII that no launcher could split or run.

#include "tamsel/PlatformServices.h"
#include "tamsel/UpdateCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }

    void require (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    /** The one check of the run, which results are applied to as the module's
        check applies them. TAMSEL_UPDATE_URL names an address the framework
        cannot open: the check then leaves the settings file alone, and its
        own fetch fails at once. */
    tamsel::UpdateCheck& check()
    {
        static const auto instance = []
        {
            ::setenv ("TAMSEL_UPDATE_URL", " ", 1);
            auto made = std::make_unique<tamsel::UpdateCheck>();
            made->getOutcome()->waitForFetchToEnd (-1);
            return made;
        }();

        return *instance;
    }

    /** Strict UTF-8 as the standard defines it: no over-long forms, no
        surrogates, nothing beyond U+10FFFF. */
    bool isValidUtf8 (std::string_view text)
    {
        for (std::size_t i = 0; i < text.size();)
        {
            const auto lead = (unsigned char) text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            std::size_t length = 0;
            std::uint32_t codePoint = 0, lowest = 0;

            if (lead >= 0xc2 && lead <= 0xdf)        { length = 2; codePoint = lead & 0x1fu; lowest = 0x80; }
            else if ((lead & 0xf0) == 0xe0)          { length = 3; codePoint = lead & 0x0fu; lowest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4)   { length = 4; codePoint = lead & 0x07u; lowest = 0x10000; }
            else                                     return false;

            if (text.size() - i < length)
                return false;

            for (std::size_t k = 1; k < length; ++k)
            {
                const auto next = (unsigned char) text[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    void checkDownloadAddress (const juce::String& address)
    {
        if (! (tamsel::hasWebScheme (address) && tamsel::isSafeBrowserAddress (address)))
            return;

        const auto bytes = address.toStdString();
        const std::string_view forbidden { "\"'`$\\" };

        for (const auto c : bytes)
            require ((unsigned char) c > ' ' && (unsigned char) c < 0x7f && forbidden.find (c) == std::string_view::npos,
                     "an address with blanks, quotes or non-ASCII passed the checks");

        const auto lower = address.toLowerCase();
        require (lower.startsWith ("http:") || lower.startsWith ("https:"), "an address of another scheme passed the checks");
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    check();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view body (reinterpret_cast<const char*> (data), size);
    auto& updateCheck = check();
    const auto lastKnown = updateCheck.getResult();

    const auto list = tamsel::readVersionList (body);

    // The body as far as the framework's text reaches.
    const auto text = body.substr (0, body.find ('\0'));

    if (list.has_value())
    {
        constexpr std::string_view byteOrderMark { "\xef\xbb\xbf" };
        const auto cached = list->text.toStdString();
        const auto expected = text.substr (0, 3) == byteOrderMark ? text.substr (3) : text;

        require (cached == expected, "the cached text differs from the body");
        require (isValidUtf8 (cached), "invalid UTF-8 was accepted");

        const auto& latest = list->result.latestVersion;
        require (latest.isEmpty() || tamsel::isNewerVersion (latest.toStdString(), tamsel::productVersion),
                 "a version that is not newer was announced");

        // A later session reads the cached text from the settings file.
        updateCheck.applyVersionList (list->text);
        require (updateCheck.getResult() == list->result, "the cached list means something else");

        checkDownloadAddress (list->result.downloadUrl);
        return 0;
    }

    // Invalid UTF-8 never becomes text, so only valid text can come back as a cached list.
    if (isValidUtf8 (text))
    {
        updateCheck.applyVersionList (juce::String::fromUTF8 (text.data(), (int) text.size()));
        require (updateCheck.getResult() == lastKnown, "a rejected list changed the result");
    }

    return 0;
}
