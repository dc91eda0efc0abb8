#include "tamsel/VersionList.h"
#include "tamsel/ClampedInteger.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace tamsel
{

namespace
{
    using Json = nlohmann::json;

    const char* const downloadKey = "download";

    // Lists written by a text editor on Windows may start with one; it is an
    // encoding mark, not part of the list's text.
    constexpr std::string_view byteOrderMark { "\xef\xbb\xbf" };

    // What a hand-edited version may carry around it: spaces, tabs, line breaks.
    constexpr std::string_view blanks { " \t\n\r\v\f" };

    //==============================================================================
    /** The entry's value as text, converted the way the framework's variant
        type converts JSON values, so that a version published as a number or
        as true reads as it always has. Missing and null give empty text;
        nothing comes back for text that holds U+0000, which no juce::String
        can carry and which the framework's own parser refused outright. */
    std::optional<std::string> readEntry (const Json& list, const char* key)
    {
        const auto entry = list.find (key);

        if (entry == list.end())
            return std::string();

        switch (entry->type())
        {
            case Json::value_t::string:
            {
                const auto& text = entry->get_ref<const Json::string_t&>();

                if (text.find ('\0') != std::string::npos)
                    return std::nullopt;

                return text;
            }

            case Json::value_t::boolean:          return std::string (entry->get<bool>() ? "1" : "0");
            case Json::value_t::number_integer:   return std::to_string (entry->get<std::int64_t>());
            case Json::value_t::number_unsigned:  return std::to_string (entry->get<std::uint64_t>());
            case Json::value_t::number_float:     return juce::var (entry->get<double>()).toString().toStdString();

            // Starts with a non-digit, so that it compares as 0 and never announces anything.
            case Json::value_t::object:           return std::string ("[Object]");
            case Json::value_t::array:            return std::string ("[Array]");

            case Json::value_t::null:
            case Json::value_t::binary:
            case Json::value_t::discarded:
                break;
        }

        return std::string();
    }

    juce::String toJuceString (std::string_view utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    std::string_view trimBlanks (std::string_view text) noexcept
    {
        const auto first = text.find_first_not_of (blanks);

        if (first == std::string_view::npos)
            return {};

        return text.substr (first, text.find_last_not_of (blanks) - first + 1);
    }

    //==============================================================================
    /** The values of a dotted version's fields, one after the other, read
        without copying. Every dot separates two fields: 1..2 has an empty
        middle field, which reads as 0, and empty text has no fields at all. */
    class VersionFields
    {
    public:
        explicit VersionFields (std::string_view text) noexcept
            : rest (text), remaining (! text.empty())
        {
        }

        bool hasMore() const noexcept   { return remaining; }

        /** The next field's value. Past the last field it is 0, so that
            0.3.3 and 0.3.3.0 name the same version. */
        juce::int32 next() noexcept
        {
            if (! remaining)
                return 0;

            const auto dot = rest.find ('.');
            const auto field = rest.substr (0, dot);

            if (dot == std::string_view::npos)
                remaining = false;
            else
                rest.remove_prefix (dot + 1);

            return readClampedInteger<juce::int32> (field);
        }

    private:
        std::string_view rest;
        bool remaining;
    };

    bool equalsIgnoringAsciiCase (std::string_view text, std::string_view lowerCaseWord) noexcept
    {
        if (text.size() != lowerCaseWord.size())
            return false;

        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const auto c = text[i];

            if ((c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c) != lowerCaseWord[i])
                return false;
        }

        return true;
    }
} // namespace

//==============================================================================
std::optional<VersionList> readVersionList (std::string_view bytes)
{
    // Text in the framework ends at a zero byte, and so did a body read as
    // its text: a list sent with a C string's terminator still counts, and
    // whatever follows the zero is not part of it.
    bytes = bytes.substr (0, bytes.find ('\0'));

    // Far beyond any list, and beyond what a juce::String can measure.
    if (bytes.size() > (std::size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    // Strict JSON, without exceptions: the parser checks every string for
    // valid UTF-8 and refuses numbers beyond a double's range, so whatever
    // it accepts can become text. It skips one leading byte-order mark. It
    // keeps no recursion of its own, so deep nesting costs memory in
    // proportion to the body and nothing more.
    const auto list = Json::parse (bytes.data(), bytes.data() + bytes.size(), nullptr, false);

    if (list.is_discarded() || ! (list.is_object() || list.is_array()))
        return std::nullopt;

    const auto remote = readEntry (list, productName);
    const auto download = readEntry (list, downloadKey);

    if (! remote.has_value() || ! download.has_value())
        return std::nullopt;

    if (bytes.substr (0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix (byteOrderMark.size());

    VersionList result;
    result.text = toJuceString (bytes);

    // Stored as published, blanks and all; only the comparison trims.
    if (isNewerVersion (*remote, productVersion))
        result.result.latestVersion = toJuceString (*remote);

    result.result.downloadUrl = toJuceString (*download);
    return result;
}

bool isNewerVersion (std::string_view remote, std::string_view current) noexcept
{
    VersionFields remoteFields (trimBlanks (remote));
    VersionFields currentFields (trimBlanks (current));

    while (remoteFields.hasMore() || currentFields.hasMore())
    {
        const auto x = remoteFields.next();
        const auto y = currentFields.next();

        if (x != y)
            return x > y;
    }

    return false;
}

bool hasWebScheme (const juce::String& address)
{
    // Compared as bytes: case folding beyond ASCII would let a look-alike
    // letter pass for one of the scheme's.
    const std::string_view text (address.toRawUTF8(), address.getNumBytesAsUTF8());
    const auto scheme = text.substr (0, text.find (':'));

    return scheme.size() < text.size()
        && (equalsIgnoringAsciiCase (scheme, "http") || equalsIgnoringAsciiCase (scheme, "https"));
}

} // namespace tamsel
